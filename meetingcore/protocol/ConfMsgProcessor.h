// The client's one writer of conference requests. Each request is built as one "cmd"
// element, logged (secrets masked) and sent through the writer's own codec on the session set
// last with SetSessionID. Requests that the session cannot take now wait, in order, in the
// writer's send backlog; the owner passes the session's send-ready and closed events on.
// Main thread; the codec's lock serialises concurrent senders.
#pragma once

#include "confproto/ConfMsgCodec.h"
#include "confproto/ConfSendBacklog.h"
#include "meetingcore/protocol/IConfMsgWriter.h"
#include "meetingcore/LoginStageTimer.h"
#include "meetingcore/records/VideoChannelManager.h"

#include <tinyxml2.h>

// One object serves both interfaces, so all its requests share one codec, one backlog and one
// current session ID. Init must succeed first, then SetSessionID names the session, and the write
// methods follow. Each write builds a command on the stack and hands it to the codec before it
// returns.
class CConfMsgProcessor final : public IConfMsgWriter, public IVideoStateWriter
{
public:
    // The login stage timer belongs to the data container; the writer begins stages 5, 6, 7,
    // 10 and 11 on it. Null: no timing.
    explicit CConfMsgProcessor(LoginStageTimer* stageTimer = nullptr);
    ~CConfMsgProcessor() override;

    // Binds the codec to the session layer (buffers, compression on). False for null.
    bool Init(ISessionManager2* sessionManager);
    // Frees the codec's buffers; later requests are not sent.
    void Release();
    // The timer is borrowed and must outlive its use here. Null turns timing off from the next
    // stage on, while the requests themselves are sent as before.
    void SetLoginStageTimer(LoginStageTimer* stageTimer) { m_pStageTimer = stageTimer; }
    // The backlog's byte limit (ConfSendBacklog::LimitFromConfig gives the setting).
    void SetBacklogLimit(size_t bytes) { m_backlog.SetLimit(bytes); }
    // The session's send-ready event (0x1007): what waits goes out in order.
    void OnSendReady(uint16_t sessionID);
    // The session closed: what waits for it is dropped.
    void OnSessionClosed(uint16_t sessionID) { m_backlog.Drop(sessionID); }
    // The ID last given to SetSessionID, or 0 when none was set. It says nothing about whether
    // that session is still open.
    uint16_t GetSessionID() const { return m_wSessionID; }
    // A read-only view of the live backlog, valid as long as the writer exists; its content
    // changes with sends and session events.
    const ConfSendBacklog& GetBacklog() const { return m_backlog; }

    void WriteEntranceConfigReq(const ClientConfig& config) override;
    // The command also names the login server, looked up through the current session, so the
    // session ID must be set before this call for the address to be included.
    void WriteFrontUserLoginReq(const ClientConfig& config, const LoginParam& login) override;
    void WriteFrontUserLogoutReq() override;
    void WriteFrontRoomListReq(uint8_t getAll) override;
    // roomID and roomAppID differ in width, yet a swapped pair still compiles through implicit
    // conversion.
    void WriteFrontRoomLoginReq(const char* roomNodeID, uint32_t roomID, uint16_t roomAppID,
                                const char* preferServer) override;
    void WriteFrontRoomLoginOutReq(const char* roomNodeID, uint32_t roomID) override;
    // Many neighbouring arguments share a type, such as clientType and terminalType or roomID and
    // userID. A swapped pair compiles without an error, so check the order at each call.
    void WriteLoginReq(int32_t clientType, int32_t terminalType, const char* roomSrvNodeID, uint32_t roomID,
                       uint32_t userID, const char* userName, uint8_t userType, const char* token, int32_t verifyMode,
                       const char* roomPassword, const ClientCapability& capability, int32_t lanCode) override;
    void WriteLogoutReq(uint32_t userID, uint32_t roomID, const char* roomSrvNodeID) override;
    void WriteCmd6528() override;
    void WriteInitComplete() override;
    // name and srvAddrLink may be null and are then sent as empty strings. The GUID is passed by
    // reference and cannot be null.
    void WriteSendFileInfo(const UserIdList& dstUsers, const GUID& fileGuid, const char* name, uint32_t size,
                           uint32_t checkCode, uint16_t srvAppID, const char* srvAddrLink) override;
    void WriteTransDataReceiveInfo(uint32_t src, uint32_t dst, const GUID& fileGuid, uint8_t recvState) override;
    void WriteMeetingChar(uint32_t duration, const char* content, int32_t rollTime, int32_t fontColor,
                          int32_t fontSize) override;
    void WriteCmd6550() override;
    void WriteSilent() override;
    void WriteAllowKnockNotify(uint32_t userID, uint8_t allow) override;

    void WriteVNCControlState(uint32_t src, uint32_t dst, uint8_t state) override;
    void WriteControlCamera(uint32_t src, uint32_t dst, uint8_t command, uint8_t cameraID) override;
    void WriteAudioParamReq(uint32_t src, uint32_t dst) override;
    void WriteAudioParamRep(uint32_t src, uint32_t dst, const RemoteAudioParam& param) override;
    void WriteSetAudioParam(uint32_t src, uint32_t dst, const AudioParam& param) override;
    void WriteVideoParamReq(uint32_t src, uint32_t dst) override;
    void WriteVideoParamRep(uint32_t src, uint32_t dst, const RemoteVideoParam& param) override;
    void WriteSetVideoParam(uint32_t src, uint32_t dst, const VideoParam& param, uint8_t enableQos) override;
    void WriteSetVVDev(uint32_t src, uint32_t dst, int32_t vvDev) override;
    void WriteCameraParamReq(uint32_t src, uint32_t dst) override;
    void WriteCameraParamRep(uint32_t src, uint32_t dst, const std::list<RemoteCameraParam>& cameras) override;
    void WriteSetCameraParam(uint32_t src, uint32_t dst, const RemoteCameraParam& camera) override;

    // The user whose right changes is not an argument, so it cannot be chosen by the caller.
    void WriteUserRightOperation(uint8_t operation, uint8_t rightType) override;
    void WriteWndState(const RoomWndState& state, uint8_t validFullMode) override;
    void WriteChatMsg(const ChatMsgInfo& msg) override;
    void WriteChatMsgCheckResult(const ChatMsgInfo& msg, uint8_t result) override;
    // Lock, mode and record each travel as a command of their own; setting all three sends three
    // commands, in the order of the calls.
    void WriteRoomLock(uint8_t lock) override;
    void WriteRoomMode(uint8_t mode) override;
    void WriteRoomRecord(uint8_t enable) override;

    // Like the mute, mark, chat and group states, this sends one value per command. The VNC, media
    // share and private talk states combine several.
    void WriteUserDataState(uint32_t userID, uint8_t state) override;
    void WriteUserVNCState(uint32_t userID, uint8_t state, uint8_t audioID) override;
    void WriteUserMediaShareState(uint32_t userID, uint8_t audioShareID, uint8_t videoShareID,
                                  uint8_t state) override;
    void WriteUserAudioOutMute(uint32_t userID, uint8_t mute) override;
    void WriteUserPrivateTalkState(uint32_t userID, uint32_t dstUserID, uint8_t state) override;
    void WriteUserVideoState(uint32_t userID, uint8_t channelID, uint8_t state) override;
    void WriteUserAudioState(uint32_t userID, uint8_t channelID, uint8_t state) override;
    void WriteUserAvInfo(uint32_t userID, const AudioChannel& audio, int32_t defVideoDevID,
                         const CVideoChannelManager::ChannelMap& videos) override;
    void WriteUserVideoInfo(uint32_t userID, const VideoChannel& video) override;
    void WriteUserAudioInfo(uint32_t userID, const AudioChannel& audio) override;
    void WriteUserVideoInfoWithDefDev(uint32_t userID, const VideoChannel& video, int32_t defVideoDevID) override;
    void WriteUserUpdateInfo(const RoomUserInfo& user) override;
    void WriteUserWBMarkState(uint32_t userID, uint8_t state) override;
    // The first argument exists only to fit the interface and has no effect on the command.
    void WriteKickUser(uint32_t unused, uint32_t userID) override;
    void WriteReqOfflines() override;
    void WriteAVMixParamReq() override;
    void WriteSetAVMixParam(uint8_t enableDefault, const AudioMixParam& audio, const VideoMixParam& video) override;
    void WriteSetOSDParam(const VideoOSDParam& osd) override;
    void WriteCloseRoom(int32_t reason, const char* description) override;

    void WriteStartQuickRollCall(uint32_t src, const UserIdList& dst, const GUID& rollCall, uint32_t duration) override;
    void WriteStopQuickRollCall(uint32_t src, const UserIdList& dst, const GUID& rollCall) override;
    void WriteAckQuickRollCall(uint32_t src, uint32_t dst, const GUID& rollCall) override;

    // A null password is sent as an empty element, so the receiver cannot tell it from an empty
    // password.
    void WriteReqChairRight(uint8_t right, const char* chairPassword) override;
    void WriteRoomEnableChatMsgCheck(uint8_t enable) override;
    void WriteRoomEnableChat(uint8_t enable) override;
    void WriteRoomEnableP2PChat(uint8_t enable) override;
    void WriteRoomEnablePubChat(uint8_t enable) override;
    void WriteRoomEnableSendFile(uint8_t enable) override;
    void WriteRoomEnableSaveWB(uint8_t enable) override;
    void WriteRoomReservePresenterVideo(uint8_t enable) override;
    void WriteRoomEnableVoiceMotivation(uint8_t enable) override;
    void WriteUserEnableChat(uint32_t userID, uint8_t enable) override;
    void WriteVideoPollPreNotify(uint32_t src, uint32_t userID, uint8_t mediaID, uint32_t remainTime) override;

    void WriteStartVote(uint32_t src, const UserIdList& dst, const CVoteInfo& vote) override;
    void WriteStopVote(uint32_t src, uint32_t voteID) override;
    void WriteCloseVote(uint32_t src, uint32_t voteID) override;
    void WriteBrdVoteResult(uint32_t src, const UserIdList& dst, const CVoteInfo& vote) override;
    void WriteVoteResult(uint32_t src, uint32_t dst, uint32_t voteID, uint8_t giveUp,
                         const VoteSelectionMap& selections) override;

    void WriteCreateGroupRoom(const std::list<GroupRoomInfo>& rooms) override;
    void WriteEnterGroupRoomReq(uint32_t roomID, const std::map<uint32_t, GroupRoomUser>& users) override;
    void WriteEnterMainRoomReq(const UserIdList& users) override;
    void WriteUserGroupState(uint32_t userID, uint8_t state) override;
    // The one request declared here with a session argument, so closing rooms can use another
    // session without touching the current ID.
    void WriteCloseGroupRoom(const UserIdList& rooms, uint16_t sessionID) override;

    void WriteClientWaterMark(uint32_t src) override;
    void WriteClientWaterMarkRet(uint32_t src, uint32_t dst) override;
    void WriteWaterMarkStat(uint8_t state, uint32_t timer) override;
    void WriteCallInvitation(const CallUserList& callees, int32_t callType) override;
    void WriteCallInvitationByList(const std::list<std::string>& numbers, int32_t callType) override;
    void WriteHangup(uint32_t callerUserID, uint32_t roomID, int32_t callType) override;
    // Sent as a room setting under command 6510, not as a call command like the hang-up above.
    void WriteH323VideoMode(int32_t mode) override;

    // Affects later requests and the lookup of the login server address. The send-ready and closed
    // events name their own session, so switching does not redirect them.
    void SetSessionID(uint16_t sessionID) override { m_wSessionID = sessionID; }
    // Sends nothing and reports 0 in every case; it only fills the interface's slot.
    int32_t WriteReserved() override { return 0; }

private:
    // One request under construction.
    struct Cmd
    {
        // explicit keeps a bare number from turning into a command by accident where a Cmd is
        // expected.
        explicit Cmd(uint16_t id, const char* ver = nullptr);
        // The document owns each element of the command and cannot be copied, which is why a Cmd
        // is handed on by reference.
        tinyxml2::XMLDocument doc;
        // Points into doc and is valid only as long as the Cmd lives.
        tinyxml2::XMLElement* root;
    };

    // Relay heads: SrcUserID, DstUserID (or DstUserList) and the "msg" element with its id.
    static tinyxml2::XMLElement* Relay(Cmd& cmd, uint32_t src, uint32_t dst, uint16_t msgID);
    // Differs from Relay only in the receivers: a DstUserList element in place of the single
    // DstUserID. The returned element belongs to the command's document.
    static tinyxml2::XMLElement* RelayToList(Cmd& cmd, uint32_t src, const UserIdList& dst, uint16_t msgID);
    // Logs the command masked under logName ("WriteLoginReq" …) when given, then sends.
    void Send(Cmd& cmd, const char* logName = nullptr);
    // The way out for Send as well, so logging and masking are done in one place for both.
    void SendOn(Cmd& cmd, uint16_t sessionID, const char* logName = nullptr);
    // Does nothing without a timer, so callers need no test of their own.
    void BeginStage(int stage);
    // "ip:port" of the current session's server; false when the session layer cannot tell.
    bool GetLoginServerAddr(std::string& addr);
    // name becomes the element name in the command, so a spelling change here changes the
    // protocol.
    void WriteRoomSetting(const char* name, int32_t value);
    // The user ID is written before the named value, and the same command number serves every
    // name.
    void WriteUserValue(uint32_t userID, const char* name, int32_t value);
    // Static, like the two helpers below: it has no access to the session or the codec, so the
    // caller still has to send the command.
    static void AddChatBody(tinyxml2::XMLElement* parent, const ChatMsgInfo& msg);
    static void AddVote(tinyxml2::XMLElement* msg, const CVoteInfo& vote, bool withCounts);
    static void AddChannel(tinyxml2::XMLElement* parent, const char* name, int32_t operation, uint8_t id,
                           const std::string& channelName);

    ConfMsgCodec m_codec{false};
    // Must outlive its attachment to the codec, which is why the destructor detaches it.
    ConfSendBacklog m_backlog;
    // Used by Send and by the address lookup; 0 until SetSessionID is called.
    uint16_t m_wSessionID = 0;
    // Not owned and possibly null; BeginStage tests it before each use.
    LoginStageTimer* m_pStageTimer;
};
