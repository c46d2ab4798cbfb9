// Pushes and relays that only the meeting window acts on: handed on with their values, except
// a file server link another participant chose, which is handed on only when it leads to one
// of the room's own file servers.
#include "meetingcore/confctrl/actions/ConfMainAction.h"

#include "meetingcore/ConfLog.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "sessionmanager/dialers/serveraddr.h"

void CConfMainAction::OnSilentNotify() { Tell(&IConfMainNotify::OnSilentNotify); }
void CConfMainAction::OnMeetingChar(const std::string& caption, int32_t rollTime, int32_t fontColor, int32_t fontSize)
{
    Tell(&IConfMainNotify::OnMeetingChar, caption, rollTime, fontColor, fontSize);
}
void CConfMainAction::OnCmd6650() { Tell(&IConfMainNotify::OnCmd6650); }
// The serial travels with the result so that the receiver can tell which message was checked;
// nothing is looked up or kept here.
void CConfMainAction::OnChatMsgCheckResult(uint32_t serial, uint32_t checkUserID, int8_t result)
{
    Tell(&IConfMainNotify::OnChatMsgCheckResult, serial, checkUserID, result);
}
void CConfMainAction::OnWndState(const RoomWndState& state, int8_t validFullMode, uint8_t newProtocol)
{
    Tell(&IConfMainNotify::OnWndState, state, validFullMode, newProtocol);
}
void CConfMainAction::OnChatMsg(const ChatMsgInfo& msg) { Tell(&IConfMainNotify::OnChatMsg, msg); }
// Counterpart of OnAudioParamReq, which writes its reply with the addressee's id first and the
// requester's second. The two ids are passed on here in the order they arrive.
void CConfMainAction::OnAudioParamRep(uint32_t src, uint32_t dst, const RemoteAudioParam& param)
{
    Tell(&IConfMainNotify::OnAudioParamRep, src, dst, param);
}
void CConfMainAction::OnVideoParamRep(uint32_t src, uint32_t dst, const RemoteVideoParam& param)
{
    Tell(&IConfMainNotify::OnVideoParamRep, src, dst, param);
}
// The list is passed on whole and in its order. OnCameraParamReq builds such a list with one entry
// per video device, and an entry's name may be empty there.
void CConfMainAction::OnCameraParamRep(uint32_t src, uint32_t dst, const std::list<RemoteCameraParam>& cameras)
{
    Tell(&IConfMainNotify::OnCameraParamRep, src, dst, cameras);
}
void CConfMainAction::OnKnockUserNotify(uint32_t userID, const char* displayName, const char* nickName, int8_t online)
{
    Tell(&IConfMainNotify::OnKnockUserNotify, userID, displayName, nickName, online);
}
// Passes on a file offer, changing at most its link. A null link becomes an empty string, and so
// does one that AddrLinkWithin does not accept against the room's file server address. The sender,
// file id, name, size, check code and application id go out as received.
void CConfMainAction::OnSendFileInfo(uint32_t src, const GUID& fileGuid, const char* name, uint32_t size,
                                     uint32_t checkCode, uint16_t srvAppID, const char* srvAddrLink)
{
    // The offer itself still reaches the window; a link elsewhere is dropped from it, so that
    // nothing can be fetched from a server the sender picked.
    const char* link = srvAddrLink ? srvAddrLink : "";
    // The empty test comes first, so an offer without a link skips both the comparison and the log
    // entry.
    if (*link && !AddrLinkWithin(link, m_container->m_serverInfo.FilesServer.strAddr.c_str()))
    {
        // Logged before the link is cleared, because afterwards the dropped text would be gone
        // from the message.
        ConfLog("CConfMainAction::OnSendFileInfo from %u dropped the link \"%s\": not a file server of the room.\n",
                src, link);
        link = "";
    }
    Tell(&IConfMainNotify::OnSendFileInfo, src, fileGuid, name, size, checkCode, srvAppID, link);
}
void CConfMainAction::OnTransDataReceiveInfo(uint32_t src, uint32_t dst, const GUID& fileGuid, uint8_t recvState)
{
    Tell(&IConfMainNotify::OnTransDataReceiveInfo, src, dst, fileGuid, recvState);
}
void CConfMainAction::OnDefaultAVParam(const AudioMixParam& audio, const VideoMixParam& video)
{
    Tell(&IConfMainNotify::OnDefaultAVParam, audio, video);
}
void CConfMainAction::OnSysMsg(int32_t type, const char* msg) { Tell(&IConfMainNotify::OnSysMsg, type, msg); }
// The GUID is what start, stop and acknowledgement of a roll call have in common. No timer is
// started for the duration here, so counting it down is up to the receiver.
void CConfMainAction::OnStartQuickRollCall(uint32_t src, const GUID& rollCall, uint32_t duration)
{
    Tell(&IConfMainNotify::OnStartQuickRollCall, src, rollCall, duration);
}
void CConfMainAction::OnStopQuickRollCall(uint32_t src, const GUID& rollCall)
{
    Tell(&IConfMainNotify::OnStopQuickRollCall, src, rollCall);
}
void CConfMainAction::OnAckQuickRollCall(uint32_t src, uint32_t dst, const GUID& rollCall)
{
    Tell(&IConfMainNotify::OnAckQuickRollCall, src, dst, rollCall);
}
void CConfMainAction::OnReqChairRightRet(uint8_t chairRight, int32_t result)
{
    Tell(&IConfMainNotify::OnReqChairRightRet, chairRight, result);
}
void CConfMainAction::OnVideoPollPreNotify(uint32_t src, uint32_t userID, uint8_t mediaID, uint32_t remainTime)
{
    Tell(&IConfMainNotify::OnVideoPollPreNotify, src, userID, mediaID, remainTime);
}
// No vote is stored by these handlers. Stop and close carry just the sender and the vote id, so
// the receiver has to keep the CVoteInfo from the start if it needs the vote's content later.
void CConfMainAction::OnStartVote(uint32_t src, const CVoteInfo& vote) { Tell(&IConfMainNotify::OnStartVote, src, vote); }
void CConfMainAction::OnStopVote(uint32_t src, uint32_t voteID) { Tell(&IConfMainNotify::OnStopVote, src, voteID); }
void CConfMainAction::OnCloseVote(uint32_t src, uint32_t voteID) { Tell(&IConfMainNotify::OnCloseVote, src, voteID); }
void CConfMainAction::OnBrdVoteResult(uint32_t src, const CVoteInfo& vote)
{
    Tell(&IConfMainNotify::OnBrdVoteResult, src, vote);
}
// The selections and the give-up mark are handed on together without being weighed against each
// other, so a receiver has to read both.
void CConfMainAction::OnVoteResult(uint32_t src, uint32_t voteID, uint8_t giveUp, const VoteSelectionMap& selections)
{
    Tell(&IConfMainNotify::OnVoteResult, src, voteID, giveUp, selections);
}
