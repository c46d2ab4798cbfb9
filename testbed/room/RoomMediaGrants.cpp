#include "testbed/room/RoomMediaGrants.h"

#include "testbed/media/MediaControlSide.h"

#include <string>

namespace testbed::room {

MediaGrantHook GrantsFollowedBy(media::MediaControlSide& control)
{
    // The media server names users and media ids by their decimal text, as the clients do.
    return [&control](uint32_t userID, MediaSource source, bool granted) {
        control.FollowRoomGrant(std::to_string(userID), source.type, std::to_string(source.id), granted);
    };
}

} // namespace testbed::room
