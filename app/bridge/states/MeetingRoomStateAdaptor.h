// The meeting window's handle on the main-room state and the in-meeting action behind it: it
// starts and leaves the meeting, carries every in-meeting request of the windows to the action
// with its arguments converted, and tells the status bar how good the network is.
//
// Binding (initWithUICallback / setUICallback) makes the notify once, points it at the window,
// hands it to the main-room state and registers it with the container's file-list dispatcher,
// once per call. Leaving and reconnecting withdraw it from the dispatcher. The action is asked
// for at every request: before startMeetingRoom, after exitMeetingRoom or after
// resetMeetingRoom a request sends nothing.
//
// On release the adaptor withdraws its notify from the dispatcher and hands it to the notify
// keeper: the state, or an action started with it, may still call it, and finds it inert. A
// new adaptor bound before this one goes keeps the state's binding. Main thread only.
#pragma once

#include "bridge/objects/ChannelObjects.h"
#include "bridge/objects/ChatObjects.h"
#include "bridge/objects/MediaParamObjects.h"
#include "bridge/objects/RoomUserInfoObj.h"
#include "bridge/objects/RoomWndStateObj.h"
#include "bridge/states/BaseStateAdaptor.h"
#include "bridge/states/CMeetingRoomNotify.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <memory>

class MainRoomConfState;
class IConfMainAction;
struct ChatFont;

// A GUID as the windows hand it to the requests that take one: the layout of the core's GUID
// with its first field widened to 64 bits.
struct GuidAdaptor
{
    quint64 Data1 = 0;
    quint16 Data2 = 0;
    quint16 Data3 = 0;
    quint8 Data4[8] = {};
};

class MeetingRoomStateAdaptor final : public BaseStateAdaptor
{
public:
    // initWithUICallback:
    explicit MeetingRoomStateAdaptor(MeetingRoomStateDelegate* ui);
    ~MeetingRoomStateAdaptor() override;

    void setUICallback(MeetingRoomStateDelegate* ui);
    CMeetingRoomNotify* notify() const { return static_cast<CMeetingRoomNotify*>(m_pNotify.get()); }

    // --- Life cycle ----------------------------------------------------------------------
    // The main-room state becomes current and starts a new in-meeting action.
    void startMeetingRoom();
    // Withdraws the notify from the file list, then ends the action.
    void exitMeetingRoom();
    // Only withdraws the notify from the file list.
    void reconnectMeetingRoom();
    // Forgets the state: later requests send nothing. The state itself is untouched.
    void resetMeetingRoom();
    // The network level the status bar shows: 0 while the room session is not connected, 1
    // without a media processor, else 5 down to 1 as the worse of the upload's highest and the
    // download's lowest loss rate grows.
    qint64 checkNetState();

    // --- Requests ------------------------------------------------------------------------
    // The caption's colour and size are not the caller's: the room gets 0 for both.
    void CmdMeetingChar(quint64 duration, const QString& szContent, qint64 nRollTime,
                        qint64 colorFont, qint64 size);
    void CmdSilent();
    void VNCControlState(quint64 dwUserID, quint64 dwDstUserID, quint8 bState);
    void ControlCamera(quint64 dwUserID, quint64 dwDstUserID, quint8 bCtrol, quint8 bMediaID);
    void AudioParamReq(quint64 dwUserID, quint64 dwDstUserID);
    void VideoParamReq(quint64 dwUserID, quint64 dwDstUserID);
    void SetVVDev(quint64 dwUserID, quint64 dwDstUserID, qint64 nVDevIndex);
    void CameraParamReq(quint64 dwUserID, quint64 dwDstUserID);
    // Always sent as the new protocol, whatever isNewProtocol says; nothing is sent for a state
    // that does not convert.
    void OnWndState(const std::shared_ptr<RoomWndStateObj>& state, quint8 isValidFullMode,
                    quint8 isNewProtocol);
    // Every message carries the one default chat font.
    void ChatMsg(const std::shared_ptr<ChatMsgInfoObj>& msg);
    void RoomLock(quint8 bLock);
    void RoomMode(quint8 bMode);
    void RoomRecord(quint8 bRecord);
    void UserDataState(quint64 dwUserID, quint8 bDataState);
    void UserVNCState(quint64 dwUserID, quint8 bVNCState);
    // Always sent with media-share state 0.
    void UserMediaShare(quint64 dwUserID, quint8 bAudioShareID, quint8 bVideoShareID);
    void UserAudioOutMute(quint64 dwUserID, quint8 bAudioOutMute);
    void UserPrivateTalkState(quint64 dwUserID, quint64 dwDstUserID, quint8 bState);
    void UserVideoState(quint64 dwUserID, quint8 bID, quint8 bState);
    void UserAudioState(quint64 dwUserID, quint8 bID, quint8 bState);
    // Sent only when the audio channel and the video channels convert.
    void UserAvInfo(quint64 dwUserID, const std::shared_ptr<AudioChannelObj>& audioChannel,
                    const VideoChannelObjMap& mapVideoChannel);
    // Sent only when the participant converts.
    void UserUpdateInfo(const std::shared_ptr<RoomUserInfoObj>& user);
    void UserWBMarkState(quint64 dwUserID, quint8 bMarkState);
    void CloseRoom(quint64 nReason, const QString& szDesc);
    void KickUser(quint64 dwUserID, quint64 dwKickedUserID);
    void InitComplete();
    void ReqOfflines();
    void LogoutReq(quint64 dwUserID, quint64 dwRoomID, const QString& szRoomSrvNodeID);
    void AVMixParamReq();
    void ReqChairRight(quint8 bRequest, const QString& szChairPwd);
    void RoomEnableChat(quint8 bEnable);
    void RoomEnableP2PChat(quint8 bEnable);
    void RoomEnablePubChat(quint8 bEnable);
    void RoomEnableSendFile(quint8 bEnable);
    void RoomEnableSaveWB(quint8 bEnable);
    void RoomReservePresenterVideo(quint8 bEnable);
    void UserEnableChat(quint64 dwUserID, quint8 bEnableChat);
    void VideoPollPreNotify(quint64 dwUserID, quint64 dwVideoUserID, quint8 bID,
                            quint64 dwRemainTime);

    // --- Accepted and not sent -----------------------------------------------------------
    void SendFileInfo(const QList<quint64>&, const GuidAdaptor&, const QString&, quint64, quint64,
                      quint16, const QString&)
    {
    }
    void TransDataReceiveInfo(quint64, quint64, const GuidAdaptor&, quint8) {}
    void AllowKnockNotify(quint64, quint8) {}
    void AudioParamRep(quint64, quint64, const std::shared_ptr<RemoteAudioParamObj>&) {}
    void SetAudioParam(quint64, quint64, const std::shared_ptr<AudioParamObj>&) {}
    void VideoParamRep(quint64, quint64, const std::shared_ptr<RemoteVideoParamObj>&) {}
    void SetVideoParam(quint64, quint64, const std::shared_ptr<VideoParamObj>&, quint8) {}
    void CameraParamRep(quint64, quint64, const QList<std::shared_ptr<RemoteCameraParamObj>>&) {}
    void SetCameraParam(quint64, quint64, const std::shared_ptr<RemoteCameraParamObj>&) {}
    void LoginReq(qint64, quint64, quint64, const QString&, quint8, const QString&, qint64,
                  const QString&)
    {
    }
    void SetAVMixParam(quint8, const std::shared_ptr<AudioMixParamObj>&,
                       const std::shared_ptr<VideoMixParamObj>&)
    {
    }
    void SetOSDParam(const std::shared_ptr<VideoOSDParamObj>&) {}
    void StartQuickRollCall(quint64, const QList<quint64>&, const GuidAdaptor&, quint64) {}
    void StopQuickRollCall(quint64, const QList<quint64>&, const GuidAdaptor&) {}
    void AckQuickRollCall(quint64, quint64, const GuidAdaptor&) {}
    void StartVote(quint64, const QList<quint64>&, const std::shared_ptr<CVoteInfoObj>&) {}
    void StopVote(quint64, quint64) {}
    void CloseVote(quint64, quint64) {}
    void BrdVoteResult(quint64, const QList<quint64>&, const std::shared_ptr<CVoteInfoObj>&) {}
    void VoteResult(quint64, quint64, quint64, quint8, const QMap<qint64, QList<qint64>>&) {}
    void CreateGroupRoom(const QList<std::shared_ptr<GroupRoomInfoObj>>&) {}
    void EnterGroupRoomReq(quint64, const GroupRoomUserObjMap&) {}
    void EnterMainRoomReq(const QList<quint64>&) {}
    void UserGroupState(quint64, quint8) {}
    void CloseGroupRoom(const QList<quint64>&, quint16) {}
    void ClientWaterMark(quint64) {}
    void ClientWaterMarkRet(quint64, quint64) {}
    void WaterMarkStat(quint8, qint64) {}
    void CallInvitation(const QStringList&) {}
    void CallInvitationByList(const QStringList&) {}
    void Hangup(quint64) {}
    void HangupByList(const QStringList&) {}
    void GetInvitationList(quint64, quint64) {}

    // The font every outgoing chat message carries (for tests).
    static const ChatFont& DefaultChatFont();

private:
    // The running in-meeting action; null without a state or an action.
    IConfMainAction* MainAction() const;
    // One operation of the running action with its arguments; nothing without one.
    template <class... Params, class... Args>
    void Request(void (IConfMainAction::*operation)(Params...), Args&&... args) const;
    void WithdrawFromFileList();

    MainRoomConfState* m_pAction = nullptr;
};
