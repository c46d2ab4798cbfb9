// A meeting window as the application's is: a QObject that takes every message of the meeting
// delegate and writes each down in order as one line (the message's name, then its arguments;
// a value object by a few of its fields), and keeps every value object it was handed.
#pragma once

#include "bridge/states/MeetingRoomStateDelegate.h"

#include <QObject>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace meetingwindow
{

// Keeps a null string apart from an empty one, which QString treats as equal in a comparison:
// QString() gives <null>, an empty but non-null string gives '' and abc gives 'abc'. The quotes
// also make leading and trailing spaces visible in a line.
inline std::string Text(const QString& text)
{
    return text.isNull() ? "<null>" : "'" + text.toStdString() + "'";
}

// A test hands this object to an adaptor, lets the meeting run and then reads the lines with Take
// or Heard, or the objects from the public lists. Each handler builds its line through Hear; those
// that get a user or a file go through User or File first, which also store the object. Nothing
// here is locked, so the handlers and the test's reads must not run at the same time on different
// threads.
class MeetingWindowRecorder final : public QObject, public MeetingRoomStateDelegate
{
public:
    // Sent by the notify.
    void OnUserOnline(const UserObj& user) override { Hear("OnUserOnline", User(user)); }
    // User stores the object and returns its id and name as one piece of text: user 8302 named Bob
    // gives the line OnUserEnter 8302 'Bob'.
    void OnUserEnter(const UserObj& user) override { Hear("OnUserEnter", User(user)); }
    void OnUserLeave(quint64 id) override { Hear("OnUserLeave", id); }
    // A bool is written as a number, so a finished sync reads OnSyncOver 1.
    void OnSyncOver(bool over) override { Hear("OnSyncOver", over); }
    void OnUserAVInfoState(quint64 id) override { Hear("OnUserAVInfoState", id); }
    void OnUserAudioState(quint64 id, quint8 media, quint8 state) override
    {
        Hear("OnUserAudioState", id, media, state);
    }
    void OnUserDataState(quint64 id, quint8 state) override { Hear("OnUserDataState", id, state); }
    // The state comes before the media id here, the reverse of OnUserAudioState. For user 9001,
    // media 1 and state 2, the audio line is OnUserAudioState 9001 1 2 and the video line is
    // OnUserVideoState 9001 2 1.
    void OnUserVideoState(quint64 id, quint8 state, quint8 media) override
    {
        Hear("OnUserVideoState", id, state, media);
    }
    void OnUserVNCState(quint64 id, quint8 state) override { Hear("OnUserVNCState", id, state); }
    void OnUserVNCAudioState(quint64 id, quint8 share) override
    {
        Hear("OnUserVNCAudioState", id, share);
    }
    void OnUserMediaShare(quint64 id, quint8 a, quint8 v, quint8 s) override
    {
        Hear("OnUserMediaShare", id, a, v, s);
    }
    void OnUserAudioOutMute(quint64 id, quint8 mute) override
    {
        Hear("OnUserAudioOutMute", id, mute);
    }
    // The line ends with the new state followed by the old one, so a change from 0 to 1 between
    // 9001 and 8302, reported by 9001, ends in 9001 8302 1 0.
    void OnUserPrivateTalkState(quint64 id, quint64 user, quint64 dst, quint8 state,
                                quint8 old) override
    {
        Hear("OnUserPrivateTalkState", id, user, dst, state, old);
    }
    // The object is read right after it is stored, so it must not be null; the same holds for
    // every handler here that picks fields out of an object. The name has to be spelled as the
    // delegate spells it, or override would not compile.
    void OnProprcessUserPrivateTalkState(const std::shared_ptr<PrivatetalkInfoObj>& info) override
    {
        Keep(info);
        Hear("OnProprcessUserPrivateTalkState", info->dwOptUserID, info->dwStateUserID,
             info->dwDstUserID, info->bPrivateTalkState);
    }
    void OnUserUpdateInfo(const UserObj& user) override { Hear("OnUserUpdateInfo", User(user)); }
    void OnUserWBMarkState(quint64 id, quint8 state) override
    {
        Hear("OnUserWBMarkState", id, state);
    }
    void OnSetRoomMode(quint8 mode) override { Hear("OnSetRoomMode", mode); }
    void OnSetRoomLock(quint8 lock) override { Hear("OnSetRoomLock", lock); }
    void OnSetRoomRecord(quint8 record) override { Hear("OnSetRoomRecord", record); }
    // Only two fields of the state reach the line. With screen 0, layout 4, full set and protocol
    // clear it reads OnWndState 0 4 1 0; a test that needs the data areas has to look at the
    // stored object.
    void OnWndState(const std::shared_ptr<RoomWndStateObj>& state, bool full,
                    bool protocol) override
    {
        Keep(state);
        Hear("OnWndState", state->screenID, state->layoutMode, full, protocol);
    }
    // The line holds both ids and the text. Anything else the message carries, such as its font,
    // can be read from the stored object only.
    void OnChatMsg(const std::shared_ptr<ChatMsgInfoObj>& msg) override
    {
        Keep(msg);
        Hear("OnChatMsg", msg->src_user_id, msg->dst_user_id, Text(msg->msg));
    }
    void OnVNCControlState(quint64 id, quint64 dst, quint8 state) override
    {
        Hear("OnVNCControlState", id, dst, state);
    }
    // The capture volume stands for the whole set of parameters in the line.
    void OnSetAudioParamByRemote(const std::shared_ptr<AudioParamObj>& param) override
    {
        Keep(param);
        Hear("OnSetAudioParamByRemote", param->nCapVolume);
    }
    // As with the audio parameters, a single field, here the width, identifies the set.
    void OnSetVideoParamByRemote(const std::shared_ptr<VideoParamObj>& param) override
    {
        Keep(param);
        Hear("OnSetVideoParamByRemote", param->nWidth);
    }
    void OnKnockUserNotify(quint64 id, const QString& name, bool online) override
    {
        Hear("OnKnockUserNotify", id, Text(name), online);
    }
    void OnSysMsg(qint64 type, const QString& msg) override { Hear("OnSysMsg", type, Text(msg)); }
    void OnUserRight(quint64 id, quint8 right) override { Hear("OnUserRight", id, right); }
    // The result is signed and passes through Arg unchanged, so a refusal with -1 for right 1
    // reads OnReqChairRightRet 1 -1.
    void OnReqChairRightRet(quint8 right, qint64 result) override
    {
        Hear("OnReqChairRightRet", right, result);
    }
    void OnRoomEnableChat(bool on) override { Hear("OnRoomEnableChat", on); }
    void OnRoomEnableP2PChat(bool on) override { Hear("OnRoomEnableP2PChat", on); }
    void OnRoomEnablePubChat(bool on) override { Hear("OnRoomEnablePubChat", on); }
    void OnRoomEnableSendFile(bool on) override { Hear("OnRoomEnableSendFile", on); }
    void OnRoomEnableSaveWB(bool on) override { Hear("OnRoomEnableSaveWB", on); }
    void OnRoomReservePresenterVideo(bool on) override { Hear("OnRoomReservePresenterVideo", on); }
    void OnRoomEnableVoiceMotivation(bool on) override { Hear("OnRoomEnableVoiceMotivation", on); }
    void OnUserEnableChat(quint64 id, bool on) override { Hear("OnUserEnableChat", id, on); }
    void OnVideoPollPreNotify(quint64 id, quint64 user, quint8 media, quint64 remain) override
    {
        Hear("OnVideoPollPreNotify", id, user, media, remain);
    }
    void OnSilentNotify() override { Hear("OnSilentNotify"); }
    void OnUserKicked(quint64 id) override { Hear("OnUserKicked", id); }
    void OnCloseRoom(qint64 reason) override { Hear("OnCloseRoom", reason); }
    void OnStopVote(quint64 id, quint64 vote) override { Hear("OnStopVote", id, vote); }
    void OnAddFile(const std::shared_ptr<FileListItemObj>& item) override
    {
        Hear("OnAddFile", File(item));
    }
    void OnDelFile(const QString& guid) override { Hear("OnDelFile", Text(guid)); }
    // Folders are stored in the same list as files. Only the line's name, OnAddDir or OnAddFile,
    // tells which kind an entry was.
    void OnAddDir(const std::shared_ptr<FileListItemObj>& item) override
    {
        Hear("OnAddDir", File(item));
    }
    void OnDelDir(const QString& guid) override { Hear("OnDelDir", Text(guid)); }
    // A quint16 needs no conversion, since a stream prints it as a number, unlike a quint8.
    void OnRenameRep(const QString& guid, const QString& name, quint16 result) override
    {
        Hear("OnRenameRep", Text(guid), Text(name), result);
    }
    void OnMoveFileRep(const QString& guid, const QString& parent, quint16 result) override
    {
        Hear("OnMoveFileRep", Text(guid), Text(parent), result);
    }
    void OnUserGroupStateMsg(quint64 id, quint8 state) override
    {
        Hear("OnUserGroupStateMsg", id, state);
    }
    void OnUserEnterMainRoomRep(quint64 id) override { Hear("OnUserEnterMainRoomRep", id); }
    void OnSessionReconnecting(quint16 session) override { Hear("OnSessionReconnecting", session); }
    void OnSessionReconnected(quint16 session) override { Hear("OnSessionReconnected", session); }
    void OnSessionClosed(quint16 session) override { Hear("OnSessionClosed", session); }
    // Users of the main room join the same users list as those of the current room, so the
    // position in that list depends on both kinds of message.
    void OnMainRoomUserOnline(const UserObj& user) override
    {
        Hear("OnMainRoomUserOnline", User(user));
    }
    void OnMainRoomUserEnter(const UserObj& user) override
    {
        Hear("OnMainRoomUserEnter", User(user));
    }
    void OnMainRoomUserLeave(quint64 id) override { Hear("OnMainRoomUserLeave", id); }
    void OnMainRoomUserAVInfoState(quint64 id) override { Hear("OnMainRoomUserAVInfoState", id); }
    void OnSetWaterMark(bool on, qint64 time) override { Hear("OnSetWaterMark", on, time); }

    // Declared only: any of these is written down by name.
    void OnUserListEnter(const QList<UserObj>&) override { Hear("OnUserListEnter"); }
    // From here on the parameters are unnamed and do not reach the line: two calls with different
    // arguments leave identical lines. A test that wants to check a value has to extend the
    // handler first.
    void OnMeetingCharNotify(const QString&, qint64, qint64) override
    {
        Hear("OnMeetingCharNotify");
    }
    // These name-only handlers do not call Keep either, so the objects passed to them are not
    // added to the objects list.
    void OnAudioParamRep(quint64, quint64, const std::shared_ptr<RemoteAudioParamObj>&) override
    {
        Hear("OnAudioParamRep");
    }
    void OnVideoParamRep(quint64, quint64, const std::shared_ptr<RemoteVideoParamObj>&) override
    {
        Hear("OnVideoParamRep");
    }
    void OnCameraParamRep(quint64, quint64,
                          const QList<std::shared_ptr<RemoteCameraParamObj>>&) override
    {
        Hear("OnCameraParamRep");
    }
    void OnSendFileNotify(quint64, const QString&, const QString&, quint64, quint64, quint16,
                          const QString&) override
    {
        Hear("OnSendFileNotify");
    }
    void OnTransDataFileStatus(quint64, quint64, const QString&, quint8) override
    {
        Hear("OnTransDataFileStatus");
    }
    void OnAVMixParamRep(const std::shared_ptr<AudioMixParamObj>&,
                         const std::shared_ptr<VideoMixParamObj>&) override
    {
        Hear("OnAVMixParamRep");
    }
    void OnStartQuickRollCall(quint64, const QString&, quint64) override
    {
        Hear("OnStartQuickRollCall");
    }
    void OnStopQuickRollCall(quint64, const QString&) override { Hear("OnStopQuickRollCall"); }
    void OnAckQuickRollCall(quint64, quint64, const QString&) override
    {
        Hear("OnAckQuickRollCall");
    }
    // The spelling follows the delegate's declaration, and a test must look for the line under
    // this same spelling.
    void OnOSDParamNoitfy(const std::shared_ptr<VideoOSDParamObj>&) override
    {
        Hear("OnOSDParamNoitfy");
    }
    void OnStartVote(quint64, const std::shared_ptr<CVoteInfoObj>&) override
    {
        Hear("OnStartVote");
    }
    void OnCloseVote(quint64, quint64) override { Hear("OnCloseVote"); }
    void OnBrdVoteResult(quint64, const std::shared_ptr<CVoteInfoObj>&) override
    {
        Hear("OnBrdVoteResult");
    }
    void OnVoteResult(quint64, quint64, bool, const QMap<qint64, QList<qint64>>&) override
    {
        Hear("OnVoteResult");
    }
    void OnCreateGroupRoomMsg(const QList<std::shared_ptr<GroupRoomInfoObj>>&) override
    {
        Hear("OnCreateGroupRoomMsg");
    }
    void OnUserEnterGroupRoomRep(quint64, const std::shared_ptr<GroupRoomInfoObj>&, quint8) override
    {
        Hear("OnUserEnterGroupRoomRep");
    }
    void OnCloseGroupRoomMsg(const QList<quint64>&) override { Hear("OnCloseGroupRoomMsg"); }
    void OnMainRoomUserAudioState(quint64, quint8, quint8) override
    {
        Hear("OnMainRoomUserAudioState");
    }
    void OnMainRoomUserDataState(quint64, quint8) override { Hear("OnMainRoomUserDataState"); }
    void OnMainRoomUserVideoState(quint64, quint8, quint8) override
    {
        Hear("OnMainRoomUserVideoState");
    }
    void OnMainRoomUserAudioOutMute(quint64, quint8) override
    {
        Hear("OnMainRoomUserAudioOutMute");
    }
    void OnMainRoomUserPrivateTalkState(quint64, quint64, quint64, quint8, quint8) override
    {
        Hear("OnMainRoomUserPrivateTalkState");
    }
    void OnMainRoomUserRight(quint64, quint8) override { Hear("OnMainRoomUserRight"); }
    void OnMainRoomUserEnableChat(quint64, bool) override { Hear("OnMainRoomUserEnableChat"); }
    void OnMainRoomUserGroupStateMsg(quint64, quint8) override
    {
        Hear("OnMainRoomUserGroupStateMsg");
    }
    void OnMainRoomUserUpdateInfo(const UserObj&) override { Hear("OnMainRoomUserUpdateInfo"); }
    void OnMainRoomUserKicked(quint64) override { Hear("OnMainRoomUserKicked"); }
    void OnMainRoomCloseRoom(qint64) override { Hear("OnMainRoomCloseRoom"); }
    void OnMainRoomChatMsg(quint64, quint64, quint64, const QString&, const QString&) override
    {
        Hear("OnMainRoomChatMsg");
    }
    void OnMainRoomSysMsg(qint64, const QString&) override { Hear("OnMainRoomSysMsg"); }
    void OnCallInvitationMsg(const QStringList&) override { Hear("OnCallInvitationMsg"); }
    void OnHangupMsg(quint64) override { Hear("OnHangupMsg"); }
    void OnStateMsg(qint64) override { Hear("OnStateMsg"); }
    void OnCallListMsg(const QStringList&) override { Hear("OnCallListMsg"); }

    // The lines heard since the last call.
    std::vector<std::string> Take() { return std::exchange(heard, {}); }
    // Whether a line that begins with `prefix` has been heard.
    bool Heard(const std::string& prefix) const
    {
        // Names can begin alike: OnUserEnter also matches OnUserEnterMainRoomRep and
        // OnUserEnterGroupRoomRep. A prefix with the space after it, "OnUserEnter ", matches only
        // the message itself. Lines already handed out by Take are no longer searched.
        for (const std::string& line : heard)
            if (line.starts_with(prefix))
                return true;
        return false;
    }

    // Take moves these lines out and leaves the list empty, so each call returns only what is new.
    // It does not touch the three lists below, which keep growing as long as the window lives.
    std::vector<std::string> heard;
    // Every value object handed over, in order.
    std::vector<std::shared_ptr<const void>> objects;
    // Each user that went through User, in order and with its type intact. The same object is also
    // in objects, but at a different index whenever other kinds of object came in between.
    std::vector<UserObj> users;
    // Filled by File for files and folders alike.
    std::vector<std::shared_ptr<FileListItemObj>> files;

private:
    // Writes the name and then each argument with a space before it, from left to right. Without
    // arguments the line is the bare name: Hear("OnSilentNotify") gives OnSilentNotify, and
    // Hear("OnUserRight", id, right) for 9001 and 2 gives OnUserRight 9001 2.
    template <class... Args> void Hear(const char* name, const Args&... args)
    {
        std::ostringstream line;
        line << name;
        ((line << ' ' << Arg(args)), ...);
        heard.push_back(line.str());
    }
    // A quint8 is an unsigned char, which a stream would print as a character: state 1 would
    // become an unprintable byte instead of the digit 1. The branches return different types,
    // which works only because if constexpr drops the one not taken.
    template <class T> static auto Arg(const T& value)
    {
        if constexpr (std::is_same_v<T, quint8> || std::is_same_v<T, bool>)
            return static_cast<int>(value);
        else
            return value;
    }
    // Converting to a pointer to const void loses the type but not the ownership: the object lives
    // on after the sender has let go of it, and its own deleter still runs at the end. To read
    // fields, a test has to cast the entry back to the type it knows was sent.
    template <class T> void Keep(const std::shared_ptr<T>& object) { objects.push_back(object); }
    // Stores the user twice, once untyped among all objects and once in users, and then describes
    // it. The name shown is strUserName, not the nickname, and a user without one reads 9001
    // <null>.
    std::string User(const UserObj& user)
    {
        Keep(user);
        users.push_back(user);
        return std::to_string(user->dwUserID) + " " + Text(user->strUserName);
    }
    // Works like User for file entries: the guid comes first and then the display name, for
    // example 'g1' 'notes.txt'.
    std::string File(const std::shared_ptr<FileListItemObj>& item)
    {
        Keep(item);
        files.push_back(item);
        return Text(item->guidFile) + " " + Text(item->strFileDisplayName);
    }
};

} // namespace meetingwindow
