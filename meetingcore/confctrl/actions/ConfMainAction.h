// The in-meeting action (state 6): between the meeting window and the room server while the user
// is in the main room. The window's requests leave as conference commands through the data
// container's writer; the room session's events and the components' results arrive here. Main
// thread only.
#pragma once

#include "meetingcore/confctrl/actions/IAction.h"
#include "meetingcore/confctrl/states/IConfEventCallback.h"
#include "meetingcore/confctrl/actions/IConfMainAction.h"
#include "meetingcore/confctrl/IConfMainNotify.h"

#include <list>
#include <memory>
#include <utility>

class CConfDataContainer;
class CommonMsgHandler;
class IRoomProbeTimer;
class RoomAddressProbe;
class SessionEventProcessor;

// The sound id of a desktop share announced by the local user.
constexpr uint8_t kDesktopShareSoundID = 253;

class CConfMainAction : public IAction, public IConfMainAction, public IConfEventCallback
{
public:
    explicit CConfMainAction(CConfDataContainer* container);
    ~CConfMainAction() override;
    CConfMainAction(const CConfMainAction&) = delete;
    CConfMainAction& operator=(const CConfMainAction&) = delete;

    // Leaves the room (every session, the components, the room state), then Done.
    void Cancel() override;
    // Stops listening: the session record, the module receiver and the waiting private talks.
    void Done() override;
    // Listens on the room session, tells the room that the client is ready (and asks for the
    // departments when none are known), announces the local devices again and replays the
    // room's switches to the window. 0 without a notify object.
    int Excute() override;

    void SendFileInfo(const UserIdList& dstUsers, const GUID& fileGuid, const char* name, uint32_t size,
                      uint32_t checkCode, uint16_t srvAppID, const char* srvAddrLink) override;
    void TransDataReceiveInfo(uint32_t src, uint32_t dst, const GUID& fileGuid, uint8_t recvState) override;
    void CmdMeetingChar(uint32_t duration, const char* content, int32_t rollTime, int32_t fontColor,
                        int32_t fontSize) override;
    void Cmd6550() override;
    void CmdSilent() override;
    void AllowKnockNotify(uint32_t userID, uint8_t allow) override;
    void VNCControlState(uint32_t src, uint32_t dst, uint8_t state) override;
    void ControlCamera(uint32_t src, uint32_t dst, uint8_t command, uint8_t cameraID) override;
    void AudioParamReq(uint32_t src, uint32_t dst) override;
    void AudioParamRep(uint32_t src, uint32_t dst, const RemoteAudioParam& param) override;
    void SetAudioParam(uint32_t src, uint32_t dst, const AudioParam& param) override;
    void VideoParamReq(uint32_t src, uint32_t dst) override;
    void VideoParamRep(uint32_t src, uint32_t dst, const RemoteVideoParam& param) override;
    void SetVideoParam(uint32_t src, uint32_t dst, const VideoParam& param, uint8_t enableQos) override;
    void SetVVDev(uint32_t src, uint32_t dst, int32_t vvDev) override;
    void CameraParamReq(uint32_t src, uint32_t dst) override;
    void CameraParamRep(uint32_t src, uint32_t dst, const std::list<RemoteCameraParam>& cameras) override;
    void SetCameraParam(uint32_t src, uint32_t dst, const RemoteCameraParam& camera) override;
    void OnWndState(const RoomWndState& state, uint8_t validFullMode, uint8_t newProtocol) override;
    void ChatMsg(const ChatMsgInfo& msg) override;
    void ChatMsgCheckResult(const ChatMsgInfo& msg, uint8_t result) override;
    void RoomLock(uint8_t lock) override;
    void RoomMode(uint8_t mode) override;
    void RoomRecord(uint8_t enable) override;
    void UserDataState(uint32_t userID, uint8_t state) override;
    void UserVNCState(uint32_t userID, uint8_t state) override;
    void UserMediaShare(uint32_t userID, uint8_t audioShareID, uint8_t videoShareID, uint8_t state) override;
    void UserAudioOutMute(uint32_t userID, uint8_t mute) override;
    void UserPrivateTalkState(uint32_t userID, uint32_t dstUserID, uint8_t state) override;
    void UserVideoState(uint32_t userID, uint8_t channelID, uint8_t state) override;
    void UserAudioState(uint32_t userID, uint8_t channelID, uint8_t state) override;
    void UserAvInfo(uint32_t userID, const AudioChannel& audio, int32_t defVideoDevID,
                    const CVideoChannelManager::ChannelMap& videos) override;
    void UserUpdateInfo(const RoomUserInfo& user) override;
    void UserWBMarkState(uint32_t userID, uint8_t state) override;
    void CloseRoom(int32_t reason, const char* description) override;
    void KickUser(uint32_t src, uint32_t userID) override;
    void InitComplete() override;
    void ReqOfflines() override;
    void LogoutReq(uint32_t userID, uint32_t roomID, const char* roomSrvNodeID) override;
    void LoginReq(int32_t clientType, int32_t terminalType, const char* roomSrvNodeID, uint32_t roomID, uint32_t userID,
                  const char* userName, uint8_t userType, const char* token, int32_t verifyMode,
                  const ClientCapability& capability, int32_t lanCode) override;
    void AVMixParamReq() override;
    void SetAVMixParam(uint8_t enableDefault, const AudioMixParam& audio, const VideoMixParam& video) override;
    void SetOSDParam(const VideoOSDParam& osd) override;
    void StartQuickRollCall(uint32_t src, const UserIdList& dst, const GUID& rollCall, uint32_t duration) override;
    void StopQuickRollCall(uint32_t src, const UserIdList& dst, const GUID& rollCall) override;
    void AckQuickRollCall(uint32_t src, uint32_t dst, const GUID& rollCall) override;
    void ReqChairRight(uint8_t right, const char* chairPassword) override;
    void RoomEnableChat(uint8_t enable) override;
    void RoomEnableP2PChat(uint8_t enable) override;
    void RoomEnablePubChat(uint8_t enable) override;
    void RoomEnableSendFile(uint8_t enable) override;
    void RoomEnableSaveWB(uint8_t enable) override;
    void RoomReservePresenterVideo(uint8_t enable) override;
    void RoomEnableVoiceMotivation(uint8_t enable) override;
    void UserEnableChat(uint32_t userID, uint8_t enable) override;
    void VideoPollPreNotify(uint32_t src, uint32_t userID, uint8_t mediaID, uint32_t remainTime) override;
    void StartVote(uint32_t src, const UserIdList& dst, const CVoteInfo& vote) override;
    void StopVote(uint32_t src, uint32_t voteID) override;
    void CloseVote(uint32_t src, uint32_t voteID) override;
    void BrdVoteResult(uint32_t src, const UserIdList& dst, const CVoteInfo& vote) override;
    void VoteResult(uint32_t src, uint32_t dst, uint32_t voteID, uint8_t giveUp,
                    const VoteSelectionMap& selections) override;
    void CreateGroupRoom(const std::list<GroupRoomInfo>& rooms) override;
    void EnterGroupRoomReq(uint32_t roomID, const std::map<uint32_t, GroupRoomUser>& users) override;
    void EnterMainRoomReq(const UserIdList& users) override;
    void UserGroupState(uint32_t userID, uint8_t state) override;
    void CloseGroupRoom(const UserIdList& rooms, uint16_t sessionID) override;
    void ClientWaterMark(uint32_t src) override;
    void ClientWaterMarkRet(uint32_t src, uint32_t dst) override;
    void WaterMarkStat(uint8_t state, uint32_t timer) override;
    void CallInvitation(const CallUserList& callees, int32_t callType) override;
    void CallInvitationByList(const std::list<std::string>& numbers, int32_t callType) override;
    void Hangup(uint32_t callerUserID, uint32_t roomID, int32_t callType) override;

    // Participant and media pushes of the room.
    void OnDeptList(const DeptNodeList& depts, bool end) override;
    void OnUserEnter(const std::vector<RoomUserInfo>& users) override;
    void OnUserLeave(uint32_t userID) override;
    void OnUserKicked(uint32_t kickerID, uint32_t kickedID) override;
    void OnCloseRoom(uint32_t reason) override;
    void OnUserAVInfoState(uint32_t userID, uint8_t hasAudio, int8_t hasVideo, uint8_t hasDefDev,
                           const AudioChannel& audio, uint32_t defVideoDevID,
                           const CVideoChannelManager::ChannelMap& videos) override;
    void OnUserAudioState(uint32_t userID, uint8_t channelID, uint8_t state) override;
    void OnUserDataState(uint32_t userID, uint8_t state) override;
    void OnUserVideoState(uint32_t userID, const CVideoChannelManager::ChannelMap& videos) override;
    void OnUserVNCState(uint32_t userID, uint8_t state) override;
    void OnUserVNCAudioState(uint32_t userID, uint8_t audioID) override;
    void OnUserMediaShare(uint32_t userID, uint8_t audioShareID, uint8_t videoShareID, uint8_t state) override;
    void OnUserAudioOutMute(uint32_t userID, uint8_t mute) override;
    // Handled in arrival order: a push raised while one is processed waits for it to finish.
    void OnUserPrivateTalkState(uint32_t operatorID, uint32_t userID, uint32_t partnerID, uint8_t state) override;
    void OnUserUpdateInfo(const RoomUserInfo& user) override;
    void OnWBMarkState(uint32_t userID, uint8_t state) override;
    void OnUserRight(uint32_t userID, uint8_t right) override;
    void OnUserEnableChat(uint32_t userID, int8_t enable) override;
    void OnUserGroupState(uint32_t userID, uint8_t state) override;

    // Remote changes of the local devices, remote camera control and desktop-share control:
    // only from a participant allowed to make them.
    void OnSetAudioParam(uint32_t src, uint32_t dst, const AudioParam& param) override;
    void OnSetVideoParam(uint32_t src, uint32_t dst, int8_t enableQos, const VideoParam& param) override;
    void OnSetCameraParam(uint32_t src, uint32_t dst, const RemoteCameraParam& camera) override;
    void OnControlCamera(uint32_t src, uint32_t dst, uint8_t command, uint8_t cameraID) override;
    void OnVNCControlState(uint32_t src, uint32_t dst, uint8_t state) override;

    // Room switches (stored in the current room record), group rooms, OSD and session events.
    void OnSetRoomMode(uint8_t mode) override;
    void OnSetRoomLock(uint8_t lock) override;
    void OnSetRoomRecord(uint8_t enable) override;
    void OnRoomEnableChatMsgCheck(int8_t enable) override;
    void OnRoomEnableChat(int8_t enable) override;
    void OnRoomEnableP2PChat(int8_t enable) override;
    void OnRoomEnablePubChat(int8_t enable) override;
    void OnRoomEnableSendFile(int8_t enable) override;
    void OnRoomEnableSaveWB(int8_t enable) override;
    void OnRoomReservePresenterVideo(int8_t enable) override;
    void OnRoomEnableVoiceMotivation(int8_t enable) override;
    void OnH323VideoMode(int32_t mode) override;
    void OnGroupRoomList(const std::list<GroupRoomInfo>& rooms) override;
    void OnEnterGroupRoomRep(uint32_t src, const GroupRoomInfo& room, uint8_t right) override;
    void OnCloseGroupRoom(const std::list<uint32_t>& rooms) override;
    void OnUserEnterMainRoomRep(uint32_t src) override;
    void OnOSDParam(const VideoOSDParam& osd) override;
    void OnSessionReconnecting(uint16_t sessionID) override;
    void OnSessionReconnected(uint16_t sessionID) override;
    void OnSessionClosed(uint16_t sessionID) override;
    void OnModuleNotify(uint32_t value) override;

    // Handed on to the window unchanged.
    void OnSilentNotify() override;
    void OnMeetingChar(const std::string& caption, int32_t rollTime, int32_t fontColor, int32_t fontSize) override;
    void OnCmd6650() override;
    void OnChatMsgCheckResult(uint32_t serial, uint32_t checkUserID, int8_t result) override;
    void OnWndState(const RoomWndState& state, int8_t validFullMode, uint8_t newProtocol) override;
    void OnChatMsg(const ChatMsgInfo& msg) override;
    void OnAudioParamRep(uint32_t src, uint32_t dst, const RemoteAudioParam& param) override;
    void OnVideoParamRep(uint32_t src, uint32_t dst, const RemoteVideoParam& param) override;
    void OnCameraParamRep(uint32_t src, uint32_t dst, const std::list<RemoteCameraParam>& cameras) override;
    void OnKnockUserNotify(uint32_t userID, const char* displayName, const char* nickName, int8_t online) override;
    void OnSendFileInfo(uint32_t src, const GUID& fileGuid, const char* name, uint32_t size, uint32_t checkCode,
                        uint16_t srvAppID, const char* srvAddrLink) override;
    void OnTransDataReceiveInfo(uint32_t src, uint32_t dst, const GUID& fileGuid, uint8_t recvState) override;
    void OnDefaultAVParam(const AudioMixParam& audio, const VideoMixParam& video) override;
    void OnSysMsg(int32_t type, const char* msg) override;
    void OnStartQuickRollCall(uint32_t src, const GUID& rollCall, uint32_t duration) override;
    void OnStopQuickRollCall(uint32_t src, const GUID& rollCall) override;
    void OnAckQuickRollCall(uint32_t src, uint32_t dst, const GUID& rollCall) override;
    void OnReqChairRightRet(uint8_t chairRight, int32_t result) override;
    void OnVideoPollPreNotify(uint32_t src, uint32_t userID, uint8_t mediaID, uint32_t remainTime) override;
    void OnStartVote(uint32_t src, const CVoteInfo& vote) override;
    void OnStopVote(uint32_t src, uint32_t voteID) override;
    void OnCloseVote(uint32_t src, uint32_t voteID) override;
    void OnBrdVoteResult(uint32_t src, const CVoteInfo& vote) override;
    void OnVoteResult(uint32_t src, uint32_t voteID, uint8_t giveUp, const VoteSelectionMap& selections) override;

    // Call-out events (no reader raises them yet).
    void OnCallInvitationRep(int32_t result, const CallUserList& callees) override;
    void OnCallUserStateNotify(bool flag, const CallUserInfo& callee) override;
    void OnCalleeStateNotify(int32_t type, const char* number) override;
    void OnCallUserListNotify(bool flag, const CallUserList& callees) override;
    void OnCallReserved4(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) override;
    void OnCallReserved5(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) override;
    void OnCallReserved6(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) override;
    // The callee state an invitation's result code stands for.
    static uint32_t CallStateOfResult(int32_t result);

    // Requests for the local devices' parameters, answered at once.
    void OnAudioParamReq(uint32_t src, uint32_t dst) override;
    void OnVideoParamReq(uint32_t src, uint32_t dst) override;
    void OnCameraParamReq(uint32_t src, uint32_t dst) override;

    void SetNotify(IConfMainNotify* notify) { m_pNotify = notify; }
    IConfMainNotify* GetNotify() const { return m_pNotify; }
    // The state's session record (not owned).
    void SetRecord(SessionEventProcessor* record) { m_pSessionProcessor = record; }
    bool HasModuleReceiver() const { return m_pCommonMsgHandler != nullptr; }
    // Test seam: the room-address probe's pauses run on this timer (null: the framework's). It
    // must outlive the action.
    void SetProbeTimerForTesting(IRoomProbeTimer* timer) { m_probeTimerForTesting = timer; }
    bool IsProbingRoomAddress() const;

private:
    IConfMsgWriter& Writer();
    void ReplayRoomSwitches();
    bool MixMode();
    uint32_t LocalUserID();
    // What a relay's sender must hold in the participant list for the local user to act on it.
    enum class RelayRight
    {
        Online,       // any participant in the room
        Leader,       // the chair or the main speaker
        DesktopShare, // a participant sharing its desktop, or any one while the local user shares
    };
    // True when the relay is addressed to the local user by an online participant holding the
    // right; otherwise logs why it is dropped. The room server stamps every relay with the id of
    // the participant that sent it, so `src` names the sender, not whom the sender claims to be.
    bool RelaySenderMay(uint32_t src, uint32_t dst, RelayRight right, const char* what);
    template <typename Value>
    void StoreRoomSwitch(uint8_t RoomInfo::*field, Value value, void (IConfMainNotify::*notify)(Value));
    template <typename... Params, typename... Args>
    void Tell(void (IConfMainNotify::*notify)(Params...), Args&&... args)
    {
        if (m_pNotify)
            (m_pNotify->*notify)(std::forward<Args>(args)...);
    }
    void ProcessPrivateTalk(const PrivateTalkEntry& entry);
    // The room session, or the main room's parked one while in a group room; false (logged) for
    // any other session that the state's record hears.
    bool IsRoomSession(uint16_t sessionID, const char* event) const;
    // While the room session reconnects, the login site is asked where the room is; a room that
    // moved (a restarted site) ends the session as if it had closed, and the window enters the
    // room again at its new address.
    void StartAddressProbe();
    void StopAddressProbe();
    void OnRoomMoved();
    // Applies a change to a known participant's record; false for an unknown one.
    template <typename Apply>
    bool UpdateKnownUser(uint32_t userID, Apply apply);

    CConfDataContainer* m_container;
    std::list<PrivateTalkEntry> m_lstPrivateTalk;
    SessionEventProcessor* m_pSessionProcessor = nullptr;
    std::unique_ptr<CommonMsgHandler> m_pCommonMsgHandler;
    IConfMainNotify* m_pNotify = nullptr;
    // The room answers the ready of the entry with the participants already in it: the first
    // list of arrivals after the ready is theirs.
    bool m_presentListAwaited = false;
    IRoomProbeTimer* m_probeTimerForTesting = nullptr;
    std::unique_ptr<IRoomProbeTimer> m_probeTimer;
    std::unique_ptr<RoomAddressProbe> m_addressProbe;
};
