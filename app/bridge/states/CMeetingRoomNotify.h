// The meeting window's notify object: every event of the in-meeting action and of the room's
// file list becomes one message to the window, with the core's records converted into value
// objects made for that message. Events the window does not hear (votes, roll calls, group-room
// lists, call-out, the reserved slots and the main-room state's own four) do nothing. A remote
// change of the local devices' parameters is reported and accepted. Main thread only; without a
// window every event does nothing.
#pragma once

#include "bridge/states/EntryStateNotifies.h"
#include "bridge/states/MeetingRoomStateDelegate.h"
#include "meetingcore/confctrl/IConfMainNotify.h"

// Turns core callbacks into window messages through the inherited send(), which looks up the bound
// window on each call. Handlers with plain numbers are written inline here, and those that need
// their own conversion logic are in the .cpp. Unsigned 32-bit ids and counts widen to quint64 and
// signed codes to qint64, while state bytes mostly pass unchanged and on/off values often become
// bool. Arguments are converted before send() looks for a window, so the conversion work is done
// even when the message is then dropped. A window has to be bound with setUICallback before the
// first event it must not miss.
class CMeetingRoomNotify final
    : public StateNotify<MainRoomConfStateCallback, MeetingRoomStateDelegate>
{
    using Ui = MeetingRoomStateDelegate;

public:
    // Participants. A list of arrivals reaches the window one OnUserEnter at a time, through
    // the interface's own loop.
    void OnUserOnline(const RoomUserInfo& user) override
    {
        // The record is only borrowed for the call, so the window is given an object of its own
        // instead of a reference to the core's data.
        send(&Ui::OnUserOnline, UserObject(user));
    }
    void OnUserEnter(const RoomUserInfo& user) override
    {
        send(&Ui::OnUserEnter, UserObject(user));
    }
    void OnUserPresent(const RoomUserInfo& user) override
    {
        send(&Ui::OnUserPresent, UserObject(user));
    }
    // Brace initialisation accepts only a widening conversion here: should the id's type ever
    // become one that does not fit, the compiler rejects the line instead of cutting the value.
    void OnUserLeave(uint32_t userID) override { send(&Ui::OnUserLeave, quint64{userID}); }
    // Any non-zero value becomes true: both 1 and 7 arrive as true, and the number itself is lost.
    void OnSyncOver(uint32_t value) override { send(&Ui::OnSyncOver, value != 0); }
    void OnUserAVInfoState(uint32_t userID) override
    {
        send(&Ui::OnUserAVInfoState, quint64{userID});
    }
    void OnUserAudioState(uint32_t userID, uint8_t audioID, uint8_t state) override
    {
        // The channel id comes before the state here, while the video event below passes the state
        // first. Both are bytes, so the compiler would not notice a swap.
        send(&Ui::OnUserAudioState, quint64{userID}, audioID, state);
    }
    void OnUserDataState(uint32_t userID, uint8_t state) override
    {
        send(&Ui::OnUserDataState, quint64{userID}, state);
    }
    void OnUserVideoState(uint32_t userID, uint8_t state, uint8_t channelID) override
    {
        // State first, then channel, in the order the callback delivers them.
        send(&Ui::OnUserVideoState, quint64{userID}, state, channelID);
    }
    void OnUserVNCState(uint32_t userID, uint8_t state) override
    {
        send(&Ui::OnUserVNCState, quint64{userID}, state);
    }
    void OnUserVNCAudioState(uint32_t userID, uint8_t audioID) override
    {
        send(&Ui::OnUserVNCAudioState, quint64{userID}, audioID);
    }
    void OnUserMediaShare(uint32_t userID, uint8_t audioShareID, uint8_t videoShareID,
                          uint8_t state) override
    {
        // The two share ids and the state are three neighbouring bytes, so their order is the only
        // thing that tells them apart.
        send(&Ui::OnUserMediaShare, quint64{userID}, audioShareID, videoShareID, state);
    }
    void OnUserAudioOutMute(uint32_t userID, uint8_t mute) override
    {
        // The mute value stays a byte; unlike the room's enable switches it is not reduced to a
        // bool.
        send(&Ui::OnUserAudioOutMute, quint64{userID}, mute);
    }
    void OnUserPrivateTalkState(uint32_t operatorID, uint32_t userID, uint32_t partnerID,
                                uint8_t newState, uint8_t oldState) override
    {
        // Three ids of one type follow each other: operator, user, partner. The new state precedes
        // the old one, so a handler that compares them must not assume the order in time.
        send(&Ui::OnUserPrivateTalkState, quint64{operatorID}, quint64{userID}, quint64{partnerID},
             newState, oldState);
    }
    // Takes its entry by value and sends nothing if the entry does not convert.
    void OnProprcessUserPrivateTalkState(PrivateTalkEntry entry) override;
    void OnUserUpdateInfo(const RoomUserInfo& user) override
    {
        send(&Ui::OnUserUpdateInfo, UserObject(user));
    }
    void OnUserWBMarkState(uint32_t userID, uint8_t state) override
    {
        send(&Ui::OnUserWBMarkState, quint64{userID}, state);
    }

    // The room.
    void OnSetRoomMode(uint8_t mode) override { send(&Ui::OnSetRoomMode, mode); }
    // Lock, mode and record pass their byte on unchanged, so a value above 1 would reach the
    // window as it is.
    void OnSetRoomLock(uint8_t lock) override { send(&Ui::OnSetRoomLock, lock); }
    void OnSetRoomRecord(uint8_t enable) override { send(&Ui::OnSetRoomRecord, enable); }
    // The message goes out only if the state record converts; both flags are then sent as bools.
    void OnWndState(const RoomWndState& state, int8_t validFullMode, uint8_t newProtocol) override;
    void OnChatMsg(const ChatMsgInfo& msg) override;
    void OnVNCControlState(uint32_t src, uint32_t dst, uint8_t state) override
    {
        // Source and destination have the same type, so their order matters: source first.
        send(&Ui::OnVNCControlState, quint64{src}, quint64{dst}, state);
    }
    // This and the video counterpart return true whatever happened to the message; false is never
    // an answer here.
    bool OnSetAudioParamByRemote(const AudioParam& param) override;
    bool OnSetVideoParamByRemote(const VideoParam& param) override;
    void OnKnockUserNotify(uint32_t userID, const char* displayName, const char* nickName,
                           int8_t online) override;
    void OnSysMsg(int32_t type, const char* msg) override;
    void OnUserRight(uint32_t userID, uint8_t right) override
    {
        send(&Ui::OnUserRight, quint64{userID}, right);
    }
    void OnReqChairRightRet(uint8_t chairRight, int32_t result) override
    {
        // The result keeps its sign when widened: -1 arrives as -1.
        send(&Ui::OnReqChairRightRet, chairRight, qint64{result});
    }
    // The switch is a signed byte and is compared with zero, so a negative value counts as enabled
    // too. The other OnRoomEnable events follow the same rule.
    void OnRoomEnableChat(int8_t enable) override { send(&Ui::OnRoomEnableChat, enable != 0); }
    void OnRoomEnableP2PChat(int8_t enable) override
    {
        send(&Ui::OnRoomEnableP2PChat, enable != 0);
    }
    void OnRoomEnablePubChat(int8_t enable) override
    {
        send(&Ui::OnRoomEnablePubChat, enable != 0);
    }
    void OnRoomEnableSendFile(int8_t enable) override
    {
        send(&Ui::OnRoomEnableSendFile, enable != 0);
    }
    void OnRoomEnableSaveWB(int8_t enable) override { send(&Ui::OnRoomEnableSaveWB, enable != 0); }
    void OnRoomReservePresenterVideo(int8_t enable) override
    {
        send(&Ui::OnRoomReservePresenterVideo, enable != 0);
    }
    void OnRoomEnableVoiceMotivation(int8_t enable) override
    {
        send(&Ui::OnRoomEnableVoiceMotivation, enable != 0);
    }
    void OnUserEnableChat(uint32_t userID, int8_t enable) override
    {
        send(&Ui::OnUserEnableChat, quint64{userID}, enable != 0);
    }
    void OnVideoPollPreNotify(uint32_t src, uint32_t userID, uint8_t channelID,
                              uint32_t remainTime) override
    {
        // The source id, the polled user's id and the remaining time all become quint64, with the
        // channel byte between them; no unit is converted on the way.
        send(&Ui::OnVideoPollPreNotify, quint64{src}, quint64{userID}, channelID,
             quint64{remainTime});
    }
    void OnSilentNotify() override { send(&Ui::OnSilentNotify); }
    void OnUserKicked(uint32_t kickerID) override { send(&Ui::OnUserKicked, quint64{kickerID}); }
    // The reason is a signed code on the wire.
    void OnCloseRoom(uint32_t reason) override
    {
        // The inner cast restores the sign before widening. A reason of 0xFFFFFFFF becomes -1;
        // widened directly it would arrive as 4294967295.
        send(&Ui::OnCloseRoom, qint64{static_cast<int32_t>(reason)});
    }
    void OnStopVote(uint32_t src, uint32_t voteID) override
    {
        send(&Ui::OnStopVote, quint64{src}, quint64{voteID});
    }

    // The room's shared files, from the container's file-list dispatcher.
    void OnAddFile(const WFILELISTITEM& item) override;
    // The GUID travels as text, so the window matches a deletion to its file by comparing texts
    // made by the same converter.
    void OnDelFile(const GUID& guid) override { send(&Ui::OnDelFile, GuidText(guid)); }
    void OnAddDir(const WFILELISTITEM& item) override;
    void OnDelDir(const GUID& guid) override { send(&Ui::OnDelDir, GuidText(guid)); }
    void OnRenameRep(const GUID& guid, const wchar_t* name, uint16_t result) override;
    void OnMoveFileRep(const GUID& guid, const GUID& parent, uint16_t result) override
    {
        // The moved item's GUID comes first and its new parent's second. As both become QString, a
        // swap would still compile.
        send(&Ui::OnMoveFileRep, GuidText(guid), GuidText(parent), quint16{result});
    }

    // Group rooms.
    void OnUserGroupStateMsg(uint32_t userID, uint8_t state) override
    {
        send(&Ui::OnUserGroupStateMsg, quint64{userID}, state);
    }
    void OnUserEnterMainRoomRep(uint32_t src) override
    {
        send(&Ui::OnUserEnterMainRoomRep, quint64{src});
    }

    // The room session.
    void OnSessionReconnecting(uint16_t sessionID) override
    {
        // The three session events carry the session id, so the window can tell which session is
        // meant.
        send(&Ui::OnSessionReconnecting, quint16{sessionID});
    }
    void OnSessionReconnected(uint16_t sessionID) override
    {
        send(&Ui::OnSessionReconnected, quint16{sessionID});
    }
    void OnSessionClosed(uint16_t sessionID) override
    {
        send(&Ui::OnSessionClosed, quint16{sessionID});
    }

    // The main room's participants while the user is in a group room.
    void OnMainRoomUserOnline(const RoomUserInfo& user) override
    {
        // Uses a message of its own instead of OnUserOnline, so the window can keep the main
        // room's people apart from those of the room the user is in.
        send(&Ui::OnMainRoomUserOnline, UserObject(user));
    }
    void OnMainRoomUserEnter(const RoomUserInfo& user) override
    {
        send(&Ui::OnMainRoomUserEnter, UserObject(user));
    }
    void OnMainRoomUserLeave(uint32_t userID) override
    {
        send(&Ui::OnMainRoomUserLeave, quint64{userID});
    }
    void OnMainRoomUserAVInfoState(uint32_t userID) override
    {
        send(&Ui::OnMainRoomUserAVInfoState, quint64{userID});
    }

    void OnSetWaterMark(uint8_t state, uint32_t time) override
    {
        // The time is read as signed before widening: 0xFFFFFFFF becomes -1, not 4294967295. The
        // state shrinks to a bool.
        send(&Ui::OnSetWaterMark, state != 0, qint64{static_cast<int32_t>(time)});
    }

private:
    // A new object per event: the window may keep it.
    static std::shared_ptr<RoomUserInfoObj> UserObject(const RoomUserInfo& user);
    // Static because it needs no window or other state; the file events here and the rename reply
    // in the .cpp share it, which keeps their GUID texts alike.
    static QString GuidText(const GUID& guid);
};
