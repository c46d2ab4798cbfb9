// The window's requests: each one command through the container's writer, the arguments passed
// on as given except where a line says otherwise.
#include "meetingcore/confctrl/actions/ConfMainAction.h"

#include "meetingcore/confctrl/container/ConfDataContainer.h"

// Nothing about the transfer is kept here, so the caller has to hold on to fileGuid: it is the
// value that TransDataReceiveInfo carries as well when a receive state is reported. The
// destination list is handed to the writer as it stands, even when empty.
void CConfMainAction::SendFileInfo(const UserIdList& dstUsers, const GUID& fileGuid, const char* name, uint32_t size,
                                   uint32_t checkCode, uint16_t srvAppID, const char* srvAddrLink)
{
    Writer().WriteSendFileInfo(dstUsers, fileGuid, name, size, checkCode, srvAppID, srvAddrLink);
}

void CConfMainAction::TransDataReceiveInfo(uint32_t src, uint32_t dst, const GUID& fileGuid, uint8_t recvState)
{
    Writer().WriteTransDataReceiveInfo(src, dst, fileGuid, recvState);
}

void CConfMainAction::CmdMeetingChar(uint32_t duration, const char* content, int32_t rollTime, int32_t fontColor,
                                     int32_t fontSize)
{
    Writer().WriteMeetingChar(duration, content, rollTime, fontColor, fontSize);
}

void CConfMainAction::Cmd6550()
{
    Writer().WriteCmd6550();
}

void CConfMainAction::CmdSilent()
{
    Writer().WriteSilent();
}

void CConfMainAction::AllowKnockNotify(uint32_t userID, uint8_t allow)
{
    Writer().WriteAllowKnockNotify(userID, allow);
}

// Whether this has an effect is decided at the addressee, by the desktop-share test in
// RelaySenderMay: one of the two ends must have bVNCState 2. With A sharing and B viewing, B to A
// and A to B both pass; B to a third viewer C is dropped, as neither shares.
void CConfMainAction::VNCControlState(uint32_t src, uint32_t dst, uint8_t state)
{
    Writer().WriteVNCControlState(src, dst, state);
}

// An addressee running OnControlCamera passes this to its window only if the sender is online and
// is chair or main speaker. Otherwise it only logs the drop, and nothing there is sent back, so
// the caller should not take this call as proof that the camera moved.
void CConfMainAction::ControlCamera(uint32_t src, uint32_t dst, uint8_t command, uint8_t cameraID)
{
    Writer().WriteControlCamera(src, dst, command, cameraID);
}

void CConfMainAction::AudioParamReq(uint32_t src, uint32_t dst)
{
    Writer().WriteAudioParamReq(src, dst);
}

void CConfMainAction::AudioParamRep(uint32_t src, uint32_t dst, const RemoteAudioParam& param)
{
    Writer().WriteAudioParamRep(src, dst, param);
}

// The device indexes in param have no effect at the addressee: OnSetAudioParam overwrites both
// with 255 so that the devices there stay unchanged. An encoder id above 7 is replaced too, so 9
// is applied as 6 while 7 is kept. The window there can still refuse the whole change.
void CConfMainAction::SetAudioParam(uint32_t src, uint32_t dst, const AudioParam& param)
{
    Writer().WriteSetAudioParam(src, dst, param);
}

void CConfMainAction::VideoParamReq(uint32_t src, uint32_t dst)
{
    Writer().WriteVideoParamReq(src, dst);
}

void CConfMainAction::VideoParamRep(uint32_t src, uint32_t dst, const RemoteVideoParam& param)
{
    Writer().WriteVideoParamRep(src, dst, param);
}

// The size sent may not be the size applied, since OnSetVideoParam first fits it to the
// addressee's defaults and camera orientation. enableQos takes effect only after the window there
// agrees, and is stored and applied only if it differs from the cached network setting.
void CConfMainAction::SetVideoParam(uint32_t src, uint32_t dst, const VideoParam& param, uint8_t enableQos)
{
    Writer().WriteSetVideoParam(src, dst, param, enableQos);
}

void CConfMainAction::SetVVDev(uint32_t src, uint32_t dst, int32_t vvDev)
{
    Writer().WriteSetVVDev(src, dst, vvDev);
}

void CConfMainAction::CameraParamReq(uint32_t src, uint32_t dst)
{
    Writer().WriteCameraParamReq(src, dst);
}

void CConfMainAction::CameraParamRep(uint32_t src, uint32_t dst, const std::list<RemoteCameraParam>& cameras)
{
    Writer().WriteCameraParamRep(src, dst, cameras);
}

// One camera per call, whereas CameraParamRep sends a list. Unlike the audio and video settings,
// this needs only an online sender, and OnSetCameraParam applies it without asking the window. The
// media id is cut to eight bits there, so 257 would address camera 1.
void CConfMainAction::SetCameraParam(uint32_t src, uint32_t dst, const RemoteCameraParam& camera)
{
    Writer().WriteSetCameraParam(src, dst, camera);
}

// In spite of its prefix this is an outgoing request: it hands the window's state to the writer,
// while the other methods named this way take in what arrives from the room.
void CConfMainAction::OnWndState(const RoomWndState& state, uint8_t validFullMode, uint8_t newProtocol)
{
    // The new-protocol flag is the window's own: the writer sends the record and the full-mode flag.
    static_cast<void>(newProtocol);
    Writer().WriteWndState(state, validFullMode);
}

void CConfMainAction::ChatMsg(const ChatMsgInfo& msg)
{
    Writer().WriteChatMsg(msg);
}

void CConfMainAction::ChatMsgCheckResult(const ChatMsgInfo& msg, uint8_t result)
{
    Writer().WriteChatMsgCheckResult(msg, result);
}

// Sending does not touch m_curRoomInfo. The record changes in OnSetRoomLock, when the room's push
// arrives, so code that reads bRoomLock right after this call still sees the earlier value.
// RoomMode, RoomRecord and the RoomEnable requests below work the same way.
void CConfMainAction::RoomLock(uint8_t lock)
{
    Writer().WriteRoomLock(lock);
}

void CConfMainAction::RoomMode(uint8_t mode)
{
    Writer().WriteRoomMode(mode);
}

void CConfMainAction::RoomRecord(uint8_t enable)
{
    Writer().WriteRoomRecord(enable);
}

void CConfMainAction::UserDataState(uint32_t userID, uint8_t state)
{
    Writer().WriteUserDataState(userID, state);
}

void CConfMainAction::UserVNCState(uint32_t userID, uint8_t state)
{
    // The sound id is added here and is the same for every share, so callers give only the user
    // and the state.
    Writer().WriteUserVNCState(userID, state, kDesktopShareSoundID);
}

void CConfMainAction::UserMediaShare(uint32_t userID, uint8_t audioShareID, uint8_t videoShareID, uint8_t state)
{
    Writer().WriteUserMediaShareState(userID, audioShareID, videoShareID, state);
}

void CConfMainAction::UserAudioOutMute(uint32_t userID, uint8_t mute)
{
    Writer().WriteUserAudioOutMute(userID, mute);
}

void CConfMainAction::UserPrivateTalkState(uint32_t userID, uint32_t dstUserID, uint8_t state)
{
    Writer().WriteUserPrivateTalkState(userID, dstUserID, state);
}

void CConfMainAction::UserVideoState(uint32_t userID, uint8_t channelID, uint8_t state)
{
    Writer().WriteUserVideoState(userID, channelID, state);
}

void CConfMainAction::UserAudioState(uint32_t userID, uint8_t channelID, uint8_t state)
{
    Writer().WriteUserAudioState(userID, channelID, state);
}

void CConfMainAction::UserAvInfo(uint32_t userID, const AudioChannel& audio, int32_t defVideoDevID,
                                 const CVideoChannelManager::ChannelMap& videos)
{
    Writer().WriteUserAvInfo(userID, audio, defVideoDevID, videos);
}

void CConfMainAction::UserUpdateInfo(const RoomUserInfo& user)
{
    Writer().WriteUserUpdateInfo(user);
}

void CConfMainAction::UserWBMarkState(uint32_t userID, uint8_t state)
{
    Writer().WriteUserWBMarkState(userID, state);
}

void CConfMainAction::CloseRoom(int32_t reason, const char* description)
{
    Writer().WriteCloseRoom(reason, description);
}

void CConfMainAction::KickUser(uint32_t src, uint32_t userID)
{
    Writer().WriteKickUser(src, userID);
}

void CConfMainAction::InitComplete()
{
    Writer().WriteInitComplete();
}

void CConfMainAction::ReqOfflines()
{
    Writer().WriteReqOfflines();
}

// Only the request is written: the main session is not closed here and an address probe that is
// running is not stopped.
void CConfMainAction::LogoutReq(uint32_t userID, uint32_t roomID, const char* roomSrvNodeID)
{
    Writer().WriteLogoutReq(userID, roomID, roomSrvNodeID);
}

void CConfMainAction::LoginReq(int32_t clientType, int32_t terminalType, const char* roomSrvNodeID, uint32_t roomID,
                               uint32_t userID, const char* userName, uint8_t userType, const char* token,
                               int32_t verifyMode, const ClientCapability& capability, int32_t lanCode)
{
    // The writer takes one text more than this method does, between verifyMode and capability.
    // Keep that position filled when arguments are changed, or the ones after it shift.
    Writer().WriteLoginReq(clientType, terminalType, roomSrvNodeID, roomID, userID, userName, userType, token, verifyMode, "", capability, lanCode);
}

void CConfMainAction::AVMixParamReq()
{
    Writer().WriteAVMixParamReq();
}

void CConfMainAction::SetAVMixParam(uint8_t enableDefault, const AudioMixParam& audio, const VideoMixParam& video)
{
    Writer().WriteSetAVMixParam(enableDefault, audio, video);
}

// The local configuration is not written here; OnOSDParam does that when the parameters come in
// from the room.
void CConfMainAction::SetOSDParam(const VideoOSDParam& osd)
{
    Writer().WriteSetOSDParam(osd);
}

// No roll call state is kept here. The caller must pass the same guid to StopQuickRollCall, and
// AckQuickRollCall carries it back.
void CConfMainAction::StartQuickRollCall(uint32_t src, const UserIdList& dst, const GUID& rollCall, uint32_t duration)
{
    Writer().WriteStartQuickRollCall(src, dst, rollCall, duration);
}

void CConfMainAction::StopQuickRollCall(uint32_t src, const UserIdList& dst, const GUID& rollCall)
{
    Writer().WriteStopQuickRollCall(src, dst, rollCall);
}

void CConfMainAction::AckQuickRollCall(uint32_t src, uint32_t dst, const GUID& rollCall)
{
    Writer().WriteAckQuickRollCall(src, dst, rollCall);
}

void CConfMainAction::ReqChairRight(uint8_t right, const char* chairPassword)
{
    Writer().WriteReqChairRight(right, chairPassword);
}

void CConfMainAction::RoomEnableChat(uint8_t enable)
{
    Writer().WriteRoomEnableChat(enable);
}

void CConfMainAction::RoomEnableP2PChat(uint8_t enable)
{
    Writer().WriteRoomEnableP2PChat(enable);
}

void CConfMainAction::RoomEnablePubChat(uint8_t enable)
{
    Writer().WriteRoomEnablePubChat(enable);
}

void CConfMainAction::RoomEnableSendFile(uint8_t enable)
{
    Writer().WriteRoomEnableSendFile(enable);
}

// The operate right that depends on this switch is recomputed in OnRoomEnableSaveWB, after the
// record is updated and before the window hears of it, not at the time of this request.
void CConfMainAction::RoomEnableSaveWB(uint8_t enable)
{
    Writer().WriteRoomEnableSaveWB(enable);
}

void CConfMainAction::RoomReservePresenterVideo(uint8_t enable)
{
    Writer().WriteRoomReservePresenterVideo(enable);
}

void CConfMainAction::RoomEnableVoiceMotivation(uint8_t enable)
{
    Writer().WriteRoomEnableVoiceMotivation(enable);
}

void CConfMainAction::UserEnableChat(uint32_t userID, uint8_t enable)
{
    Writer().WriteUserEnableChat(userID, enable);
}

void CConfMainAction::VideoPollPreNotify(uint32_t src, uint32_t userID, uint8_t mediaID, uint32_t remainTime)
{
    Writer().WriteVideoPollPreNotify(src, userID, mediaID, remainTime);
}

// The full vote goes out only here and in BrdVoteResult; StopVote, CloseVote and VoteResult name
// it by voteID alone, so the id must match the one inside vote.
void CConfMainAction::StartVote(uint32_t src, const UserIdList& dst, const CVoteInfo& vote)
{
    Writer().WriteStartVote(src, dst, vote);
}

void CConfMainAction::StopVote(uint32_t src, uint32_t voteID)
{
    Writer().WriteStopVote(src, voteID);
}

void CConfMainAction::CloseVote(uint32_t src, uint32_t voteID)
{
    Writer().WriteCloseVote(src, voteID);
}

void CConfMainAction::BrdVoteResult(uint32_t src, const UserIdList& dst, const CVoteInfo& vote)
{
    Writer().WriteBrdVoteResult(src, dst, vote);
}

void CConfMainAction::VoteResult(uint32_t src, uint32_t dst, uint32_t voteID, uint8_t giveUp,
                                 const VoteSelectionMap& selections)
{
    Writer().WriteVoteResult(src, dst, voteID, giveUp, selections);
}

// The container's group room list is left alone until OnGroupRoomList adds the rooms, so they
// cannot be looked up there straight after this call.
void CConfMainAction::CreateGroupRoom(const std::list<GroupRoomInfo>& rooms)
{
    Writer().WriteCreateGroupRoom(rooms);
}

void CConfMainAction::EnterGroupRoomReq(uint32_t roomID, const std::map<uint32_t, GroupRoomUser>& users)
{
    Writer().WriteEnterGroupRoomReq(roomID, users);
}

void CConfMainAction::EnterMainRoomReq(const UserIdList& users)
{
    Writer().WriteEnterMainRoomReq(users);
}

void CConfMainAction::UserGroupState(uint32_t userID, uint8_t state)
{
    Writer().WriteUserGroupState(userID, state);
}

// The list type is named for users, but the values here are room ids. The rooms leave the
// container in OnCloseGroupRoom, not here.
void CConfMainAction::CloseGroupRoom(const UserIdList& rooms, uint16_t sessionID)
{
    Writer().WriteCloseGroupRoom(rooms, sessionID);
}

void CConfMainAction::ClientWaterMark(uint32_t src)
{
    Writer().WriteClientWaterMark(src);
}

void CConfMainAction::ClientWaterMarkRet(uint32_t src, uint32_t dst)
{
    Writer().WriteClientWaterMarkRet(src, dst);
}

void CConfMainAction::WaterMarkStat(uint8_t state, uint32_t timer)
{
    Writer().WriteWaterMarkStat(state, timer);
}

void CConfMainAction::CallInvitation(const CallUserList& callees, int32_t callType)
{
    Writer().WriteCallInvitation(callees, callType);
}

void CConfMainAction::CallInvitationByList(const std::list<std::string>& numbers, int32_t callType)
{
    Writer().WriteCallInvitationByList(numbers, callType);
}

void CConfMainAction::Hangup(uint32_t callerUserID, uint32_t roomID, int32_t callType)
{
    Writer().WriteHangup(callerUserID, roomID, callType);
}
