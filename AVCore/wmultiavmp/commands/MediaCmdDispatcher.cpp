/*
 * Parses one server command and makes at most one typed handler call for it. The document is a
 * local, so the element passed to OfferCommand is valid only during that call.
 */
#include "wmultiavmp/commands/MediaCmdDispatcher.h"

namespace wmultiavmp {

void DispatchMediaServerCmd(const uint8_t* data, uint32_t length, uint16_t sessionId, IMediaCmdHandler& handler)
{
    CMediaCmdDocument doc;
    if (!doc.Load(data, length))
        return;
    // Comes before the id is examined, so a listener is also offered commands that would otherwise
    // end in OnUnknownCmd.
    if (handler.OfferCommand(doc.Root()))
        return;
    MediaServerCmd cmd;
    if (!ReadMediaServerCmd(doc.Root(), doc.Id(), cmd))
    {
        handler.OnUnknownCmd(doc.Id(), sessionId);
        return;
    }
    switch (cmd.id)
    {
    case MEDIA_CMD_LOGIN_REP:
        handler.OnLoginRep(cmd, sessionId);
        break;
    case MEDIA_CMD_RECV_REP:
        handler.OnRecvRep(cmd, sessionId);
        break;
    case MEDIA_CMD_SEND_ENABLE:
        handler.OnSendEnable(cmd, sessionId);
        break;
    case MEDIA_CMD_PAUSE_REP:
        handler.OnPauseRecvRep(cmd, sessionId);
        break;
    case MEDIA_CMD_BYE:
        handler.OnBye(cmd, sessionId);
        break;
    case MEDIA_CMD_STREAM_RECV_REP:
        handler.OnStreamRecvRep(cmd, sessionId);
        break;
    case MEDIA_CMD_SELECT_STREAM_SERVER:
        handler.OnSelectStreamServer(cmd, sessionId);
        break;
    // ReadMediaServerCmd accepts exactly the ids listed above; this branch catches one added there
    // but not here.
    default:
        handler.OnUnknownCmd(cmd.id, sessionId);
        break;
    }
}

} // namespace wmultiavmp
