// The messages the meeting window receives from the in-meeting action and the room's file list.
// Core records arrive as new value objects made for the message, GUIDs as their text form, ids
// widened without sign, codes with their sign, flags as bool. Every message does nothing by
// default, so a receiver implements only what it handles; a switch the window has no use for
// (the voice-motivation switch) is accepted and dropped. Receivers are QObjects (see UIWeakRef).
//
// The second group is declared for the window but no core event sends it.
#pragma once

#include "bridge/objects/CVoteInfoObj.h"
#include "bridge/objects/ChatObjects.h"
#include "bridge/objects/FileListItemObj.h"
#include "bridge/objects/GroupRoomInfoObj.h"
#include "bridge/objects/MediaParamObjects.h"
#include "bridge/objects/RoomUserInfoObj.h"
#include "bridge/objects/RoomWndStateObj.h"
#include "bridge/objects/SettingsParamObjects.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

class MeetingRoomStateDelegate
{
public:
    using UserObj = std::shared_ptr<RoomUserInfoObj>;

    // --- Sent by the notify ----------------------------------------------------------------
    virtual void OnUserOnline(const UserObj& /*user*/) {}
    virtual void OnUserEnter(const UserObj& /*user*/) {}
    // A participant already in the room when the local user entered: an arrival not to
    // announce. Without a handler of its own it is an arrival.
    virtual void OnUserPresent(const UserObj& user) { OnUserEnter(user); }
    virtual void OnUserLeave(quint64 /*dwUserID*/) {}
    virtual void OnSyncOver(bool /*bSyncOver*/) {}
    virtual void OnUserAVInfoState(quint64 /*dwUserID*/) {}
    virtual void OnUserAudioState(quint64 /*dwUserID*/, quint8 /*bMediaID*/, quint8 /*bAudioState*/)
    {
    }
    virtual void OnUserDataState(quint64 /*dwUserID*/, quint8 /*bDataState*/) {}
    virtual void OnUserVideoState(quint64 /*dwUserID*/, quint8 /*bState*/, quint8 /*bID*/) {}
    virtual void OnUserVNCState(quint64 /*dwUserID*/, quint8 /*bVNCState*/) {}
    virtual void OnUserVNCAudioState(quint64 /*dwUserID*/, quint8 /*bAudioShareID*/) {}
    virtual void OnUserMediaShare(quint64 /*dwUserID*/, quint8 /*bAudioShareID*/,
                                  quint8 /*bVideoShareID*/, quint8 /*bMediaShareState*/)
    {
    }
    virtual void OnUserAudioOutMute(quint64 /*dwUserID*/, quint8 /*bAudioOutMute*/) {}
    virtual void OnUserPrivateTalkState(quint64 /*dwUserID*/, quint64 /*dwStateUserID*/,
                                        quint64 /*dwDstUserID*/, quint8 /*bPrivateTalkState*/,
                                        quint8 /*bOldState*/)
    {
    }
    virtual void
    OnProprcessUserPrivateTalkState(const std::shared_ptr<PrivatetalkInfoObj>& /*info*/)
    {
    }
    virtual void OnUserUpdateInfo(const UserObj& /*user*/) {}
    virtual void OnUserWBMarkState(quint64 /*dwUserID*/, quint8 /*bWBMarkState*/) {}
    virtual void OnSetRoomMode(quint8 /*bRoomMode*/) {}
    virtual void OnSetRoomLock(quint8 /*bRoomLock*/) {}
    virtual void OnSetRoomRecord(quint8 /*bEnableRecord*/) {}
    virtual void OnWndState(const std::shared_ptr<RoomWndStateObj>& /*state*/,
                            bool /*isValidFullMode*/, bool /*isNewProtocol*/)
    {
    }
    virtual void OnChatMsg(const std::shared_ptr<ChatMsgInfoObj>& /*msg*/) {}
    virtual void OnVNCControlState(quint64 /*dwUserID*/, quint64 /*dwDstUserID*/, quint8 /*bState*/)
    {
    }
    virtual void OnSetAudioParamByRemote(const std::shared_ptr<AudioParamObj>& /*param*/) {}
    virtual void OnSetVideoParamByRemote(const std::shared_ptr<VideoParamObj>& /*param*/) {}
    virtual void OnKnockUserNotify(quint64 /*dwUserID*/, const QString& /*szDisplayName*/,
                                   bool /*bInLine*/)
    {
    }
    virtual void OnSysMsg(qint64 /*nMsgType*/, const QString& /*szMsg*/) {}
    virtual void OnUserRight(quint64 /*dwUserID*/, quint8 /*bUserRight*/) {}
    virtual void OnReqChairRightRet(quint8 /*bChairRight*/, qint64 /*nResult*/) {}
    virtual void OnRoomEnableChat(bool /*bEnable*/) {}
    virtual void OnRoomEnableP2PChat(bool /*bEnable*/) {}
    virtual void OnRoomEnablePubChat(bool /*bEnable*/) {}
    virtual void OnRoomEnableSendFile(bool /*bEnable*/) {}
    virtual void OnRoomEnableSaveWB(bool /*bEnable*/) {}
    virtual void OnRoomReservePresenterVideo(bool /*bEnable*/) {}
    virtual void OnRoomEnableVoiceMotivation(bool /*bEnable*/) {}
    virtual void OnUserEnableChat(quint64 /*dwUserID*/, bool /*bEnableChat*/) {}
    virtual void OnVideoPollPreNotify(quint64 /*dwUserID*/, quint64 /*dwVideoUserID*/,
                                      quint8 /*bID*/, quint64 /*dwRemainTime*/)
    {
    }
    virtual void OnSilentNotify() {}
    virtual void OnUserKicked(quint64 /*dwUserID*/) {}
    virtual void OnCloseRoom(qint64 /*nReason*/) {}
    virtual void OnStopVote(quint64 /*dwUserID*/, quint64 /*dwVoteID*/) {}
    virtual void OnAddFile(const std::shared_ptr<FileListItemObj>& /*item*/) {}
    virtual void OnDelFile(const QString& /*guidFile*/) {}
    virtual void OnAddDir(const std::shared_ptr<FileListItemObj>& /*item*/) {}
    virtual void OnDelDir(const QString& /*guidDir*/) {}
    virtual void OnRenameRep(const QString& /*guidFile*/, const QString& /*wszFileDisaplayName*/,
                             quint16 /*wResult*/)
    {
    }
    virtual void OnMoveFileRep(const QString& /*guidFile*/, const QString& /*guidParent*/,
                               quint16 /*wResult*/)
    {
    }
    virtual void OnUserGroupStateMsg(quint64 /*dwUserID*/, quint8 /*bState*/) {}
    virtual void OnUserEnterMainRoomRep(quint64 /*dwUserID*/) {}
    virtual void OnSessionReconnecting(quint16 /*wSessionID*/) {}
    virtual void OnSessionReconnected(quint16 /*wSessionID*/) {}
    virtual void OnSessionClosed(quint16 /*wSessionID*/) {}
    virtual void OnMainRoomUserOnline(const UserObj& /*user*/) {}
    virtual void OnMainRoomUserEnter(const UserObj& /*user*/) {}
    virtual void OnMainRoomUserLeave(quint64 /*dwUserID*/) {}
    virtual void OnMainRoomUserAVInfoState(quint64 /*dwUserID*/) {}
    virtual void OnSetWaterMark(bool /*bState*/, qint64 /*nTime*/) {}

    // --- Declared only ---------------------------------------------------------------------
    virtual void OnUserListEnter(const QList<UserObj>& /*users*/) {}
    virtual void OnMeetingCharNotify(const QString& /*szContent*/, qint64 /*nRoolTime*/,
                                     qint64 /*colorFont*/)
    {
    }
    virtual void OnAudioParamRep(quint64 /*dwUserID*/, quint64 /*dwDstUserID*/,
                                 const std::shared_ptr<RemoteAudioParamObj>& /*param*/)
    {
    }
    virtual void OnVideoParamRep(quint64 /*dwUserID*/, quint64 /*dwDstUserID*/,
                                 const std::shared_ptr<RemoteVideoParamObj>& /*param*/)
    {
    }
    virtual void GetMaxVideoWidth(qint64* /*width*/, qint64* /*andHeight*/) {}
    virtual void OnCameraParamRep(quint64 /*dwUserID*/, quint64 /*dwDstUserID*/,
                                  const QList<std::shared_ptr<RemoteCameraParamObj>>& /*lsparam*/)
    {
    }
    virtual void OnSendFileNotify(quint64 /*dwUserID*/, const QString& /*guid*/,
                                  const QString& /*strName*/, quint64 /*dwSize*/,
                                  quint64 /*dwCheckCode*/, quint16 /*wSrvAppID*/,
                                  const QString& /*strSrvAddrLink*/)
    {
    }
    virtual void OnTransDataFileStatus(quint64 /*dwUserID*/, quint64 /*dwDstUserID*/,
                                       const QString& /*guid*/, quint8 /*bValue*/)
    {
    }
    virtual void OnAVMixParamRep(const std::shared_ptr<AudioMixParamObj>& /*audio*/,
                                 const std::shared_ptr<VideoMixParamObj>& /*videoParam*/)
    {
    }
    virtual void OnStartQuickRollCall(quint64 /*dwUserID*/, const QString& /*guid*/,
                                      quint64 /*dwDuration*/)
    {
    }
    virtual void OnStopQuickRollCall(quint64 /*dwUserID*/, const QString& /*guid*/) {}
    virtual void OnAckQuickRollCall(quint64 /*dwUserID*/, quint64 /*dwDstUserID*/,
                                    const QString& /*guid*/)
    {
    }
    virtual void OnOSDParamNoitfy(const std::shared_ptr<VideoOSDParamObj>& /*param*/) {}
    virtual void OnStartVote(quint64 /*dwUserID*/, const std::shared_ptr<CVoteInfoObj>& /*info*/) {}
    virtual void OnCloseVote(quint64 /*dwUserID*/, quint64 /*dwVoteID*/) {}
    virtual void OnBrdVoteResult(quint64 /*dwUserID*/,
                                 const std::shared_ptr<CVoteInfoObj>& /*info*/)
    {
    }
    virtual void OnVoteResult(quint64 /*dwUserID*/, quint64 /*dwVoteID*/, bool /*bGiveup*/,
                              const QMap<qint64, QList<qint64>>& /*result*/)
    {
    }
    virtual void OnCreateGroupRoomMsg(const QList<std::shared_ptr<GroupRoomInfoObj>>& /*rooms*/) {}
    virtual void OnUserEnterGroupRoomRep(quint64 /*dwUserID*/,
                                         const std::shared_ptr<GroupRoomInfoObj>& /*info*/,
                                         quint8 /*bRight*/)
    {
    }
    virtual void OnCloseGroupRoomMsg(const QList<quint64>& /*rooms*/) {}
    virtual void OnMainRoomUserAudioState(quint64 /*dwUserID*/, quint8 /*bMediaID*/,
                                          quint8 /*bAudioState*/)
    {
    }
    virtual void OnMainRoomUserDataState(quint64 /*dwUserID*/, quint8 /*bDataState*/) {}
    virtual void OnMainRoomUserVideoState(quint64 /*dwUserID*/, quint8 /*bState*/, quint8 /*bID*/)
    {
    }
    virtual void OnMainRoomUserAudioOutMute(quint64 /*dwUserID*/, quint8 /*bAudioOutMute*/) {}
    virtual void OnMainRoomUserPrivateTalkState(quint64 /*dwUserID*/, quint64 /*dwStateUserID*/,
                                                quint64 /*dwDstUserID*/,
                                                quint8 /*bPrivateTalkState*/, quint8 /*bOldState*/)
    {
    }
    virtual void OnMainRoomUserRight(quint64 /*dwUserID*/, quint8 /*bUserRight*/) {}
    virtual void OnMainRoomUserEnableChat(quint64 /*dwUserID*/, bool /*bEnableChat*/) {}
    virtual void OnMainRoomUserGroupStateMsg(quint64 /*dwUserID*/, quint8 /*bState*/) {}
    virtual void OnMainRoomUserUpdateInfo(const UserObj& /*user*/) {}
    virtual void OnMainRoomUserKicked(quint64 /*dwUserID*/) {}
    virtual void OnMainRoomCloseRoom(qint64 /*nReason*/) {}
    virtual void OnMainRoomChatMsg(quint64 /*dwUserID*/, quint64 /*dwDstUserID*/,
                                   quint64 /*dwColor*/, const QString& /*szText*/,
                                   const QString& /*font*/)
    {
    }
    virtual void OnMainRoomSysMsg(qint64 /*nMsgType*/, const QString& /*szMsg*/) {}
    virtual void OnCallInvitationMsg(const QStringList& /*callees*/) {}
    virtual void OnHangupMsg(quint64 /*dwUserID*/) {}
    virtual void OnStateMsg(qint64 /*nState*/) {}
    virtual void OnCallListMsg(const QStringList& /*callees*/) {}

protected:
    ~MeetingRoomStateDelegate() = default;
};
