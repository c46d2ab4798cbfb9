// The two requests with which a client asks the front server for a room, as the room entry
// and the room-address probe both send them: the user login with the cached login parameters,
// and the room login for the current room, which the front server answers with the room's
// servers.
#pragma once

class CConfDataContainer;
class IConfMsgWriter;

// On the writer's current session.
void WriteFrontUserLogin(CConfDataContainer& container, IConfMsgWriter& writer);
void WriteFrontRoomLogin(CConfDataContainer& container, IConfMsgWriter& writer);
