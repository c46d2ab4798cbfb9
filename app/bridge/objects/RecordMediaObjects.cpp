/*
 * Copies and compares the older window state field by field, going through fullVideoMedia to its
 * two ids, so a copy never makes two states share one media object.
 */
#include "bridge/objects/RecordMediaObjects.h"

void RoomWndStateObj1::copyTo(const std::shared_ptr<RoomWndStateObj1>& state) const
{
    if (!state)
        return;
    state->bMode = bMode;
    state->bFull = bFull;
    state->bDataActive = bDataActive;
    state->bVideoRelayID = bVideoRelayID;
    // When either side has no media object the target's stays untouched, so isEqualTo can still
    // answer false after copyTo.
    if (fullVideoMedia && state->fullVideoMedia)
    {
        state->fullVideoMedia->bMediaID = fullVideoMedia->bMediaID;
        state->fullVideoMedia->dwUserID = fullVideoMedia->dwUserID;
    }
}

bool RoomWndStateObj1::isEqualTo(const std::shared_ptr<RoomWndStateObj1>& state) const
{
    if (!state || bMode != state->bMode || bFull != state->bFull ||
        bDataActive != state->bDataActive || bVideoRelayID != state->bVideoRelayID)
        return false;
    if (!fullVideoMedia || !state->fullVideoMedia)
        return !fullVideoMedia && !state->fullVideoMedia;
    return fullVideoMedia->bMediaID == state->fullVideoMedia->bMediaID &&
           fullVideoMedia->dwUserID == state->fullVideoMedia->dwUserID;
}
