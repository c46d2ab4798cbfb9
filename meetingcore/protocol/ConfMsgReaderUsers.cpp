// Participant commands: the user lists, arrivals and departures, channel information, state
// changes and knocks.
#include "meetingcore/ConfLog.h"
#include "meetingcore/protocol/ConfMsgReadValues.h"
#include "meetingcore/protocol/ConfMsgReaderParts.h"

#include <vector>

using tinyxml2::XMLElement;

namespace confread {

namespace {

// Knock names fill 256-byte fields; the detail texts of a user update too.
constexpr size_t kKnockNameBytes = 256;
constexpr size_t kUserInfoBytes = 256;
// The same bits as -1 cast to uint32_t. Commands 6604 and 6504 report this id when they carry no
// UserID.
constexpr uint32_t kNoUser = 0xFFFFFFFF;

// The cast keeps the low eight bits and checks no range: 256 becomes 0 and -1 becomes 255. The
// default passes through the same cast.
uint8_t Byte(XMLElement* parent, const char* name, int32_t def)
{
    return static_cast<uint8_t>(IntOr(parent, name, def));
}

// The values every user list has; false when a required one is missing.
bool ReadListUser(XMLElement* element, RoomUserInfo& user)
{
    int32_t id = 0;
    int32_t right = 0;
    int32_t level = 0;
    // Five values are required, and the chain stops at the first one missing. The two names go
    // straight into the record, so after a false return it may be half filled and must be thrown
    // away, as ReadUserList does.
    if (!ReadInt(element, "UserID", id) || !ReadInt(element, "Right", right) ||
        !ReadInt(element, "UserLevel", level) || !ReadText(element, "Name", user.strUserName) ||
        !ReadText(element, "DisplayName", user.strNickName))
        return false;
    user.dwUserID = static_cast<uint32_t>(id);
    user.bUserRight = static_cast<uint8_t>(right);
    user.bUserLevel = static_cast<uint8_t>(level);
    user.nSeatList = IntOr(element, "SeatList", 0);
    // From here on the results of ReadText are ignored on purpose: a user without a node,
    // department, address or phone still counts as complete.
    ReadText(element, "UserNodeID", user.strNodeID);
    ReadText(element, "DeptID", user.strDeptID);
    ReadText(element, "UserIP", user.strUserIP);
    user.bSex = Byte(element, "Sex", 0);
    ReadText(element, "Tel", user.strTel);
    ReadText(element, "Mobile", user.strMobile);
    ReadText(element, "EMail", user.strEMail);
    return true;
}

// The room's users (6602); false ends the list.
bool ReadRoomUser(XMLElement* element, RoomUserInfo& user)
{
    int32_t dataState = 0;
    int32_t vncState = 0;
    // The shared values are read first, then two more that only this list requires. A user that
    // would pass as a member in 6603 can therefore still fail here.
    if (!ReadListUser(element, user) || !ReadInt(element, "DataState", dataState) ||
        !ReadInt(element, "VNCState", vncState))
        return false;
    user.bDataState = static_cast<uint8_t>(dataState);
    user.bVNCState = static_cast<uint8_t>(vncState);
    // An absent id gives 255, which stays distinct from a sent 0. ReadMember sets 0 instead.
    user.bVNCAudioID = Byte(element, "VNCAudioID", 255);
    user.bGroupState = Byte(element, "GroupState", 0);
    user.bWBMarkState = Byte(element, "WBMarkState", 0);
    user.bUserType = Byte(element, "UserType", 0);
    user.nDefVideoDevID = IntOr(element, "DefVideoDevID", 0);
    user.bAudioShareID = Byte(element, "AudioShareID", 0);
    user.bVideoShareID = Byte(element, "VideoShareID", 0);
    user.bMediaShareState = Byte(element, "MediaShareState", 0);
    user.bAudioOutMute = Byte(element, "AudioOutMute", 0);
    // The terminal type and the chat permission default to 1, not 0, so a user sent without
    // EnableChat arrives with chat enabled.
    user.TerminalType = IntOr(element, "TerminalType", 1);
    user.bEnableChat = Byte(element, "EnableChat", 1);
    // Set here and not read from the element. ReadMember sets bUserState to 1, and since both
    // lists arrive through OnUserEnter, this field is what tells a room user from an offline
    // member.
    user.bUserState = 0;
    user.bEnableWaterMark = 0;

    // The last complete audio channel wins; the first incomplete one ends the search.
    for (XMLElement* audio = element->FirstChildElement("Audio"); audio; audio = audio->NextSiblingElement("Audio"))
    {
        // The values go into locals first and are copied only when all three were read, so an
        // incomplete element can't damage the channel already stored. With channel 1 complete,
        // channel 2 lacking State and channel 3 complete, channel 1 stays and channel 3 is not
        // looked at.
        int32_t id = 0;
        int32_t state = 0;
        std::string name;
        if (!ReadInt(audio, "ID", id) || !ReadText(audio, "Name", name) || !ReadInt(audio, "State", state))
            break;
        user.audioChannel.bID = static_cast<uint8_t>(id);
        user.audioChannel.strName = name;
        user.audioChannel.bState = static_cast<uint8_t>(state);
        user.audioChannel.bHasAudio = 1;
    }
    for (XMLElement* video = element->FirstChildElement("Video"); video; video = video->NextSiblingElement("Video"))
    {
        VideoChannel channel;
        int32_t id = 0;
        int32_t state = 0;
        // An incomplete video ends the search but keeps the user and the channels already added.
        // Unlike audio, where one slot is overwritten, each complete video is added to the
        // manager.
        if (!ReadInt(video, "ID", id) || !ReadText(video, "Name", channel.strName) || !ReadInt(video, "State", state))
            break;
        channel.bID = static_cast<uint8_t>(id);
        channel.bState = static_cast<uint8_t>(state);
        channel.bHasVideo = 1;
        channel.bRecvVideo = 0;
        user.vclMgr.AddChannel(channel);
    }
    if (XMLElement* talk = Child(element, "PrivateTalk"))
    {
        int32_t dst = 0;
        int32_t state = 0;
        // A user may have no PrivateTalk, but one that is present must be complete. Otherwise the
        // whole user fails and ends the list, which is stricter than the handling of Audio and
        // Video above.
        if (!ReadInt(talk, "DstUserID", dst) || !ReadInt(talk, "State", state))
            return false;
        user.dwPrivateTalkDstUserID = static_cast<uint32_t>(dst);
        user.bPrivateTalkState = static_cast<uint8_t>(state);
    }
    return true;
}

// The member list (6603): offline members, every state at 0.
bool ReadMember(XMLElement* element, RoomUserInfo& user)
{
    if (!ReadListUser(element, user))
        return false;
    // These four values are fixed for a member and not looked up in the element.
    user.bUserState = 1;
    user.bUserType = 1;
    user.TerminalType = 1;
    user.bVNCAudioID = 0;
    user.bCallRight = Byte(element, "CallRight", 0);
    // Three outcomes are kept apart: no BuyServer gives 0xFFFFFFFF, a negative one gives 0, and
    // others pass unchanged. Because -1 is turned into 0, a sent number can never be mistaken for
    // the "not announced" mark.
    int32_t buy = 0;
    if (!ReadInt(element, "BuyServer", buy))
        user.dwBuyServer = 0xFFFFFFFF; // not announced
    else
        user.dwBuyServer = buy < 0 ? 0 : static_cast<uint32_t>(buy);
    return true;
}

// Both lists share this loop and the same callback; the id only selects the element reader.
// Anything other than 6602 is read as a member, so a new list id needs its own branch here as well
// as a case in DispatchUserCommand.
void ReadUserList(uint16_t id, XMLElement* cmd, IConfMsgReadCallback* callback)
{
    std::vector<RoomUserInfo> users;
    for (XMLElement* element = cmd->FirstChildElement("User"); element; element = element->NextSiblingElement("User"))
    {
        // A fresh record for each element, so that optional values and video channels of one user
        // don't carry over to the next.
        RoomUserInfo user;
        if (!(id == 6602 ? ReadRoomUser(element, user) : ReadMember(element, user)))
        {
            ConfLog("ProcessMsg:Command:%u user list ends at an incomplete user.\n", static_cast<unsigned>(id));
            // The users before the incomplete one are still delivered, those after it are not. If
            // the second of three users lacks Right, the callback gets only the first.
            break;
        }
        users.push_back(std::move(user));
    }
    // Called for an empty list too, so the receiver must cope with zero users.
    callback->OnUserEnter(users);
}

// Everything is collected before the single callback at the end. A channel without a Name
// therefore drops the whole command, and the receiver never sees half of an update.
void ReadAVInfo(XMLElement* cmd, IConfMsgReadCallback* callback)
{
    int32_t user = -1;
    const bool hasUser = ReadInt(cmd, "UserID", user);
    AudioChannel audio;
    uint8_t hasAudio = 0;
    if (XMLElement* element = Child(cmd, "Audio"))
    {
        if (!ReadText(element, "Name", audio.strName))
            return;
        audio.nOperation = IntOr(element, "Operation", 0);
        audio.bID = Byte(element, "ID", 0);
        audio.bHasAudio = 1;
        hasAudio = 1;
    }
    // The separate flag is needed because 0 can also be sent as a device id; the receiver must
    // look at the flag before it uses the number.
    int32_t defDev = 0;
    const bool hasDefDev = ReadInt(cmd, "DefVideoDevID", defDev);
    CVideoChannelManager::ChannelMap videos;
    for (XMLElement* element = cmd->FirstChildElement("Video"); element; element = element->NextSiblingElement("Video"))
    {
        VideoChannel channel;
        if (!ReadText(element, "Name", channel.strName))
            return;
        channel.nOperation = IntOr(element, "Operation", 0);
        channel.bID = Byte(element, "ID", 0);
        channel.bState = 0;
        channel.bHasVideo = 1;
        // Keyed by channel id: a later Video with the same ID replaces the earlier one, and those
        // without an ID all share key 0.
        videos[channel.bID] = channel;
    }
    if (!hasUser)
        return;
    callback->OnUserAVInfoState(static_cast<uint32_t>(user), hasAudio, videos.empty() ? 0 : 1, hasDefDev ? 1 : 0,
                                audio, static_cast<uint32_t>(defDev), videos);
}

// Each value present in the command becomes its own callback, in the fixed order below, so one
// command may cause several calls or none. A missing value only skips its own call.
void ReadUserState(XMLElement* cmd, IConfMsgReadCallback* callback)
{
    int32_t raw = -1;
    const bool hasUser = ReadInt(cmd, "UserID", raw);
    const uint32_t user = static_cast<uint32_t>(raw);
    // Reused for each value below. It is passed on only inside the branch of a successful ReadInt,
    // so the number of an earlier attribute can't leak into a later callback.
    int32_t value = 0;
    if (hasUser)
    {
        XMLElement* audio = Child(cmd, "Audio");
        // State decides whether there is anything to report; a missing ID is reported as channel
        // 255.
        if (audio && ReadInt(audio, "State", value))
            callback->OnUserAudioState(user, Byte(audio, "ID", 255), static_cast<uint8_t>(value));
        CVideoChannelManager::ChannelMap videos;
        for (XMLElement* video = cmd->FirstChildElement("Video"); video; video = video->NextSiblingElement("Video"))
        {
            // Here a missing ID or State counts as 0 and drops nothing, and no Name is needed.
            // Only the id and the state are filled from the element, so the receiver should not
            // treat these as full channel descriptions.
            VideoChannel channel;
            channel.bID = Byte(video, "ID", 0);
            channel.bState = Byte(video, "State", 0);
            videos[channel.bID] = channel;
        }
        if (cmd->FirstChildElement("Video"))
            callback->OnUserVideoState(user, videos);
        if (ReadInt(cmd, "DataState", value))
            callback->OnUserDataState(user, static_cast<uint8_t>(value));
        if (ReadInt(cmd, "VNCState", value))
            callback->OnUserVNCState(user, static_cast<uint8_t>(value));
        if (ReadInt(cmd, "VNCAudioID", value))
            callback->OnUserVNCAudioState(user, static_cast<uint8_t>(value));
        if (ReadInt(cmd, "WBMarkState", value))
            callback->OnWBMarkState(user, static_cast<uint8_t>(value));
        XMLElement* talk = Child(cmd, "PrivateTalk");
        int32_t opt = 0;
        int32_t dst = 0;
        int32_t state = 0;
        // Three users are involved: OptUserID is passed first as the operator, the command's own
        // UserID second and DstUserID third as the partner. All of them and State must be present.
        if (talk && ReadInt(talk, "OptUserID", opt) && ReadInt(talk, "DstUserID", dst) &&
            ReadInt(talk, "State", state))
            callback->OnUserPrivateTalkState(static_cast<uint32_t>(opt), user, static_cast<uint32_t>(dst),
                                             static_cast<uint8_t>(state));
    }
    // The rest is passed whatever the user id (no UserID: 0xFFFFFFFF).
    int32_t audioShare = 0;
    int32_t videoShare = 0;
    // The two share ids count only as a pair. A missing MediaShareState is passed as 2, while
    // ReadRoomUser uses 0 for it.
    if (ReadInt(cmd, "AudioShareID", audioShare) && ReadInt(cmd, "VideoShareID", videoShare))
        callback->OnUserMediaShare(user, static_cast<uint8_t>(audioShare), static_cast<uint8_t>(videoShare),
                                   Byte(cmd, "MediaShareState", 2));
    if (ReadInt(cmd, "AudioOutMute", value))
        callback->OnUserAudioOutMute(user, static_cast<uint8_t>(value));
    if (ReadInt(cmd, "Right", value))
        callback->OnUserRight(user, static_cast<uint8_t>(value));
    if (ReadInt(cmd, "EnableChat", value))
        callback->OnUserEnableChat(user, static_cast<int8_t>(value));
    if (ReadInt(cmd, "GroupState", value))
        callback->OnUserGroupState(user, static_cast<uint8_t>(value));
    if (XMLElement* info = Child(cmd, "Info"))
    {
        // Only the id, the sex and four texts are filled in. The receiver must merge these fields
        // into its own record, since copying the whole one would overwrite rights, states and
        // channels with defaults.
        RoomUserInfo updated;
        updated.dwUserID = user;
        updated.bSex = Byte(info, "Sex", 0);
        ReadTextBelow(info, "DisplayName", updated.strNickName, kUserInfoBytes);
        ReadTextBelow(info, "Tel", updated.strTel, kUserInfoBytes);
        ReadTextBelow(info, "Mobile", updated.strMobile, kUserInfoBytes);
        ReadTextBelow(info, "EMail", updated.strEMail, kUserInfoBytes);
        callback->OnUserUpdateInfo(updated);
    }
}

void ReadKnock(XMLElement* cmd, IConfMsgReadCallback* callback)
{
    // Checked before anything is read, so a name that is too long drops the knock instead of
    // arriving cut.
    if (IsTooLong(cmd, "DisplayName", kKnockNameBytes) || IsTooLong(cmd, "NickName", kKnockNameBytes))
    {
        ConfLog("ProcessMsg:Command:6604 dropped: a name does not fit.\n");
        return;
    }
    std::string display;
    int32_t online = 0;
    if (!ReadText(cmd, "DisplayName", display) || !ReadInt(cmd, "Online", online))
        return;
    const std::string nick = TextOr(cmd, "NickName");
    // The two text pointers belong to local strings and are valid only during the call; a receiver
    // that keeps a name must copy it.
    callback->OnKnockUserNotify(UIntOr(cmd, "UserID", kNoUser), display.c_str(), nick.c_str(),
                                static_cast<int8_t>(online));
}

} // namespace

// True means that the id belongs to this group, not that a callback ran: a 6605 without UserID
// still returns true. False is left for foreign ids. The command and the callback are used without
// a null check, so the caller must supply both.
bool DispatchUserCommand(uint16_t id, XMLElement* cmd, IConfMsgReadCallback* callback)
{
    int32_t value = 0;
    switch (id)
    {
    case 6602:
    case 6603:
        ReadUserList(id, cmd, callback);
        return true;
    case 6605:
        if (ReadInt(cmd, "UserID", value))
            callback->OnUserLeave(static_cast<uint32_t>(value));
        return true;
    case 6606:
    {
        // Absent ids read as 0, so one test rejects both a missing and a zero id on either side.
        const uint32_t kicker = UIntOr(cmd, "KickID", 0);
        const uint32_t kicked = UIntOr(cmd, "UserID", 0);
        if (kicker && kicked)
            callback->OnUserKicked(kicker, kicked);
        return true;
    }
    case 6608: ReadAVInfo(cmd, callback); return true;
    case 6609: ReadUserState(cmd, callback); return true;
    case 6604: ReadKnock(cmd, callback); return true;
    case 6504:
        // Always reported, unlike 6605: without UserID the receiver gets kNoUser, and without
        // Allow the answer is a refusal.
        callback->OnAllowKnockNotify(UIntOr(cmd, "UserID", kNoUser), IntOr(cmd, "Allow", 0) != 0);
        return true;
    default:
        return false;
    }
}

} // namespace confread
