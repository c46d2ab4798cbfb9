// The writer of every conference request to the entrance, front and room servers, including
// the user-to-user relay (command 6700). Requests report no send failure to the caller; a
// request that the session cannot take now waits in the writer's send backlog.
#pragma once

#include "meetingcore/records/CallUserInfo.h"
#include "meetingcore/records/ChatMsgInfo.h"
#include "meetingcore/config/ClientConfig.h"
#include "meetingcore/config/DeviceParams.h"
#include "meetingcore/config/LoginParams.h"
#include "meetingcore/config/MediaParams.h"
#include "meetingcore/config/RemoteDeviceParams.h"
#include "meetingcore/records/RoomInfo.h"
#include "meetingcore/records/RoomUserInfo.h"
#include "meetingcore/records/RoomWndState.h"
#include "meetingcore/records/VideoChannel.h"
#include "meetingcore/records/VoteInfo.h"
#include "wbase/WTypes.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>

using UserIdList = std::list<uint32_t>;
// A voter's selections: item index -> chosen option indexes.
using VoteSelectionMap = std::map<int32_t, std::list<int32_t>>;

// The sending side of the protocol. Everything but the destructor is pure virtual, so an
// implementation must define each operation, and adding one here breaks the build of those that
// don't. IConfMsgReadCallback works the other way: its operations have empty bodies and may be
// left out.
class IConfMsgWriter
{
public:
    // Entrance and front server.
    virtual void WriteEntranceConfigReq(const ClientConfig& config) = 0;
    virtual void WriteFrontUserLoginReq(const ClientConfig& config, const LoginParam& login) = 0;
    virtual void WriteFrontUserLogoutReq() = 0;
    virtual void WriteFrontRoomListReq(uint8_t getAll) = 0;
    // The node id comes before the room id, as in WriteFrontRoomLoginOutReq, so the two calls can
    // be given the same pair.
    virtual void WriteFrontRoomLoginReq(const char* roomNodeID, uint32_t roomID, uint16_t roomAppID,
                                        const char* preferServer) = 0;
    virtual void WriteFrontRoomLoginOutReq(const char* roomNodeID, uint32_t roomID) = 0;

    // Room server: login and files.
    virtual void WriteLoginReq(int32_t clientType, int32_t terminalType, const char* roomSrvNodeID, uint32_t roomID,
                               uint32_t userID, const char* userName, uint8_t userType, const char* token,
                               int32_t verifyMode, const char* roomPassword, const ClientCapability& capability,
                               int32_t lanCode) = 0;
    // The user comes before the room here, while WriteLoginReq takes the room first. Both are
    // uint32_t, so the compiler won't notice a swap.
    virtual void WriteLogoutReq(uint32_t userID, uint32_t roomID, const char* roomSrvNodeID) = 0;
    virtual void WriteCmd6528() = 0;
    virtual void WriteInitComplete() = 0;
    virtual void WriteSendFileInfo(const UserIdList& dstUsers, const GUID& fileGuid, const char* name, uint32_t size,
                                   uint32_t checkCode, uint16_t srvAppID, const char* srvAddrLink) = 0;
    // Src and dst are the two ends of this relay, not the ends of the file transfer being
    // reported. The reader passes them on in the same order to OnTransDataReceiveInfo.
    virtual void WriteTransDataReceiveInfo(uint32_t src, uint32_t dst, const GUID& fileGuid, uint8_t recvState) = 0;
    virtual void WriteMeetingChar(uint32_t duration, const char* content, int32_t rollTime, int32_t fontColor,
                                  int32_t fontSize) = 0;
    virtual void WriteCmd6550() = 0;
    virtual void WriteSilent() = 0;
    // Any value other than 0 reaches the receiver as true, since the reader reduces Allow to a
    // bool.
    virtual void WriteAllowKnockNotify(uint32_t userID, uint8_t allow) = 0;

    // User-to-user relays of devices and desktop control.
    virtual void WriteVNCControlState(uint32_t src, uint32_t dst, uint8_t state) = 0;
    // Command and camera are both bytes and easy to swap. The reader needs the command but takes a
    // missing camera id as 0.
    virtual void WriteControlCamera(uint32_t src, uint32_t dst, uint8_t command, uint8_t cameraID) = 0;
    virtual void WriteAudioParamReq(uint32_t src, uint32_t dst) = 0;
    virtual void WriteAudioParamRep(uint32_t src, uint32_t dst, const RemoteAudioParam& param) = 0;
    virtual void WriteSetAudioParam(uint32_t src, uint32_t dst, const AudioParam& param) = 0;
    virtual void WriteVideoParamReq(uint32_t src, uint32_t dst) = 0;
    // On the receiving side a device whose CapDevice is missing is left out of the list, and -1 in
    // the overall limits means that the value was not sent.
    virtual void WriteVideoParamRep(uint32_t src, uint32_t dst, const RemoteVideoParam& param) = 0;
    // The QoS switch comes last here, but before the parameters in the matching OnSetVideoParam.
    virtual void WriteSetVideoParam(uint32_t src, uint32_t dst, const VideoParam& param, uint8_t enableQos) = 0;
    virtual void WriteSetVVDev(uint32_t src, uint32_t dst, int32_t vvDev) = 0;
    virtual void WriteCameraParamReq(uint32_t src, uint32_t dst) = 0;
    // An empty list is a valid answer: the reader still calls OnCameraParamRep, with no cameras.
    virtual void WriteCameraParamRep(uint32_t src, uint32_t dst, const std::list<RemoteCameraParam>& cameras) = 0;
    virtual void WriteSetCameraParam(uint32_t src, uint32_t dst, const RemoteCameraParam& camera) = 0;

    // Rights, layout, chat and room settings.
    virtual void WriteUserRightOperation(uint8_t operation, uint8_t rightType) = 0;
    virtual void WriteWndState(const RoomWndState& state, uint8_t validFullMode) = 0;
    virtual void WriteChatMsg(const ChatMsgInfo& msg) = 0;
    virtual void WriteChatMsgCheckResult(const ChatMsgInfo& msg, uint8_t result) = 0;
    virtual void WriteRoomLock(uint8_t lock) = 0;
    virtual void WriteRoomMode(uint8_t mode) = 0;
    virtual void WriteRoomRecord(uint8_t enable) = 0;

    // Participant states and channels.
    virtual void WriteUserDataState(uint32_t userID, uint8_t state) = 0;
    // Takes the state and the audio id together, though the receiver gets them through two
    // callbacks, OnUserVNCState and OnUserVNCAudioState.
    virtual void WriteUserVNCState(uint32_t userID, uint8_t state, uint8_t audioID) = 0;
    // The reader reports a share only when both ids are present, so a change to one of them must
    // go out with the current value of the other.
    virtual void WriteUserMediaShareState(uint32_t userID, uint8_t audioShareID, uint8_t videoShareID,
                                          uint8_t state) = 0;
    virtual void WriteUserAudioOutMute(uint32_t userID, uint8_t mute) = 0;
    // Names the user and the partner but not an operator. The reader needs OptUserID as a third id
    // before it reports the change.
    virtual void WriteUserPrivateTalkState(uint32_t userID, uint32_t dstUserID, uint8_t state) = 0;
    // Channel and state are both bytes in this order, here and in WriteUserAudioState; swapping
    // them compiles without a warning.
    virtual void WriteUserVideoState(uint32_t userID, uint8_t channelID, uint8_t state) = 0;
    virtual void WriteUserAudioState(uint32_t userID, uint8_t channelID, uint8_t state) = 0;
    // The reader rejects the complete update if one of its channels has no Name, so a single
    // incomplete video also loses the audio and the default device.
    virtual void WriteUserAvInfo(uint32_t userID, const AudioChannel& audio, int32_t defVideoDevID,
                                 const VideoChannelMap& videos) = 0;
    virtual void WriteUserVideoInfo(uint32_t userID, const VideoChannel& video) = 0;
    virtual void WriteUserAudioInfo(uint32_t userID, const AudioChannel& audio) = 0;
    // Differs from WriteUserVideoInfo by the default device. The receiver is told by a flag
    // whether that id was sent, so use this one only when the default is meant to be announced.
    virtual void WriteUserVideoInfoWithDefDev(uint32_t userID, const VideoChannel& video, int32_t defVideoDevID) = 0;
    // Takes a full record, but the reader of the Info element picks up only the user id, sex,
    // display name, phone, mobile and e-mail. Changes to other fields don't arrive this way.
    virtual void WriteUserUpdateInfo(const RoomUserInfo& user) = 0;
    virtual void WriteUserWBMarkState(uint32_t userID, uint8_t state) = 0;
    // The first argument has no effect, as its name says; the user to be removed is the second.
    virtual void WriteKickUser(uint32_t unused, uint32_t userID) = 0;
    virtual void WriteReqOfflines() = 0;
    virtual void WriteAVMixParamReq() = 0;
    virtual void WriteSetAVMixParam(uint8_t enableDefault, const AudioMixParam& audio, const VideoMixParam& video) = 0;
    virtual void WriteSetOSDParam(const VideoOSDParam& osd) = 0;
    virtual void WriteCloseRoom(int32_t reason, const char* description) = 0;

    // Roll calls.
    virtual void WriteStartQuickRollCall(uint32_t src, const UserIdList& dst, const GUID& rollCall,
                                         uint32_t duration) = 0;
    virtual void WriteStopQuickRollCall(uint32_t src, const UserIdList& dst, const GUID& rollCall) = 0;
    virtual void WriteAckQuickRollCall(uint32_t src, uint32_t dst, const GUID& rollCall) = 0;

    virtual void WriteReqChairRight(uint8_t right, const char* chairPassword) = 0;
    virtual void WriteRoomEnableChatMsgCheck(uint8_t enable) = 0;
    virtual void WriteRoomEnableChat(uint8_t enable) = 0;
    virtual void WriteRoomEnableP2PChat(uint8_t enable) = 0;
    virtual void WriteRoomEnablePubChat(uint8_t enable) = 0;
    virtual void WriteRoomEnableSendFile(uint8_t enable) = 0;
    virtual void WriteRoomEnableSaveWB(uint8_t enable) = 0;
    virtual void WriteRoomReservePresenterVideo(uint8_t enable) = 0;
    virtual void WriteRoomEnableVoiceMotivation(uint8_t enable) = 0;
    virtual void WriteUserEnableChat(uint32_t userID, uint8_t enable) = 0;
    // The reader ignores the notice if the user or the remaining time is 0; media id 0 is
    // accepted.
    virtual void WriteVideoPollPreNotify(uint32_t src, uint32_t userID, uint8_t mediaID, uint32_t remainTime) = 0;

    // Votes.
    virtual void WriteStartVote(uint32_t src, const UserIdList& dst, const CVoteInfo& vote) = 0;
    // Stopping and closing take only the vote id and no list of users, unlike the start and the
    // published result.
    virtual void WriteStopVote(uint32_t src, uint32_t voteID) = 0;
    virtual void WriteCloseVote(uint32_t src, uint32_t voteID) = 0;
    // Takes the same record as WriteStartVote, but on this path the reader also picks up the
    // totals and the count of each option, so they must be filled in first.
    virtual void WriteBrdVoteResult(uint32_t src, const UserIdList& dst, const CVoteInfo& vote) = 0;
    // Goes to one user, unlike the published result. With a non-zero giveUp the reader ignores the
    // selections, and an item with an empty list of options is dropped there too.
    virtual void WriteVoteResult(uint32_t src, uint32_t dst, uint32_t voteID, uint8_t giveUp,
                                 const VoteSelectionMap& selections) = 0;

    // Group rooms.
    virtual void WriteCreateGroupRoom(const std::list<GroupRoomInfo>& rooms) = 0;
    // Keyed by user id here, while the way back to the main room below takes a plain list of ids.
    virtual void WriteEnterGroupRoomReq(uint32_t roomID, const std::map<uint32_t, GroupRoomUser>& users) = 0;
    virtual void WriteEnterMainRoomReq(const UserIdList& users) = 0;
    virtual void WriteUserGroupState(uint32_t userID, uint8_t state) = 0;
    // Goes out on the given session, not the current one.
    virtual void WriteCloseGroupRoom(const UserIdList& rooms, uint16_t sessionID) = 0;

    // Watermark and call-out.
    virtual void WriteClientWaterMark(uint32_t src) = 0;
    // The answer to a single user, hence the dst that the request above lacks. ParseTransData has
    // no callback for watermark messages.
    virtual void WriteClientWaterMarkRet(uint32_t src, uint32_t dst) = 0;
    virtual void WriteWaterMarkStat(uint8_t state, uint32_t timer) = 0;
    // Nothing is sent for an empty list.
    virtual void WriteCallInvitation(const CallUserList& callees, int32_t callType) = 0;
    // Takes bare numbers where WriteCallInvitation takes full callee records; the call type has
    // the same place in both.
    virtual void WriteCallInvitationByList(const std::list<std::string>& numbers, int32_t callType) = 0;
    virtual void WriteHangup(uint32_t callerUserID, uint32_t roomID, int32_t callType) = 0;
    virtual void WriteH323VideoMode(int32_t mode) = 0;

    // The session of every later request.
    virtual void SetSessionID(uint16_t sessionID) = 0;
    // Sends nothing; answers 0.
    virtual int32_t WriteReserved() = 0;

    // Virtual, so that an implementation may be deleted through a pointer to this interface.
    virtual ~IConfMsgWriter() = default;
};
