// The room's word on its participants' media, carried to the room's media server: a grant lets
// that participant's source through the media server and a grant taken back closes it, as a
// conference server tells its media server. The one place the two are joined, for confserver's
// room mode and for tests.
#pragma once

#include "testbed/room/RoomTestServer.h"

namespace testbed::media {
class MediaControlSide;
}

namespace testbed::room {

// A hook for RoomTestServer::SetMediaGrantHook that tells the media server's control side; the
// control side must outlive the hook's use (clear the hook before the media server stops).
MediaGrantHook GrantsFollowedBy(media::MediaControlSide& control);

} // namespace testbed::room
