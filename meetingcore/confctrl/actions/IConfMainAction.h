// What the meeting window asks of the room while the user is in a meeting. Each request goes to
// the room server as one conference command through the data container's writer; none reports
// back, also when the room session cannot take it now. Main thread only.
#pragma once

#include "meetingcore/protocol/IConfMsgWriter.h"

// Text parameters are const char* without a length, so a value ends at its first zero byte. The
// methods are pure virtual: adding one here means every concrete implementer has to define it.
class IConfMainAction
{
public:
    // size holds at most 4294967295; a wider value is cut to its low 32 bits, so 4294967296 would
    // arrive as 0.
    virtual void SendFileInfo(const UserIdList& dstUsers, const GUID& fileGuid, const char* name, uint32_t size,
                              uint32_t checkCode, uint16_t srvAppID, const char* srvAddrLink) = 0;
    // src and dst are both plain uint32_t, so the compiler accepts them swapped. Wherever a method
    // takes both, src comes first.
    virtual void TransDataReceiveInfo(uint32_t src, uint32_t dst, const GUID& fileGuid, uint8_t recvState) = 0;
    virtual void CmdMeetingChar(uint32_t duration, const char* content, int32_t rollTime, int32_t fontColor,
                                int32_t fontSize) = 0;
    virtual void Cmd6550() = 0;
    virtual void CmdSilent() = 0;
    virtual void AllowKnockNotify(uint32_t userID, uint8_t allow) = 0;
    virtual void VNCControlState(uint32_t src, uint32_t dst, uint8_t state) = 0;
    virtual void ControlCamera(uint32_t src, uint32_t dst, uint8_t command, uint8_t cameraID) = 0;
    virtual void AudioParamReq(uint32_t src, uint32_t dst) = 0;
    virtual void AudioParamRep(uint32_t src, uint32_t dst, const RemoteAudioParam& param) = 0;
    virtual void SetAudioParam(uint32_t src, uint32_t dst, const AudioParam& param) = 0;
    virtual void VideoParamReq(uint32_t src, uint32_t dst) = 0;
    virtual void VideoParamRep(uint32_t src, uint32_t dst, const RemoteVideoParam& param) = 0;
    virtual void SetVideoParam(uint32_t src, uint32_t dst, const VideoParam& param, uint8_t enableQos) = 0;
    virtual void SetVVDev(uint32_t src, uint32_t dst, int32_t vvDev) = 0;
    virtual void CameraParamReq(uint32_t src, uint32_t dst) = 0;
    // The report takes a list of cameras while SetCameraParam takes a single one, so setting
    // several cameras needs a call for each.
    virtual void CameraParamRep(uint32_t src, uint32_t dst, const std::list<RemoteCameraParam>& cameras) = 0;
    virtual void SetCameraParam(uint32_t src, uint32_t dst, const RemoteCameraParam& camera) = 0;
    virtual void OnWndState(const RoomWndState& state, uint8_t validFullMode, uint8_t newProtocol) = 0;
    virtual void ChatMsg(const ChatMsgInfo& msg) = 0;
    // The complete message is passed again along with the result, so the caller must still have it
    // when the check ends.
    virtual void ChatMsgCheckResult(const ChatMsgInfo& msg, uint8_t result) = 0;
    // The argument is eight bits wide: an int of 256 would arrive as 0 and read as a cleared flag.
    // The same holds for the other uint8_t states and switches.
    virtual void RoomLock(uint8_t lock) = 0;
    virtual void RoomMode(uint8_t mode) = 0;
    virtual void RoomRecord(uint8_t enable) = 0;
    virtual void UserDataState(uint32_t userID, uint8_t state) = 0;
    virtual void UserVNCState(uint32_t userID, uint8_t state) = 0;
    // Three uint8_t values follow the user ID, audio share before video share before state; a
    // wrong order compiles.
    virtual void UserMediaShare(uint32_t userID, uint8_t audioShareID, uint8_t videoShareID, uint8_t state) = 0;
    virtual void UserAudioOutMute(uint32_t userID, uint8_t mute) = 0;
    virtual void UserPrivateTalkState(uint32_t userID, uint32_t dstUserID, uint8_t state) = 0;
    virtual void UserVideoState(uint32_t userID, uint8_t channelID, uint8_t state) = 0;
    virtual void UserAudioState(uint32_t userID, uint8_t channelID, uint8_t state) = 0;
    virtual void UserAvInfo(uint32_t userID, const AudioChannel& audio, int32_t defVideoDevID,
                            const VideoChannelMap& videos) = 0;
    virtual void UserUpdateInfo(const RoomUserInfo& user) = 0;
    virtual void UserWBMarkState(uint32_t userID, uint8_t state) = 0;
    virtual void CloseRoom(int32_t reason, const char* description) = 0;
    virtual void KickUser(uint32_t src, uint32_t userID) = 0;
    virtual void InitComplete() = 0;
    virtual void ReqOfflines() = 0;
    // The user ID comes before the room ID here, but LoginReq takes the room ID first. Both are
    // uint32_t, so copying the argument order from one call to the other compiles and swaps them.
    virtual void LogoutReq(uint32_t userID, uint32_t roomID, const char* roomSrvNodeID) = 0;
    virtual void LoginReq(int32_t clientType, int32_t terminalType, const char* roomSrvNodeID, uint32_t roomID,
                          uint32_t userID, const char* userName, uint8_t userType, const char* token, int32_t verifyMode,
                          const ClientCapability& capability, int32_t lanCode) = 0;
    virtual void AVMixParamReq() = 0;
    // Audio and video settings travel together; there is no call for one alone, so a change to
    // either must supply the current values of the other.
    virtual void SetAVMixParam(uint8_t enableDefault, const AudioMixParam& audio, const VideoMixParam& video) = 0;
    virtual void SetOSDParam(const VideoOSDParam& osd) = 0;
    // The rollCall GUID is what start, stop and acknowledgement have in common besides user IDs.
    // Stopping takes the destination list again, so the caller has to keep both.
    virtual void StartQuickRollCall(uint32_t src, const UserIdList& dst, const GUID& rollCall, uint32_t duration) = 0;
    virtual void StopQuickRollCall(uint32_t src, const UserIdList& dst, const GUID& rollCall) = 0;
    virtual void AckQuickRollCall(uint32_t src, uint32_t dst, const GUID& rollCall) = 0;
    virtual void ReqChairRight(uint8_t right, const char* chairPassword) = 0;
    virtual void RoomEnableChat(uint8_t enable) = 0;
    virtual void RoomEnableP2PChat(uint8_t enable) = 0;
    virtual void RoomEnablePubChat(uint8_t enable) = 0;
    virtual void RoomEnableSendFile(uint8_t enable) = 0;
    virtual void RoomEnableSaveWB(uint8_t enable) = 0;
    virtual void RoomReservePresenterVideo(uint8_t enable) = 0;
    virtual void RoomEnableVoiceMotivation(uint8_t enable) = 0;
    // Applies to one user ID, unlike the RoomEnable methods above, which name no user.
    virtual void UserEnableChat(uint32_t userID, uint8_t enable) = 0;
    virtual void VideoPollPreNotify(uint32_t src, uint32_t userID, uint8_t mediaID, uint32_t remainTime) = 0;
    virtual void StartVote(uint32_t src, const UserIdList& dst, const CVoteInfo& vote) = 0;
    // Stopping and closing take just the vote's number, where StartVote takes the whole CVoteInfo.
    // The two signatures are identical, so a mix-up is not caught by the compiler.
    virtual void StopVote(uint32_t src, uint32_t voteID) = 0;
    virtual void CloseVote(uint32_t src, uint32_t voteID) = 0;
    virtual void BrdVoteResult(uint32_t src, const UserIdList& dst, const CVoteInfo& vote) = 0;
    // giveUp is separate from the selections, so an empty map and giving up remain two different
    // inputs.
    virtual void VoteResult(uint32_t src, uint32_t dst, uint32_t voteID, uint8_t giveUp,
                            const VoteSelectionMap& selections) = 0;
    virtual void CreateGroupRoom(const std::list<GroupRoomInfo>& rooms) = 0;
    // Being a map, users holds one entry per key; the list given to CreateGroupRoom can contain
    // repeats.
    virtual void EnterGroupRoomReq(uint32_t roomID, const std::map<uint32_t, GroupRoomUser>& users) = 0;
    virtual void EnterMainRoomReq(const UserIdList& users) = 0;
    virtual void UserGroupState(uint32_t userID, uint8_t state) = 0;
    // The room numbers use the UserIdList type, so a list of user IDs would be accepted here just
    // as readily.
    virtual void CloseGroupRoom(const UserIdList& rooms, uint16_t sessionID) = 0;
    virtual void ClientWaterMark(uint32_t src) = 0;
    virtual void ClientWaterMarkRet(uint32_t src, uint32_t dst) = 0;
    virtual void WaterMarkStat(uint8_t state, uint32_t timer) = 0;
    virtual void CallInvitation(const CallUserList& callees, int32_t callType) = 0;
    // Numbers are text, so leading zeros and a plus sign survive.
    virtual void CallInvitationByList(const std::list<std::string>& numbers, int32_t callType) = 0;
    virtual void Hangup(uint32_t callerUserID, uint32_t roomID, int32_t callType) = 0;

protected:
    // Protected and not virtual: nobody can delete the object through this interface, so ownership
    // stays with whoever holds the concrete type.
    ~IConfMainAction() = default;
};
