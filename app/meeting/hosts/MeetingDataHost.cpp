/*
 * Answers the participant queries from the meeting's user manager, fetched anew on each call, and
 * reports false when there is none.
 */
#include "meeting/hosts/MeetingDataHost.h"

#include "bridge/objects/RoomUserInfoObj.h"
#include "bridge/UserMgrAdaptor.h"
#include "meeting/hosts/MeetingAdaptors.h"
#include "meeting/participants/ParticipantCodes.h"

bool MeetingDataHost::getLocalUser(const std::shared_ptr<RoomUserInfoObj>& user)
{
    const std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr();
    return users && users->getLocalUser(user);
}

bool MeetingDataHost::getUser(quint64 userID, const std::shared_ptr<RoomUserInfoObj>& user)
{
    const std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr();
    return users && users->getUser(userID, user);
}

bool MeetingDataHost::isLocalMainSpeaker()
{
    auto local = std::make_shared<RoomUserInfoObj>();
    // The record is read only after the lookup succeeds; getLocalUser is virtual, so a derived
    // host's own answer decides here.
    return getLocalUser(local) && local->bDataState == kMainSpeaker;
}
