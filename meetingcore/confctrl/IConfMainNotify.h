// What the meeting window hears from the in-meeting action, and the four state notifications of
// the main-room and group-room states. Every call comes on the main thread; records and lists
// live only for the call. Every operation does nothing by default; the two questions about
// remote parameter changes answer "no" unless the window says otherwise.
#pragma once

#include "meetingcore/confctrl/container/IFileListListener.h"

#include "meetingcore/records/CallUserInfo.h"
#include "meetingcore/records/ChatMsgInfo.h"
#include "meetingcore/records/PrivateTalkEntry.h"
#include "meetingcore/config/DeviceParams.h"
#include "meetingcore/config/MediaParams.h"
#include "meetingcore/config/RemoteDeviceParams.h"
#include "meetingcore/records/RoomInfo.h"
#include "meetingcore/records/RoomUserInfo.h"
#include "meetingcore/records/RoomWndState.h"
#include "meetingcore/records/VoteInfo.h"
#include "meetingcore/confctrl/states/ConfStateCallbacks.h"

#include "confproto/WFileListItem.h"
#include "wbase/WTypes.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

class IConfMainNotify : public IActionNotify, public IFileListListener
{
public:
    // Participants.
    virtual void OnUserOnline(const RoomUserInfo& /*user*/) {}
    virtual void OnUserEnter(const RoomUserInfo& /*user*/) {}
    // A participant who was already in the room when the local user entered (the room's answer
    // to the entry's ready): no arrival to announce.
    virtual void OnUserPresent(const RoomUserInfo& user) { OnUserEnter(user); }
    virtual void OnUsersEnter(const std::vector<RoomUserInfo>& users)
    {
        for (const RoomUserInfo& user : users)
            OnUserEnter(user);
    }
    virtual void OnUserLeave(uint32_t /*userID*/) {}
    virtual void OnSyncOver(uint32_t /*value*/) {}
    virtual void OnUserAVInfoState(uint32_t /*userID*/) {}
    virtual void OnUserAudioState(uint32_t /*userID*/, uint8_t /*audioID*/, uint8_t /*state*/) {}
    virtual void OnUserDataState(uint32_t /*userID*/, uint8_t /*state*/) {}
    virtual void OnUserVideoState(uint32_t /*userID*/, uint8_t /*state*/, uint8_t /*channelID*/) {}
    virtual void OnUserVNCState(uint32_t /*userID*/, uint8_t /*state*/) {}
    virtual void OnUserVNCAudioState(uint32_t /*userID*/, uint8_t /*audioID*/) {}
    virtual void OnUserMediaShare(uint32_t /*userID*/, uint8_t /*audioShareID*/, uint8_t /*videoShareID*/,
                                  uint8_t /*state*/) {}
    virtual void OnUserAudioOutMute(uint32_t /*userID*/, uint8_t /*mute*/) {}
    virtual void OnUserPrivateTalkState(uint32_t /*operatorID*/, uint32_t /*userID*/, uint32_t /*partnerID*/,
                                        uint8_t /*newState*/, uint8_t /*oldState*/) {}
    virtual void OnProprcessUserPrivateTalkState(PrivateTalkEntry /*entry*/) {}
    virtual void OnUserUpdateInfo(const RoomUserInfo& /*user*/) {}
    virtual void OnUserWBMarkState(uint32_t /*userID*/, uint8_t /*state*/) {}

    // The room.
    virtual void OnSetRoomMode(uint8_t /*mode*/) {}
    virtual void OnSetRoomLock(uint8_t /*lock*/) {}
    virtual void OnSetRoomRecord(uint8_t /*enable*/) {}
    virtual void OnChatMsgCheckResult(uint32_t /*serial*/, uint32_t /*checkUserID*/, int8_t /*result*/) {}
    virtual void OnMeetingChar(const std::string& /*caption*/, int32_t /*rollTime*/, int32_t /*fontColor*/,
                               int32_t /*fontSize*/) {}
    virtual void OnCmd6650() {}
    virtual void OnWndState(const RoomWndState& /*state*/, int8_t /*validFullMode*/, uint8_t /*newProtocol*/) {}
    virtual void OnChatMsg(const ChatMsgInfo& /*msg*/) {}
    virtual void OnVNCControlState(uint32_t /*src*/, uint32_t /*dst*/, uint8_t /*state*/) {}

    // Parameters of the local devices asked for or set by others.
    virtual void OnAudioParamRep(uint32_t /*src*/, uint32_t /*dst*/, const RemoteAudioParam& /*param*/) {}
    virtual void OnVideoParamRep(uint32_t /*src*/, uint32_t /*dst*/, const RemoteVideoParam& /*param*/) {}
    // True applies the remote change.
    virtual bool OnSetAudioParamByRemote(const AudioParam& /*param*/) { return false; }
    virtual bool OnSetVideoParamByRemote(const VideoParam& /*param*/) { return false; }
    virtual void OnCameraParamRep(uint32_t /*src*/, uint32_t /*dst*/, const std::list<RemoteCameraParam>& /*cameras*/) {}

    virtual void OnKnockUserNotify(uint32_t /*userID*/, const char* /*displayName*/, const char* /*nickName*/,
                                   int8_t /*online*/) {}
    virtual void OnSendFileInfo(uint32_t /*src*/, const GUID& /*fileGuid*/, const char* /*name*/, uint32_t /*size*/,
                                uint32_t /*checkCode*/, uint16_t /*srvAppID*/, const char* /*srvAddrLink*/) {}
    virtual void OnTransDataReceiveInfo(uint32_t /*src*/, uint32_t /*dst*/, const GUID& /*fileGuid*/,
                                        uint8_t /*recvState*/) {}
    virtual void OnDefaultAVParam(const AudioMixParam& /*audio*/, const VideoMixParam& /*video*/) {}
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
    virtual void OnVideoPollPreNotify(uint32_t /*src*/, uint32_t /*userID*/, uint8_t /*channelID*/,
                                      uint32_t /*remainTime*/) {}
    virtual void OnOSDParam(const VideoOSDParam& /*osd*/) {}
    virtual void OnSilentNotify() {}
    virtual void OnUserKicked(uint32_t /*kickerID*/) {}
    virtual void OnCloseRoom(uint32_t /*reason*/) {}

    // Votes.
    virtual void OnStartVote(uint32_t /*src*/, const CVoteInfo& /*vote*/) {}
    virtual void OnStopVote(uint32_t /*src*/, uint32_t /*voteID*/) {}
    virtual void OnCloseVote(uint32_t /*src*/, uint32_t /*voteID*/) {}
    virtual void OnBrdVoteResult(uint32_t /*src*/, const CVoteInfo& /*vote*/) {}
    virtual void OnVoteResult(uint32_t /*src*/, uint32_t /*voteID*/, uint8_t /*giveUp*/,
                              const std::map<int32_t, std::list<int32_t>>& /*selections*/) {}

    // The room's shared files come through IFileListListener.

    // Group rooms.
    virtual void OnGroupRoomList(const std::list<GroupRoomInfo>& /*rooms*/) {}
    virtual void OnUserGroupStateMsg(uint32_t /*userID*/, uint8_t /*state*/) {}
    virtual void OnEnterGroupRoomRep(uint32_t /*src*/, const GroupRoomInfo& /*room*/, uint8_t /*right*/) {}
    virtual void OnUserEnterMainRoomRep(uint32_t /*src*/) {}
    virtual void OnCloseGroupRoom(const std::list<uint32_t>& /*rooms*/) {}

    // The room session.
    virtual void OnSessionReconnecting(uint16_t /*sessionID*/) {}
    virtual void OnSessionReconnected(uint16_t /*sessionID*/) {}
    virtual void OnSessionClosed(uint16_t /*sessionID*/) {}

    // The main room's participants while the user is in a group room.
    virtual void OnMainRoomUserOnline(const RoomUserInfo& /*user*/) {}
    virtual void OnMainRoomUserEnter(const RoomUserInfo& /*user*/) {}
    virtual void OnMainRoomUserLeave(uint32_t /*userID*/) {}
    virtual void OnMainRoomUserAVInfoState(uint32_t /*userID*/) {}

    // Slots that carry nothing yet.
    virtual void OnReserved1() {}
    virtual void OnReserved2() {}
    virtual void OnReserved3() {}
    virtual void OnReserved4() {}
    virtual void OnReserved5() {}
    virtual void OnReserved6() {}
    virtual void OnReserved7() {}
    virtual void OnReserved8() {}
    virtual void OnReserved9() {}
    virtual void OnReserved10() {}
    virtual void OnReserved11() {}
    virtual void OnReserved12() {}
    virtual void OnReserved13() {}
    virtual void OnReserved14() {}

    virtual void OnSetWaterMark(uint8_t /*state*/, uint32_t /*time*/) {}

    // Call-out.
    virtual void OnCallInvitationRep(const CallUserList& /*callees*/) {}
    virtual void OnCallUserStateNotify(const CallUserInfo& /*callee*/) {}
    virtual void OnCalleeStateNotify(const CallUserInfo& /*callee*/) {}
    virtual void OnCallUserListNotify(const CallUserInfo& /*callee*/, int32_t /*result*/) {}
    virtual void OnCallReserved4(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
    virtual void OnCallReserved5(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
    virtual void OnH323VideoMode(int32_t /*mode*/) {}
    virtual void OnCallReserved6(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
    virtual void OnControlCamera(uint32_t /*src*/, uint32_t /*dst*/, uint8_t /*control*/, uint8_t /*mediaID*/) {}

protected:
    ~IConfMainNotify() = default;
};

// The main-room window's notify object: the meeting's notifications and the states' own four.
class MainRoomConfStateCallback : public IConfMainNotify
{
public:
    virtual void OnRoomStarted() {}
    virtual void OnRoomEvent2() {}
    virtual void OnRoomEvent3() {}
    virtual void OnRoomExit() {}

protected:
    ~MainRoomConfStateCallback() = default;
};
