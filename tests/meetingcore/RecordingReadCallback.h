// A read callback that writes every call down as one line ("OnUserLeave 5") and keeps the
// records of the last calls that pass records, for tests of the command readers.
#pragma once

#include "meetingcore/protocol/IConfMsgReadCallback.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace conftest {

// Stands in for the receiver of decoded commands and keeps what a command reader passes to it.
// Each callback adds one text line to a shared list, built from its name and its plain arguments,
// and callbacks that carry larger records copy those into members first. A test lets a reader run,
// compares the lines to see which calls came in which order, and then looks at the members for the
// record contents. The list grows with every call, while a member holds just the latest record
// written to it.
class RecordingReadCallback : public IConfMsgReadCallback
{
public:
    // Lines stay in call order and are not cleared here; a test that checks several commands with
    // one object has to clear the list itself or count on from the earlier lines.
    std::vector<std::string> calls;

    FrontUserLoginInfo frontLogin;
    std::list<RoomInfo> rooms;
    // Written by both OnFrontRoomLoginRep and OnLoginRep, so the last line of either kind tells
    // where the content came from.
    RoomInfo room;
    DeptNodeList nodes;
    // Filled by OnLoginRep and replaced by each OnDeptList; parts of a list that arrives in
    // several calls are not joined.
    DeptNodeList depts;
    RoomConfig roomConfig;
    RoomUserInfo localUser;
    VideoParam roomVideo;
    LoginServerInfo servers;
    std::vector<RoomUserInfo> users;
    AudioChannel audio;
    // Shared by OnUserAVInfoState and OnUserVideoState. The user it belongs to is found only in
    // the line.
    CVideoChannelManager::ChannelMap videos;
    RoomUserInfo updatedUser;
    RoomWndState wndState;
    ChatMsgInfo chat;
    // What a remote user reported about its audio, from OnAudioParamRep; a request to change the
    // local audio goes to audioParam instead.
    RemoteAudioParam remoteAudio;
    RemoteVideoParam remoteVideo;
    // Holds the parameters of OnSetVideoParam. The room's video settings from the login are kept
    // apart in roomVideo, and a remote report in remoteVideo.
    VideoParam videoParam;
    AudioParam audioParam;
    std::list<RemoteCameraParam> cameras;
    RemoteCameraParam camera;
    AudioMixParam mixAudio;
    VideoMixParam mixVideo;
    VideoOSDParam osd;
    // Set when a vote starts and overwritten when its result is broadcast, so a test that needs
    // both must look at the first before the second arrives.
    CVoteInfo vote;
    VoteSelectionMap selections;
    std::list<GroupRoomInfo> groups;
    GroupRoomInfo group;
    std::list<uint32_t> closedRooms;
    // Shared by the file, transfer and roll-call callbacks. It starts zeroed, and the lines leave
    // the GUID out, so this member is the place to check it.
    GUID guid{};

    // Puts two fields of the record into the line so that simple tests need not open the member;
    // the result code is kept in the line alone.
    void OnFrontUserLoginRep(int32_t result, const FrontUserLoginInfo& login) override
    {
        frontLogin = login;
        Add("OnFrontUserLoginRep %d %u %s", result, login.dwLocalUserID, login.strLocalNodeID.c_str());
    }
    // The flag is printed as 0 or 1: a list of two rooms with result 0 and the flag set gives
    // "OnFrontRoomListRep 0 2 1".
    void OnFrontRoomListRep(int32_t result, const std::list<RoomInfo>& list, bool top) override
    {
        rooms = list;
        Add("OnFrontRoomListRep %d %zu %d", result, list.size(), top);
    }
    void OnFrontRoomLoginRep(int32_t result, const RoomInfo& info) override
    {
        room = info;
        Add("OnFrontRoomLoginRep %d", result);
    }
    void OnFrontRoomLogoutRep() override { Add("OnFrontRoomLogoutRep"); }
    void OnFrontUserLogoutRep() override { Add("OnFrontUserLogoutRep"); }
    // Either string may be null here. Printing a null pointer with %s is undefined, so the text
    // "(null)" is put in its place, which also keeps null apart from an empty string.
    void OnEntranceConfigRep(const char* platform, const char* center) override
    {
        Add("OnEntranceConfigRep %s %s", platform ? platform : "(null)", center ? center : "(null)");
    }
    void OnSilentNotify() override { Add("OnSilentNotify"); }
    void OnMeetingChar(const std::string& caption, int32_t roll, int32_t color, int32_t size) override
    {
        Add("OnMeetingChar %s %d %d %d", caption.c_str(), roll, color, size);
    }
    void OnCmd6650() override { Add("OnCmd6650"); }
    // Copies all seven records but writes only the result, so a test of the login reply has to
    // check the members one by one.
    void OnLoginRep(int32_t result, const DeptNodeList& n, const DeptNodeList& d, const RoomInfo& r,
                    const RoomConfig& c, const RoomUserInfo& u, const VideoParam& v, const LoginServerInfo& s) override
    {
        nodes = n;
        depts = d;
        room = r;
        roomConfig = c;
        localUser = u;
        roomVideo = v;
        servers = s;
        Add("OnLoginRep %d", result);
    }
    void OnDeptList(const DeptNodeList& d, bool end) override
    {
        depts = d;
        Add("OnDeptList %zu %d", d.size(), end);
    }
    void OnCmd6617() override { Add("OnCmd6617"); }
    // The line gives only the number of users; who they are is in the copied vector.
    void OnUserEnter(const std::vector<RoomUserInfo>& list) override
    {
        users = list;
        Add("OnUserEnter %zu", list.size());
    }
    void OnUserLeave(uint32_t user) override { Add("OnUserLeave %u", user); }
    void OnUserKicked(uint32_t kicker, uint32_t kicked) override { Add("OnUserKicked %u %u", kicker, kicked); }
    void OnCloseRoom(uint32_t reason) override { Add("OnCloseRoom %u", reason); }
    // Small integers widen to int when passed on, so the signed hasVideo can print as -1 while the
    // unsigned flags print 0 to 255. The last number is the count of video channels.
    void OnUserAVInfoState(uint32_t user, uint8_t hasAudio, int8_t hasVideo, uint8_t hasDef, const AudioChannel& a,
                           uint32_t def, const CVideoChannelManager::ChannelMap& v) override
    {
        audio = a;
        videos = v;
        Add("OnUserAVInfoState %u %d %d %d %u %zu", user, hasAudio, hasVideo, hasDef, def, v.size());
    }
    void OnUserAudioState(uint32_t user, uint8_t id, uint8_t state) override
    {
        Add("OnUserAudioState %u %d %d", user, id, state);
    }
    void OnUserDataState(uint32_t user, uint8_t state) override { Add("OnUserDataState %u %d", user, state); }
    void OnUserVideoState(uint32_t user, const CVideoChannelManager::ChannelMap& v) override
    {
        videos = v;
        Add("OnUserVideoState %u %zu", user, v.size());
    }
    void OnUserVNCState(uint32_t user, uint8_t state) override { Add("OnUserVNCState %u %d", user, state); }
    void OnUserVNCAudioState(uint32_t user, uint8_t id) override { Add("OnUserVNCAudioState %u %d", user, id); }
    void OnUserMediaShare(uint32_t user, uint8_t a, uint8_t v, uint8_t state) override
    {
        Add("OnUserMediaShare %u %d %d %d", user, a, v, state);
    }
    void OnUserAudioOutMute(uint32_t user, uint8_t mute) override { Add("OnUserAudioOutMute %u %d", user, mute); }
    void OnUserPrivateTalkState(uint32_t opt, uint32_t user, uint32_t dst, uint8_t state) override
    {
        Add("OnUserPrivateTalkState %u %u %u %d", opt, user, dst, state);
    }
    // Only the user's id goes into the line; changed fields have to be read from updatedUser.
    void OnUserUpdateInfo(const RoomUserInfo& user) override
    {
        updatedUser = user;
        Add("OnUserUpdateInfo %u", user.dwUserID);
    }
    void OnWBMarkState(uint32_t user, uint8_t state) override { Add("OnWBMarkState %u %d", user, state); }
    void OnSetRoomMode(uint8_t v) override { Add("OnSetRoomMode %d", v); }
    void OnSetRoomLock(uint8_t v) override { Add("OnSetRoomLock %d", v); }
    void OnSetRoomRecord(uint8_t v) override { Add("OnSetRoomRecord %d", v); }
    void OnChatMsgCheckResult(uint32_t serial, uint32_t user, int8_t result) override
    {
        Add("OnChatMsgCheckResult %u %u %d", serial, user, result);
    }
    // Both flags stay in the line alone, as the copied window state does not include them.
    void OnWndState(const RoomWndState& state, int8_t valid, uint8_t newProtocol) override
    {
        wndState = state;
        Add("OnWndState %d %d", valid, newProtocol);
    }
    // The line names sender and addressee; the text of the message is checked through the chat
    // member.
    void OnChatMsg(const ChatMsgInfo& msg) override
    {
        chat = msg;
        Add("OnChatMsg %u %u", msg.src_user_id, msg.dst_user_id);
    }
    void OnVNCControlState(uint32_t s, uint32_t d, uint8_t state) override
    {
        Add("OnVNCControlState %u %u %d", s, d, state);
    }
    void OnControlCamera(uint32_t s, uint32_t d, uint8_t command, uint8_t id) override
    {
        Add("OnControlCamera %u %u %d %d", s, d, command, id);
    }
    void OnAudioParamReq(uint32_t s, uint32_t d) override { Add("OnAudioParamReq %u %u", s, d); }
    void OnAudioParamRep(uint32_t s, uint32_t d, const RemoteAudioParam& p) override
    {
        remoteAudio = p;
        Add("OnAudioParamRep %u %u", s, d);
    }
    void OnSetAudioParam(uint32_t s, uint32_t d, const AudioParam& p) override
    {
        audioParam = p;
        Add("OnSetAudioParam %u %u", s, d);
    }
    void OnVideoParamReq(uint32_t s, uint32_t d) override { Add("OnVideoParamReq %u %u", s, d); }
    void OnVideoParamRep(uint32_t s, uint32_t d, const RemoteVideoParam& p) override
    {
        remoteVideo = p;
        Add("OnVideoParamRep %u %u", s, d);
    }
    // The qos value is not part of the copied parameters and is found only as the last number of
    // the line.
    void OnSetVideoParam(uint32_t s, uint32_t d, int8_t qos, const VideoParam& p) override
    {
        videoParam = p;
        Add("OnSetVideoParam %u %u %d", s, d, qos);
    }
    void OnSetVVDev(uint32_t s, uint32_t d, int32_t v) override { Add("OnSetVVDev %u %u %d", s, d, v); }
    void OnCameraParamReq(uint32_t s, uint32_t d) override { Add("OnCameraParamReq %u %u", s, d); }
    void OnCameraParamRep(uint32_t s, uint32_t d, const std::list<RemoteCameraParam>& list) override
    {
        cameras = list;
        Add("OnCameraParamRep %u %u %zu", s, d, list.size());
    }
    void OnSetCameraParam(uint32_t s, uint32_t d, const RemoteCameraParam& c) override
    {
        camera = c;
        Add("OnSetCameraParam %u %u", s, d);
    }
    // The names are separated by single spaces only, so a name that contains a space cannot be
    // split off again; compare the whole line.
    void OnKnockUserNotify(uint32_t user, const char* display, const char* nick, int8_t online) override
    {
        Add("OnKnockUserNotify %u %s %s %d", user, display, nick, online);
    }
    void OnAllowKnockNotify(uint32_t user, bool allow) override { Add("OnAllowKnockNotify %u %d", user, allow); }
    // The line follows the argument order but skips the GUID: sender 5, name "a.txt", size 10,
    // check 7, app 3 and link "x" give "OnSendFileInfo 5 a.txt 10 7 3 x".
    void OnSendFileInfo(uint32_t src, const GUID& g, const char* name, uint32_t size, uint32_t check, uint16_t app,
                        const char* link) override
    {
        guid = g;
        Add("OnSendFileInfo %u %s %u %u %u %s", src, name, size, check, app, link);
    }
    void OnTransDataReceiveInfo(uint32_t s, uint32_t d, const GUID& g, uint8_t state) override
    {
        guid = g;
        Add("OnTransDataReceiveInfo %u %u %d", s, d, state);
    }
    // The line proves just that the call came; both mix records must be checked in their members.
    void OnDefaultAVParam(const AudioMixParam& a, const VideoMixParam& v) override
    {
        mixAudio = a;
        mixVideo = v;
        Add("OnDefaultAVParam");
    }
    void OnOSDParam(const VideoOSDParam& o) override
    {
        osd = o;
        Add("OnOSDParam");
    }
    void OnSysMsg(int32_t type, const char* msg) override { Add("OnSysMsg %d %s", type, msg); }
    // Start, stop and answer of a roll call all overwrite the same guid, so compare it after each
    // step to see that they belong together.
    void OnStartQuickRollCall(uint32_t s, const GUID& g, uint32_t duration) override
    {
        guid = g;
        Add("OnStartQuickRollCall %u %u", s, duration);
    }
    void OnStopQuickRollCall(uint32_t s, const GUID& g) override
    {
        guid = g;
        Add("OnStopQuickRollCall %u", s);
    }
    void OnAckQuickRollCall(uint32_t s, uint32_t d, const GUID& g) override
    {
        guid = g;
        Add("OnAckQuickRollCall %u %u", s, d);
    }
    void OnUserRight(uint32_t user, uint8_t right) override { Add("OnUserRight %u %d", user, right); }
    void OnReqChairRightRet(uint8_t right, int32_t result) override { Add("OnReqChairRightRet %d %d", right, result); }
    void OnRoomEnableChatMsgCheck(int8_t v) override { Add("OnRoomEnableChatMsgCheck %d", v); }
    void OnRoomEnableChat(int8_t v) override { Add("OnRoomEnableChat %d", v); }
    void OnRoomEnableP2PChat(int8_t v) override { Add("OnRoomEnableP2PChat %d", v); }
    void OnRoomEnablePubChat(int8_t v) override { Add("OnRoomEnablePubChat %d", v); }
    void OnRoomEnableSendFile(int8_t v) override { Add("OnRoomEnableSendFile %d", v); }
    void OnRoomEnableSaveWB(int8_t v) override { Add("OnRoomEnableSaveWB %d", v); }
    void OnRoomReservePresenterVideo(int8_t v) override { Add("OnRoomReservePresenterVideo %d", v); }
    void OnRoomEnableVoiceMotivation(int8_t v) override { Add("OnRoomEnableVoiceMotivation %d", v); }
    void OnUserEnableChat(uint32_t user, int8_t v) override { Add("OnUserEnableChat %u %d", user, v); }
    void OnVideoPollPreNotify(uint32_t s, uint32_t user, uint8_t media, uint32_t remain) override
    {
        Add("OnVideoPollPreNotify %u %u %d %u", s, user, media, remain);
    }
    void OnStartVote(uint32_t s, const CVoteInfo& v) override
    {
        vote = v;
        Add("OnStartVote %u", s);
    }
    void OnStopVote(uint32_t s, uint32_t id) override { Add("OnStopVote %u %u", s, id); }
    void OnCloseVote(uint32_t s, uint32_t id) override { Add("OnCloseVote %u %u", s, id); }
    void OnBrdVoteResult(uint32_t s, const CVoteInfo& v) override
    {
        vote = v;
        Add("OnBrdVoteResult %u", s);
    }
    // The number after the vote id is the count of those who gave up, and the last one is the size
    // of the selection map, not a sum of votes.
    void OnVoteResult(uint32_t s, uint32_t id, uint8_t giveUp, const VoteSelectionMap& map) override
    {
        selections = map;
        Add("OnVoteResult %u %u %d %zu", s, id, giveUp, map.size());
    }
    void OnGroupRoomList(const std::list<GroupRoomInfo>& list) override
    {
        groups = list;
        Add("OnGroupRoomList %zu", list.size());
    }
    void OnUserGroupState(uint32_t user, uint8_t state) override { Add("OnUserGroupState %u %d", user, state); }
    // Writes the room id out of the record, so a test can tell which group was entered without
    // opening the member.
    void OnEnterGroupRoomRep(uint32_t src, const GroupRoomInfo& g, uint8_t right) override
    {
        group = g;
        Add("OnEnterGroupRoomRep %u %u %d", src, g.dwRoomID, right);
    }
    void OnUserEnterMainRoomRep(uint32_t src) override { Add("OnUserEnterMainRoomRep %u", src); }
    // The line tells how many rooms were closed; their ids are in closedRooms.
    void OnCloseGroupRoom(const std::list<uint32_t>& list) override
    {
        closedRooms = list;
        Add("OnCloseGroupRoom %zu", list.size());
    }
    void OnH323VideoMode(int32_t mode) override { Add("OnH323VideoMode %d", mode); }

private:
    // The attribute lets the compiler check the arguments against the format. The hidden object
    // pointer counts as argument 1, so the format is number 2 and the values begin at 3.
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        // A longer line is cut to 2047 characters plus the final zero, so very long texts cannot
        // be compared in full through the lines.
        char line[2048];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        // The text is copied into a string of its own, so the local buffer may vanish when the
        // method returns.
        calls.emplace_back(line);
    }
};

} // namespace conftest
