// The receiver of parsed conference commands: one operation per reply or push of the entrance,
// front and room servers, and of the user-to-user relay. Records and lists are passed by
// reference and live only for the call. Every operation does nothing unless overridden, so an
// implementation overrides what it serves. Called on the main thread.
#pragma once

#include "meetingcore/records/CallUserInfo.h"
#include "meetingcore/records/ChatMsgInfo.h"
#include "meetingcore/config/DeviceParams.h"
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
#include <vector>

using VoteSelectionMap = std::map<int32_t, std::list<int32_t>>;
using DeptNodeList = std::list<DeptNodeInfo>;

class IConfMsgReadCallback
{
public:
    // Front and entrance servers.
    virtual void OnFrontUserLoginRep(int32_t /*result*/, const FrontUserLoginInfo& /*login*/) {}
    virtual void OnFrontRoomListRep(int32_t /*result*/, const std::list<RoomInfo>& /*rooms*/, bool /*isTopNode*/) {}
    virtual void OnFrontRoomLoginRep(int32_t /*result*/, const RoomInfo& /*room*/) {}
    virtual void OnFrontRoomLogoutRep() {}
    virtual void OnFrontUserLogoutRep() {}
    // Null for a value the reply does not carry.
    virtual void OnEntranceConfigRep(const char* /*platformType*/, const char* /*configCenterAddr*/) {}

    virtual void OnSilentNotify() {}
    virtual void OnMeetingChar(const std::string& /*caption*/, int32_t /*rollTime*/, int32_t /*fontColor*/,
                               int32_t /*fontSize*/) {}
    virtual void OnCmd6650() {}
    virtual void OnLoginRep(int32_t /*result*/, const DeptNodeList& /*nodes*/, const DeptNodeList& /*depts*/,
                            const RoomInfo& /*room*/, const RoomConfig& /*config*/, const RoomUserInfo& /*localUser*/,
                            const VideoParam& /*roomVideo*/, const LoginServerInfo& /*servers*/) {}
    virtual void OnDeptList(const DeptNodeList& /*depts*/, bool /*end*/) {}
    virtual void OnCmd6617() {}

    // Participants.
    virtual void OnUserEnter(const std::vector<RoomUserInfo>& /*users*/) {}
    virtual void OnUserLeave(uint32_t /*userID*/) {}
    virtual void OnUserKicked(uint32_t /*kickerID*/, uint32_t /*kickedID*/) {}
    virtual void OnCloseRoom(uint32_t /*reason*/) {}
    virtual void OnUserAVInfoState(uint32_t /*userID*/, uint8_t /*hasAudio*/, int8_t /*hasVideo*/,
                                   uint8_t /*hasDefDev*/, const AudioChannel& /*audio*/, uint32_t /*defVideoDevID*/,
                                   const VideoChannelMap& /*videos*/) {}
    virtual void OnUserAudioState(uint32_t /*userID*/, uint8_t /*channelID*/, uint8_t /*state*/) {}
    virtual void OnUserDataState(uint32_t /*userID*/, uint8_t /*state*/) {}
    virtual void OnUserVideoState(uint32_t /*userID*/, const VideoChannelMap& /*videos*/) {}
    virtual void OnUserVNCState(uint32_t /*userID*/, uint8_t /*state*/) {}
    virtual void OnUserVNCAudioState(uint32_t /*userID*/, uint8_t /*audioID*/) {}
    virtual void OnUserMediaShare(uint32_t /*userID*/, uint8_t /*audioShareID*/, uint8_t /*videoShareID*/,
                                  uint8_t /*state*/) {}
    virtual void OnUserAudioOutMute(uint32_t /*userID*/, uint8_t /*mute*/) {}
    virtual void OnUserPrivateTalkState(uint32_t /*operatorID*/, uint32_t /*userID*/, uint32_t /*partnerID*/,
                                        uint8_t /*state*/) {}
    virtual void OnUserUpdateInfo(const RoomUserInfo& /*user*/) {}
    virtual void OnWBMarkState(uint32_t /*userID*/, uint8_t /*state*/) {}

    // Room settings, layout and chat.
    virtual void OnSetRoomMode(uint8_t /*mode*/) {}
    virtual void OnSetRoomLock(uint8_t /*lock*/) {}
    virtual void OnSetRoomRecord(uint8_t /*enable*/) {}
    virtual void OnChatMsgCheckResult(uint32_t /*serial*/, uint32_t /*checkUserID*/, int8_t /*result*/) {}
    virtual void OnWndState(const RoomWndState& /*state*/, int8_t /*validFullMode*/, uint8_t /*newProtocol*/) {}
    virtual void OnChatMsg(const ChatMsgInfo& /*msg*/) {}

    // User-to-user relays of devices and desktop control.
    virtual void OnVNCControlState(uint32_t /*src*/, uint32_t /*dst*/, uint8_t /*state*/) {}
    virtual void OnControlCamera(uint32_t /*src*/, uint32_t /*dst*/, uint8_t /*command*/, uint8_t /*cameraID*/) {}
    virtual void OnAudioParamReq(uint32_t /*src*/, uint32_t /*dst*/) {}
    virtual void OnAudioParamRep(uint32_t /*src*/, uint32_t /*dst*/, const RemoteAudioParam& /*param*/) {}
    virtual void OnSetAudioParam(uint32_t /*src*/, uint32_t /*dst*/, const AudioParam& /*param*/) {}
    virtual void OnVideoParamReq(uint32_t /*src*/, uint32_t /*dst*/) {}
    virtual void OnVideoParamRep(uint32_t /*src*/, uint32_t /*dst*/, const RemoteVideoParam& /*param*/) {}
    virtual void OnSetVideoParam(uint32_t /*src*/, uint32_t /*dst*/, int8_t /*enableQos*/, const VideoParam& /*param*/) {}
    virtual void OnSetVVDev(uint32_t /*src*/, uint32_t /*dst*/, int32_t /*vvDev*/) {}
    virtual void OnCameraParamReq(uint32_t /*src*/, uint32_t /*dst*/) {}
    virtual void OnCameraParamRep(uint32_t /*src*/, uint32_t /*dst*/, const std::list<RemoteCameraParam>& /*cameras*/) {}
    virtual void OnSetCameraParam(uint32_t /*src*/, uint32_t /*dst*/, const RemoteCameraParam& /*camera*/) {}

    virtual void OnKnockUserNotify(uint32_t /*userID*/, const char* /*displayName*/, const char* /*nickName*/,
                                   int8_t /*online*/) {}
    virtual void OnAllowKnockNotify(uint32_t /*userID*/, bool /*allow*/) {}
    virtual void OnSendFileInfo(uint32_t /*src*/, const GUID& /*fileGuid*/, const char* /*name*/, uint32_t /*size*/,
                                uint32_t /*checkCode*/, uint16_t /*srvAppID*/, const char* /*srvAddrLink*/) {}
    virtual void OnTransDataReceiveInfo(uint32_t /*src*/, uint32_t /*dst*/, const GUID& /*fileGuid*/,
                                        uint8_t /*recvState*/) {}
    virtual void OnDefaultAVParam(const AudioMixParam& /*audio*/, const VideoMixParam& /*video*/) {}
    virtual void OnOSDParam(const VideoOSDParam& /*osd*/) {}
    virtual void OnSysMsg(int32_t /*type*/, const char* /*msg*/) {}
    virtual void OnStartQuickRollCall(uint32_t /*src*/, const GUID& /*rollCall*/, uint32_t /*duration*/) {}
    virtual void OnStopQuickRollCall(uint32_t /*src*/, const GUID& /*rollCall*/) {}
    virtual void OnAckQuickRollCall(uint32_t /*src*/, uint32_t /*dst*/, const GUID& /*rollCall*/) {}
    virtual void OnUserRight(uint32_t /*userID*/, uint8_t /*right*/) {}
    virtual void OnReqChairRightRet(uint8_t /*chairRight*/, int32_t /*result*/) {}
    virtual void OnRoomEnableChatMsgCheck(int8_t /*enable*/) {}
    virtual void OnRoomEnableChat(int8_t /*enable*/) {}
    virtual void OnRoomEnableP2PChat(int8_t /*enable*/) {}
    virtual void OnRoomEnablePubChat(int8_t /*enable*/) {}
    virtual void OnRoomEnableSendFile(int8_t /*enable*/) {}
    virtual void OnRoomEnableSaveWB(int8_t /*enable*/) {}
    virtual void OnRoomReservePresenterVideo(int8_t /*enable*/) {}
    virtual void OnRoomEnableVoiceMotivation(int8_t /*enable*/) {}
    virtual void OnUserEnableChat(uint32_t /*userID*/, int8_t /*enable*/) {}
    virtual void OnVideoPollPreNotify(uint32_t /*src*/, uint32_t /*userID*/, uint8_t /*mediaID*/,
                                      uint32_t /*remainTime*/) {}

    // Votes.
    virtual void OnStartVote(uint32_t /*src*/, const CVoteInfo& /*vote*/) {}
    virtual void OnStopVote(uint32_t /*src*/, uint32_t /*voteID*/) {}
    virtual void OnCloseVote(uint32_t /*src*/, uint32_t /*voteID*/) {}
    virtual void OnBrdVoteResult(uint32_t /*src*/, const CVoteInfo& /*vote*/) {}
    virtual void OnVoteResult(uint32_t /*src*/, uint32_t /*voteID*/, uint8_t /*giveUp*/,
                              const VoteSelectionMap& /*selections*/) {}

    // Group rooms.
    virtual void OnGroupRoomList(const std::list<GroupRoomInfo>& /*rooms*/) {}
    virtual void OnUserGroupState(uint32_t /*userID*/, uint8_t /*state*/) {}
    virtual void OnEnterGroupRoomRep(uint32_t /*src*/, const GroupRoomInfo& /*room*/, uint8_t /*right*/) {}
    virtual void OnUserEnterMainRoomRep(uint32_t /*src*/) {}
    virtual void OnCloseGroupRoom(const std::list<uint32_t>& /*rooms*/) {}

    // Call-out: served by the in-meeting action; no reader calls them.
    virtual void OnCallReserved1() {}
    virtual void OnCallReserved2() {}
    virtual void OnCallReserved3() {}
    virtual void OnCallInvitationRep(int32_t /*result*/, const CallUserList& /*callees*/) {}
    virtual void OnCallUserStateNotify(bool /*flag*/, const CallUserInfo& /*callee*/) {}
    virtual void OnCalleeStateNotify(int32_t /*type*/, const char* /*number*/) {}
    virtual void OnCallUserListNotify(bool /*flag*/, const CallUserList& /*callees*/) {}
    virtual void OnCallReserved4(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
    virtual void OnCallReserved5(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
    virtual void OnCallReserved6(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
    virtual void OnCallReserved7() {}

    virtual void OnH323VideoMode(int32_t /*mode*/) {}

    virtual ~IConfMsgReadCallback() = default;
};
