// The requests that carry room records: the shared screen layout, chat, channel information,
// participant details, mixing and overlay parameters, group rooms and call-out invitations.
#include "meetingcore/protocol/ConfMsgProcessor.h"

#include "confproto/ConfXmlMsg.h"
#include "meetingcore/protocol/ConfMsgWriteValues.h"
#include "meetingcore/ConfLog.h"

#include <cstring>
#include <string>

using confwrite::AddCutString;
using tinyxml2::XMLElement;

namespace {

// The reader's limits: texts must stay shorter than these buffers.
constexpr size_t kLiveUserNameBytes = 511;
// One byte below a 32-byte buffer, which leaves room for the terminator; the other two limits
// follow the same pattern.
constexpr size_t kFontNameBytes = 31;
constexpr size_t kUserInfoTextBytes = 255;

// Creates a named child and links it at the end of parent. The node comes from the parent's own
// document, as tinyxml2 requires, and that document owns it, so callers must not delete the
// result.
XMLElement* AddGroup(XMLElement* parent, const char* name)
{
    XMLElement* group = parent->GetDocument()->NewElement(name);
    parent->InsertEndChild(group);
    return group;
}

// Writes one area of the V3 layout with its blocks as Item entries in list order. The caller
// decides whether the area belongs in the message; an area without blocks is written without
// items.
void AddDataArea(XMLElement* parent, const AreaData& area)
{
    XMLElement* element = AddGroup(parent, "DataArea");
    XmlMsg_AddValInt(element, "ID", int32_t{area.id});
    XmlMsg_AddValInt(element, "ScreenID", int32_t{area.screenID});
    XmlMsg_AddValInt(element, "Style", area.style);
    XmlMsg_AddValInt(element, "UserData", area.userData);
    for (const DataBlock& block : area.dataBlockList)
    {
        XMLElement* item = AddGroup(element, "Item");
        XmlMsg_AddValInt(item, "Pos", int32_t{block.pos});
        XmlMsg_AddValInt(item, "Data", block.dataID);
        XmlMsg_AddValInt(item, "Type", block.dataType);
        XmlMsg_AddValInt(item, "UserData", block.userData);
    }
}

void AddOSD(XMLElement* parent, const char* name, const OSDSetting& osd)
{
    XMLElement* element = AddGroup(parent, name);
    XmlMsg_AddValInt(element, "Pos", osd.nPos);
    XmlMsg_AddValInt(element, "Size", osd.nSize);
    XmlMsg_AddValInt(element, "Color", osd.dwColor);
}

} // namespace

// Sends the layout twice in one command: first as flat fields and Video entries in the root for
// the old form, then as the V3 group. The old form is taken from an adjusted copy, the V3 group
// from the untouched state.
void CConfMsgProcessor::WriteWndState(const RoomWndState& state, uint8_t validFullMode)
{
    // Only the layout of screen 0 is sent; for another screen the call ends silently with no
    // command and no log line. The V3 ScreenID below is therefore 0 whenever it is written.
    if (state.screenID != 0)
        return;
    Cmd cmd(6513);

    // The old form names the active data by the type of the tab block at the active position.
    RoomWndState old = state;
    // The value 1 stays when no block sits at the active position. With userData 2 and blocks at
    // position 1 (type 3) and position 2 (type 5), the result is 5; with userData 7 it is 1. The
    // first match wins.
    int32_t dataActive = 1;
    for (const DataBlock& block : old.tabArea.dataBlockList)
    {
        if (static_cast<int32_t>(block.pos) == old.tabArea.userData)
        {
            dataActive = block.dataType;
            break;
        }
    }
    // The type replaces the position in the copy before GetLayoutMode runs, so that call sees the
    // translated value. The V3 group must keep reading from state, or its tab area would carry a
    // type where a position belongs.
    old.tabArea.userData = dataActive;
    int32_t mode = 0;
    int32_t full = 0;
    old.GetLayoutMode(&mode, &full);
    XmlMsg_AddValInt(cmd.root, "Mode", mode);
    XmlMsg_AddValInt(cmd.root, "Full", full);
    XmlMsg_AddValInt(cmd.root, "DataActive", old.tabArea.userData);
    XmlMsg_AddValInt(cmd.root, "VideoRelayID", old.splitArea.userData);
    XmlMsg_AddValInt(cmd.root, "FullVideoID", old.fullDataBlock.dataID);
    XmlMsg_AddValInt(cmd.root, "FullVideoMediaID", old.fullDataBlock.userData);
    XmlMsg_AddValInt(cmd.root, "ValidFullMode", int32_t{validFullMode});
    // The old form lists the split area only when it lies on screen 0, and only its video blocks.
    // Blocks of other types appear in the V3 group alone.
    if (old.splitArea.screenID == 0)
    {
        for (const DataBlock& block : old.splitArea.dataBlockList)
        {
            if (block.dataType != RoomWndState::kVideoDataType)
                continue;
            XMLElement* video = AddGroup(cmd.root, "Video");
            XmlMsg_AddValInt(video, "UserID", block.dataID);
            XmlMsg_AddValInt(video, "MediaID", block.userData);
            XmlMsg_AddValInt(video, "Pos", int32_t{block.pos});
        }
    }

    XMLElement* v3 = AddGroup(cmd.root, "V3");
    XmlMsg_AddValInt(v3, "ScreenID", int32_t{state.screenID});
    XmlMsg_AddValInt(v3, "LayoutMode", state.layoutMode);
    // With no area IDs the whole FullArea group is left out, including its style and user data.
    // Otherwise the IDs follow as repeated ID entries.
    if (!state.fullArea.idSet.empty())
    {
        XMLElement* fullArea = AddGroup(v3, "FullArea");
        XmlMsg_AddValInt(fullArea, "Style", state.fullArea.style);
        XmlMsg_AddValInt(fullArea, "UserData", state.fullArea.userData);
        for (uint8_t id : state.fullArea.idSet)
            XmlMsg_AddValInt(fullArea, "ID", int32_t{id});
    }
    // V3 also sends the type of the full-screen block, which the flat fields above leave out.
    XmlMsg_AddValInt(v3, "FullDataType", state.fullDataBlock.dataType);
    XmlMsg_AddValInt(v3, "FullDataID", state.fullDataBlock.dataID);
    XmlMsg_AddValInt(v3, "FullUserData", state.fullDataBlock.userData);
    XmlMsg_AddValInt(v3, "ValidFullMode", int32_t{validFullMode});
    // The tab and split areas are checked separately, since either can lie on another screen while
    // the state itself is for screen 0.
    if (state.tabArea.screenID == 0)
        AddDataArea(v3, state.tabArea);
    if (state.splitArea.screenID == 0)
        AddDataArea(v3, state.splitArea);
    Send(cmd);

    // A null file makes the tinyxml2 printer write to memory, and compact mode keeps the logged
    // XML free of line breaks. The text from CStr belongs to the printer, so it must be used while
    // the printer exists.
    tinyxml2::XMLPrinter printer(nullptr, true);
    cmd.root->Accept(&printer);
    ConfLog("Write:%s.\n", printer.CStr());
}

// Adds the chat fields directly to parent, so that a plain message (6512) and a check result
// (6529) describe a message identically. The message text is written without a length cut, unlike
// the font and sender names.
void CConfMsgProcessor::AddChatBody(XMLElement* parent, const ChatMsgInfo& msg)
{
    XmlMsg_AddValInt(parent, "SrcUserID", msg.src_user_id);
    XmlMsg_AddValInt(parent, "DstUserID", msg.dst_user_id);
    XmlMsg_AddValInt(parent, "Color", msg.color);
    XmlMsg_AddValString(parent, "Text", msg.msg.c_str());
    // The font is optional; without one the Font group is omitted, not sent with default values.
    if (msg.font)
    {
        const ChatFont& font = *msg.font;
        XMLElement* element = AddGroup(parent, "Font");
        // The face name is a fixed array that may be filled to its last byte with no terminator,
        // so strnlen stops at the array size before the copy is made.
        const std::string face(font.lfFaceName, strnlen(font.lfFaceName, sizeof(font.lfFaceName)));
        // Wrapping the cut text in std::string gives SetAttribute a terminated pointer. The
        // temporary lasts until the end of the statement, and tinyxml2 keeps its own copy.
        element->SetAttribute("Name", std::string(XmlMsg_CutText(face.c_str(), kFontNameBytes)).c_str());
        element->SetAttribute("Width", font.lfWidth);
        element->SetAttribute("Height", font.lfHeight);
        element->SetAttribute("Weight", font.lfWeight);
        element->SetAttribute("Underline", static_cast<int>(font.lfUnderline));
        element->SetAttribute("StrikeOut", static_cast<int>(font.lfStrikeOut));
        element->SetAttribute("CharSet", static_cast<int>(font.lfCharSet));
        element->SetAttribute("Italic", static_cast<int>(font.lfItalic));
    }
    XmlMsg_AddValInt(parent, "SrcUserType", msg.src_real_user.user_type);
    XmlMsg_AddValInt(parent, "SrcLiveUserId", msg.src_real_user.user_id);
    // The core keeps names as UTF-8 already; the reader takes them below 512 bytes.
    AddCutString(parent, "SrcLiveUserName", msg.src_real_user.display_name.c_str(), kLiveUserNameBytes);
    // The receiver is described by type and ID only; a display name is sent just for the sender.
    XmlMsg_AddValInt(parent, "DstUserType", msg.dst_real_user.user_type);
    XmlMsg_AddValInt(parent, "DstLiveUserId", msg.dst_real_user.user_id);
}

void CConfMsgProcessor::WriteChatMsg(const ChatMsgInfo& msg)
{
    Cmd cmd(6512);
    AddChatBody(cmd.root, msg);
    Send(cmd);
}

void CConfMsgProcessor::WriteChatMsgCheckResult(const ChatMsgInfo& msg, uint8_t result)
{
    // The serial number and verdict come first, followed by the full message, so the receiver need
    // not have kept the original.
    Cmd cmd(6529);
    XmlMsg_AddValInt(cmd.root, "SerialNumber", msg.msg_number);
    XmlMsg_AddValInt(cmd.root, "CheckResult", int32_t{result});
    AddChatBody(cmd.root, msg);
    Send(cmd);
}

// Here name is the XML tag, "Audio" or "Video", while channelName is the value of the Name field.
// The four writers of command 6508 share this form.
void CConfMsgProcessor::AddChannel(XMLElement* parent, const char* name, int32_t operation, uint8_t id,
                                   const std::string& channelName)
{
    XMLElement* element = AddGroup(parent, name);
    XmlMsg_AddValInt(element, "Operation", operation);
    XmlMsg_AddValInt(element, "ID", int32_t{id});
    XmlMsg_AddValString(element, "Name", channelName.c_str());
}

void CConfMsgProcessor::WriteUserAvInfo(uint32_t userID, const AudioChannel& audio, int32_t defVideoDevID,
                                        const CVideoChannelManager::ChannelMap& videos)
{
    Cmd cmd(6508);
    XmlMsg_AddValInt(cmd.root, "UserID", userID);
    // Audio is skipped when the user has none, whereas WriteUserAudioInfo writes its channel
    // without this check. The default device below is sent even when the video map is empty.
    if (audio.bHasAudio)
        AddChannel(cmd.root, "Audio", audio.nOperation, audio.bID, audio.strName);
    XmlMsg_AddValInt(cmd.root, "DefVideoDevID", defVideoDevID);
    // The map key is not used; the ID sent is the one stored in the channel record.
    for (const auto& [id, video] : videos)
        AddChannel(cmd.root, "Video", video.nOperation, video.bID, video.strName);
    Send(cmd);
}

void CConfMsgProcessor::WriteUserVideoInfo(uint32_t userID, const VideoChannel& video)
{
    // Same command number as the full report, but with a single video channel and neither audio
    // nor default device.
    Cmd cmd(6508);
    XmlMsg_AddValInt(cmd.root, "UserID", userID);
    AddChannel(cmd.root, "Video", video.nOperation, video.bID, video.strName);
    Send(cmd);
}

void CConfMsgProcessor::WriteUserAudioInfo(uint32_t userID, const AudioChannel& audio)
{
    Cmd cmd(6508);
    XmlMsg_AddValInt(cmd.root, "UserID", userID);
    AddChannel(cmd.root, "Audio", audio.nOperation, audio.bID, audio.strName);
    Send(cmd);
}

void CConfMsgProcessor::WriteUserVideoInfoWithDefDev(uint32_t userID, const VideoChannel& video,
                                                     int32_t defVideoDevID)
{
    Cmd cmd(6508);
    XmlMsg_AddValInt(cmd.root, "UserID", userID);
    AddChannel(cmd.root, "Video", video.nOperation, video.bID, video.strName);
    XmlMsg_AddValInt(cmd.root, "DefVideoDevID", defVideoDevID);
    Send(cmd);
}

void CConfMsgProcessor::WriteUserUpdateInfo(const RoomUserInfo& user)
{
    Cmd cmd(6509);
    XmlMsg_AddValInt(cmd.root, "UserID", user.dwUserID);
    // Only the user ID stays in the root; the details go into the Info group. Its four texts are
    // each cut to 255 bytes.
    XMLElement* info = AddGroup(cmd.root, "Info");
    XmlMsg_AddValInt(info, "Sex", int32_t{user.bSex});
    AddCutString(info, "DisplayName", user.strNickName.c_str(), kUserInfoTextBytes);
    AddCutString(info, "Tel", user.strTel.c_str(), kUserInfoTextBytes);
    AddCutString(info, "Mobile", user.strMobile.c_str(), kUserInfoTextBytes);
    AddCutString(info, "EMail", user.strEMail.c_str(), kUserInfoTextBytes);
    Send(cmd);
}

void CConfMsgProcessor::WriteSetAVMixParam(uint8_t enableDefault, const AudioMixParam& audio,
                                           const VideoMixParam& video)
{
    Cmd cmd(6521);
    // The flag does not suppress anything: the audio and video groups are written whatever its
    // value.
    XmlMsg_AddValInt(cmd.root, "EnableDefault", int32_t{enableDefault});
    XMLElement* a = AddGroup(cmd.root, "Audio");
    XmlMsg_AddValInt(a, "FecType", audio.nFecType);
    XmlMsg_AddValInt(a, "EncoderID", audio.nEncoderID);
    XMLElement* v = AddGroup(cmd.root, "Video");
    XmlMsg_AddValInt(v, "Width", video.nWidth);
    XmlMsg_AddValInt(v, "Height", video.nHeight);
    XmlMsg_AddValInt(v, "FrameRate", video.nFrameRate);
    XmlMsg_AddValInt(v, "EncoderID", video.nEncoderID);
    XmlMsg_AddValInt(v, "EncoderMode", video.nEncoderMode);
    XmlMsg_AddValInt(v, "Bitrate", video.nBitrate);
    XmlMsg_AddValInt(v, "VBRQuality", video.nVBRQuality);
    XmlMsg_AddValInt(v, "KeyFrameInterval", video.nKeyFrameInterval);
    Send(cmd);
}

void CConfMsgProcessor::WriteSetOSDParam(const VideoOSDParam& osd)
{
    Cmd cmd(6522);
    // Both overlays use the same three fields and differ only by tag, so the tag names must stay
    // distinct.
    AddOSD(cmd.root, "DateTime", osd.DateTime);
    AddOSD(cmd.root, "UserName", osd.UserName);
    Send(cmd);
}

void CConfMsgProcessor::WriteCreateGroupRoom(const std::list<GroupRoomInfo>& rooms)
{
    Cmd cmd(6523);
    // All rooms travel in one command, one RoomInfo each. An empty list still sends the command,
    // unlike the call invitations below, which return early.
    for (const GroupRoomInfo& room : rooms)
    {
        XMLElement* info = AddGroup(cmd.root, "RoomInfo");
        XmlMsg_AddValString(info, "Theme", room.strTheme.c_str());
        XmlMsg_AddValInt(info, "MaxUserCount", room.dwMaxUserCount);
        XmlMsg_AddValInt(info, "EnableJoin", int32_t{room.bEnableJoin});
        XmlMsg_AddValInt(info, "EnableLeave", int32_t{room.bEnableLeave});
        // The user ID is taken from the record and not from the map key. WriteEnterGroupRoomReq
        // writes its User entries the same way, but directly in the root beside RoomID.
        for (const auto& [id, user] : room.mapUser)
        {
            XMLElement* element = AddGroup(info, "User");
            XmlMsg_AddValInt(element, "ID", user.dwUserID);
            XmlMsg_AddValInt(element, "Right", int32_t{user.bUserRight});
        }
    }
    Send(cmd);
}

void CConfMsgProcessor::WriteEnterGroupRoomReq(uint32_t roomID, const std::map<uint32_t, GroupRoomUser>& users)
{
    Cmd cmd(6524);
    XmlMsg_AddValInt(cmd.root, "RoomID", roomID);
    for (const auto& [id, user] : users)
    {
        XMLElement* element = AddGroup(cmd.root, "User");
        XmlMsg_AddValInt(element, "ID", user.dwUserID);
        XmlMsg_AddValInt(element, "Right", int32_t{user.bUserRight});
    }
    Send(cmd);
}

void CConfMsgProcessor::WriteCallInvitation(const CallUserList& callees, int32_t callType)
{
    if (callees.empty())
        return;
    // Here 6741 is the command number itself. The vote close request also uses 6741, but as a
    // relay number inside command 6700, so the two do not collide.
    Cmd cmd(6741);
    XmlMsg_AddValInt(cmd.root, "CallType", callType);
    for (const CallUserInfo& callee : callees)
    {
        XMLElement* info = AddGroup(cmd.root, "ReqCallInfo");
        // A hidden user ID is sent as 0, but the callee's number and nickname are still written in
        // full.
        XmlMsg_AddValInt(info, "CalleeUserID", callee.bHideUserID ? 0u : callee.dwCalleeUserID);
        XmlMsg_AddValString(info, "CalleeNum", callee.strCalleeNum.c_str());
        XmlMsg_AddValString(info, "CalleeNickName", callee.strCalleeNickName.c_str());
    }
    Send(cmd);
}

void CConfMsgProcessor::WriteCallInvitationByList(const std::list<std::string>& numbers, int32_t callType)
{
    if (numbers.empty())
        return;
    // This form carries bare numbers in one shared ReqCallList, where WriteCallInvitation writes a
    // ReqCallInfo per callee. As there, an empty list sends nothing.
    Cmd cmd(6743);
    XmlMsg_AddValInt(cmd.root, "CallType", callType);
    XMLElement* list = AddGroup(cmd.root, "ReqCallList");
    for (const std::string& number : numbers)
        XmlMsg_AddValString(list, "CalleeNum", number.c_str());
    Send(cmd);
}
