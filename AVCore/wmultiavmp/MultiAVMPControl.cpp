// The media server's commands on the control session, handled on its thread.
#include "wmultiavmp/MultiAVMPImpl.h"

#include "wmultiavmp/MediaLog.h"

#include "log/LogMask.h"

#include <string>

namespace wmultiavmp {

// The listener pointer is copied out under the state lock and called after that lock is released.
// Outside connect mode, or without a listener, the result is false and the host never sees the
// command.
bool CMultiAVMPImpl::OfferCommand(tinyxml2::XMLElement* cmd)
{
    if (!m_bConnectMode.load())
        return false;
    IKvpAVMPListener* listener = Snapshot().listener;
    return listener && listener->OnCommand(cmd);
}

void CMultiAVMPImpl::OnLoginRep(const MediaServerCmd& cmd, uint16_t sessionId)
{
    // Stored before the result is looked at, so a refused login replaces the mixer id as well.
    m_nMixerUserId.store(cmd.mixerUserId);
    // A reply that carries a cpVersion turns stream-server mode on; OnSelectStreamServer later
    // relies on that mode to decide whether it keeps the stream id, token and server.
    if (!cmd.cpVersion.empty())
        SetStreamServerMode(true);
    AVMP_LOG("INF:CMultiAVMPImpl::OnSessionData OnLogin rep,sessionid = %d,result = %d.\n", sessionId, cmd.result);
    if (cmd.result != 0)
        CloseCurrentSession();
    else
        OnLoginEstablished();
    // Comes last so that the owner gets the logged-in flag as the branch above left it:
    // OnLoginEstablished has set it by then.
    NotifyOwner(IsLoggedIn() ? 1 : 0);
}

void CMultiAVMPImpl::OnPauseRecvRep(const MediaServerCmd& cmd, uint16_t sessionId)
{
    AVMP_LOG("INF:CMultiAVMPImpl::OnSessionData OnPauseRecvRep,sessionid = %d,\t\t\t\tpause = %d,result = %d,"
             "srcuserid = %s,mediaid = %s,mediatype = %d.\n",
             sessionId, cmd.pause, cmd.result, cmd.srcUserId.c_str(), cmd.mediaId.c_str(), cmd.mediaType);
}

void CMultiAVMPImpl::OnBye(const MediaServerCmd&, uint16_t)
{
    AVMP_LOG("INF:CMultiAVMPImpl::OnSessionData OnBye,sessionid = %d.\n", m_nControlSessionId.load());
    CloseCurrentSession();
}

void CMultiAVMPImpl::OnSendEnable(const MediaServerCmd& cmd, uint16_t sessionId)
{
    AVMP_LOG("INF:CMultiAVMPImpl::OnSessionData OnSendEnable,sessionid = %d,send = %d,channelid = %d,mediaid = "
             "%s,mediatype = %d.\n",
             sessionId, cmd.send, static_cast<int>(cmd.channelId), cmd.mediaId.c_str(), cmd.mediaType);
    // The grant is recorded before anything acts on it, so a source added after this command can
    // still start its sender from the list.
    if (cmd.send)
    {
        SendGrant grant;
        grant.mediaType = cmd.mediaType;
        grant.mediaId = cmd.mediaId;
        grant.channelId = cmd.channelId;
        grant.channelCheckCode = cmd.channelCheckCode;
        // A failed Put loses only the record for later sources; ActOnSendGrant below still runs
        // for this command.
        if (!m_grants.Put(grant))
            AVMP_LOG("ERR:CMultiAVMPImpl::OnSessionData too many send grants, mediaid = %s dropped.\n",
                     cmd.mediaId.c_str());
    }
    else
    {
        m_grants.Remove(cmd.mediaType, cmd.mediaId);
    }
    ActOnSendGrant(cmd, sessionId);
}

void CMultiAVMPImpl::OnSelectStreamServer(const MediaServerCmd& cmd, uint16_t sessionId)
{
    // The publish token is an access token: the line shows its mask.
    AVMP_LOG("INF:CMultiAVMPImpl::OnSessionData Select Stream Server,sessionid = %d, strmID = %s, publishToken = "
             "%s, s = [%s], send:%d\n",
             sessionId, cmd.streamId.c_str(), std::string(Kestrune::kMaskedValue).c_str(), cmd.streamServer.c_str(),
             cmd.send);
    if (cmd.send)
    {
        SendGrant grant;
        grant.mediaType = cmd.mediaType;
        grant.mediaId = cmd.mediaId;
        // Outside stream-server mode the grant is recorded with the media type and id alone, and
        // the stream fields stay at their defaults.
        if (IsStreamServerMode())
        {
            grant.streamId = cmd.streamId;
            grant.publishToken = cmd.publishToken;
            grant.streamServer = cmd.streamServer;
        }
        if (!m_grants.Put(grant))
            AVMP_LOG("ERR:CMultiAVMPImpl::OnSessionData too many send grants, mediaid = %s dropped.\n",
                     cmd.mediaId.c_str());
    }
    else
    {
        // A command with send 0 withdraws the record, so that a source added later no longer finds
        // it.
        m_grants.Remove(cmd.mediaType, cmd.mediaId);
    }
    ActOnStreamServer(cmd, sessionId);
}

void CMultiAVMPImpl::OnUnknownCmd(uint16_t id, uint16_t)
{
    AVMP_LOG("ERR:CMultiAVMPImpl::OnSessionData Unknown cmd[%d].\n", id);
}

} // namespace wmultiavmp
