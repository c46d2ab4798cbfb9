// Room-server pushes: room settings, chair right, chat and its check, the shared layout,
// captions, files, system messages, default media parameters, overlays, group rooms and
// department lists.
#include "meetingcore/ConfLog.h"
#include "meetingcore/protocol/ConfMsgReadValues.h"
#include "meetingcore/protocol/ConfMsgReaderParts.h"
#include "wbase/WClock.h"

#include <cstring>

using tinyxml2::XMLElement;

namespace confread {

namespace {

// The font face and the real sender's name fill fixed fields of these sizes.
constexpr size_t kFontNameBytes = 32;
// Both limits count the terminating zero, so the longest accepted texts are 31 and 511 bytes.
constexpr size_t kLiveUserNameBytes = 512;
// Default for ids, colours and counts where 0 could be a real value. It passes through UIntOr as
// -1, so a sent -1 and a missing value look the same afterwards.
constexpr uint32_t kNoValue = 0xFFFFFFFF;

// A push may carry any subset of the settings. Each one present gets its own callback, in the
// order below, so a single message can cause from none to twelve calls.
void ReadRoomSettings(XMLElement* cmd, IConfMsgReadCallback* callback)
{
    // A value of -1 counts as absent, as does a missing one.
    auto value = [cmd](const char* name, int32_t& out) {
        // The comparison uses the full 32 bits, before the callers narrow the value. A sent 255 is
        // therefore reported, and arrives as -1 where the callback takes an int8_t.
        out = IntOr(cmd, name, -1);
        return out != -1;
    };
    // One variable serves all the settings. That works because the lambda assigns it on each call,
    // so nothing carries over from the setting before.
    int32_t v = 0;
    if (value("Mode", v)) callback->OnSetRoomMode(static_cast<uint8_t>(v));
    if (value("Lock", v)) callback->OnSetRoomLock(static_cast<uint8_t>(v));
    if (value("EnableRecord", v)) callback->OnSetRoomRecord(static_cast<uint8_t>(v));
    if (value("EnableChat", v)) callback->OnRoomEnableChat(static_cast<int8_t>(v));
    if (value("EnableP2PChat", v)) callback->OnRoomEnableP2PChat(static_cast<int8_t>(v));
    if (value("EnablePubChat", v)) callback->OnRoomEnablePubChat(static_cast<int8_t>(v));
    if (value("EnableSendFile", v)) callback->OnRoomEnableSendFile(static_cast<int8_t>(v));
    if (value("EnableSaveWB", v)) callback->OnRoomEnableSaveWB(static_cast<int8_t>(v));
    if (value("EnableKeepVideo", v)) callback->OnRoomReservePresenterVideo(static_cast<int8_t>(v));
    if (value("EnableVoiceMotivation", v)) callback->OnRoomEnableVoiceMotivation(static_cast<int8_t>(v));
    if (value("EnableChatMsgCheck", v)) callback->OnRoomEnableChatMsgCheck(static_cast<int8_t>(v));
    if (value("H323VideoMode", v)) callback->OnH323VideoMode(v);
}

// The sender, the receiver and a non-empty text are required, and without them the message is
// dropped. The other values have defaults, and the callback comes last so that it sees a complete
// record.
void ReadChat(XMLElement* cmd, IConfMsgReadCallback* callback)
{
    ChatMsgInfo msg;
    int32_t src = -1;
    int32_t dst = -1;
    // ReadInt reports presence separately from the value, so a sent user id of -1 is accepted and
    // becomes 0xFFFFFFFF below, while a missing id drops the message.
    if (!ReadInt(cmd, "SrcUserID", src) || !ReadInt(cmd, "DstUserID", dst) || !ReadText(cmd, "Text", msg.msg) ||
        msg.msg.empty())
        return;
    msg.src_user_id = static_cast<uint32_t>(src);
    msg.dst_user_id = static_cast<uint32_t>(dst);
    msg.msg_number = UIntOr(cmd, "SerialNumber", kNoValue);
    // Only a positive value asks for a check; 0, a negative value and a missing one do not.
    msg.need_check = IntOr(cmd, "NeedCheck", 0) > 0;
    msg.color = UIntOr(cmd, "Color", kNoValue);
    // The font is optional and keeps its values as attributes of one element, hence AttrInt, with
    // 0 for each one missing. Without the element msg.font is not assigned.
    if (XMLElement* font = Child(cmd, "Font"))
    {
        ChatFont face;
        if (const char* name = font->Attribute("Name"))
        {
            const size_t length = std::strlen(name);
            // A name of 31 bytes still fits with its terminating zero and one of 32 does not. A
            // longer name drops the whole chat message, not just the font.
            if (length >= kFontNameBytes)
            {
                ConfLog("ProcessMsg:Command:6612 dropped: the font name does not fit.\n");
                return;
            }
            // The extra byte copies the terminating zero; the check above guarantees room for it.
            std::memcpy(face.lfFaceName, name, length + 1);
        }
        face.lfWidth = AttrInt(font, "Width");
        face.lfHeight = AttrInt(font, "Height");
        face.lfWeight = AttrInt(font, "Weight");
        face.lfUnderline = static_cast<uint8_t>(AttrInt(font, "Underline"));
        face.lfStrikeOut = static_cast<uint8_t>(AttrInt(font, "StrikeOut"));
        face.lfCharSet = static_cast<uint8_t>(AttrInt(font, "CharSet"));
        face.lfItalic = static_cast<uint8_t>(AttrInt(font, "Italic"));
        msg.font = face;
    }
    std::string liveName;
    // SrcLiveUserName decides for both sides. When it is present and shorter than 512 bytes, the
    // type and live id of sender and receiver are read, with 0 for a missing one. Otherwise both
    // fall back to type 0 and the room user ids read above.
    if (ReadTextBelow(cmd, "SrcLiveUserName", liveName, kLiveUserNameBytes))
    {
        msg.src_real_user = {IntOr(cmd, "SrcUserType", 0), UIntOr(cmd, "SrcLiveUserId", 0), liveName};
        // No name is read for the receiver, so its name stays empty in both branches.
        msg.dst_real_user = {IntOr(cmd, "DstUserType", 0), UIntOr(cmd, "DstLiveUserId", 0), ""};
    }
    else
    {
        msg.src_real_user = {0, msg.src_user_id, ""};
        msg.dst_real_user = {0, msg.dst_user_id, ""};
    }
    callback->OnChatMsg(msg);
}

// Fills one of the two areas of a V3 layout. ID and Style must each be 1 or 2 or the element is
// skipped, but Style alone picks the target: 1 is the tab area and 2 the split area.
void ReadDataArea(XMLElement* element, RoomWndState& state)
{
    const int32_t id = IntOr(element, "ID", 0);
    const int32_t style = IntOr(element, "Style", 0);
    if ((id != 1 && id != 2) || (style != 1 && style != 2))
        return;
    // This is a reference into state, so a second element with the same Style overwrites the plain
    // fields and adds its blocks to those already there.
    AreaData& area = style == 1 ? state.tabArea : state.splitArea;
    area.style = style;
    const int32_t userData = IntOr(element, "UserData", 0);
    area.userData = userData < 0 ? 0 : userData;
    const int32_t screen = IntOr(element, "ScreenID", 0);
    // A negative ScreenID means the screen of the whole layout, so the caller must set
    // state.screenID first. A missing one reads as 0 and is not inherited.
    area.screenID = screen < 0 ? state.screenID : static_cast<uint8_t>(screen);
    for (XMLElement* item = element->FirstChildElement("Item"); item; item = item->NextSiblingElement("Item"))
    {
        DataBlock block;
        block.dataID = UIntOr(item, "Data", 0);
        // A data id of 0, sent or defaulted, stands for no data, and the item is left out.
        if (block.dataID == 0)
            continue;
        block.pos = static_cast<uint8_t>(IntOr(item, "Pos", 0));
        block.dataType = IntOr(item, "Type", 0);
        block.userData = UIntOr(item, "UserData", 0);
        area.dataBlockList.push_back(block);
    }
}

// Accepts two forms of the layout and turns both into one RoomWndState. With a V3 element only its
// contents are used; without one the state is built from the older fields. newProtocol tells the
// callback which form it was.
void ReadWndState(XMLElement* cmd, IConfMsgReadCallback* callback)
{
    RoomWndState state;
    int32_t validFullMode = 0;
    uint8_t newProtocol = 0;
    if (XMLElement* v3 = Child(cmd, "V3"))
    {
        newProtocol = 1;
        // Has to be read before the DataArea elements, because ReadDataArea uses it for areas with
        // a negative ScreenID.
        state.screenID = static_cast<uint8_t>(IntOr(v3, "ScreenID", 0));
        // The default of -1 makes the test at the end reject a layout that names no mode.
        state.layoutMode = IntOr(v3, "LayoutMode", -1);
        if (XMLElement* full = Child(v3, "FullArea"))
        {
            for (XMLElement* id = full->FirstChildElement("ID"); id; id = id->NextSiblingElement("ID"))
            {
                // The ids are repeated siblings of the same name, so each element's own attribute
                // is read; a lookup by name under the parent could not step through them.
                const int32_t value = confread::AttrInt(id, "val");
                if (value > 0)
                    state.fullArea.idSet.push_back(static_cast<uint8_t>(value));
            }
            // Style and user data are taken only when at least one id was accepted; otherwise the
            // full area keeps its defaults.
            if (!state.fullArea.idSet.empty())
            {
                state.fullArea.style = IntOr(full, "Style", 0);
                state.fullArea.userData = IntOr(full, "UserData", 0);
            }
        }
        state.fullDataBlock.dataType = IntOr(v3, "FullDataType", 6);
        state.fullDataBlock.dataID = UIntOr(v3, "FullDataID", 0);
        state.fullDataBlock.userData = UIntOr(v3, "FullUserData", 0);
        validFullMode = IntOr(v3, "ValidFullMode", 0);
        for (XMLElement* area = v3->FirstChildElement("DataArea"); area; area = area->NextSiblingElement("DataArea"))
            ReadDataArea(area, state);
    }
    else
    {
        int32_t mode = IntOr(cmd, "Mode", -1);
        int32_t full = IntOr(cmd, "Full", 0);
        if (XMLElement* v2 = Child(cmd, "V2"))
        {
            // V2 overrides the outer values one at a time. With an outer Mode of 1 and a V2 that
            // holds only Full 2, the result is mode 1 and full 2.
            mode = IntOr(v2, "Mode", mode);
            full = IntOr(v2, "Full", full);
        }
        const int32_t dataActive = IntOr(cmd, "DataActive", 0);
        const int32_t videoRelay = IntOr(cmd, "VideoRelayID", 0);
        const uint32_t fullVideo = UIntOr(cmd, "FullVideoID", 0);
        const uint32_t fullMedia = UIntOr(cmd, "FullVideoMediaID", 0);
        validFullMode = IntOr(cmd, "ValidFullMode", 0);
        state.layoutMode = mode;
        state.SetLayoutMode(mode, full);
        state.screenID = 0;
        state.tabArea = AreaData{1, 0, 1, dataActive, {}};
        // Assigning the area replaces its block list, so this must stay ahead of the loop that
        // adds the videos.
        state.splitArea = AreaData{2, 0, 2, videoRelay, {}};
        state.fullDataBlock = DataBlock{0, RoomWndState::kVideoDataType, fullVideo, fullMedia};
        // In the older form each video becomes a block of the split area. User id 0 marks an empty
        // place and is skipped.
        for (XMLElement* video = cmd->FirstChildElement("Video"); video; video = video->NextSiblingElement("Video"))
        {
            const uint32_t user = UIntOr(video, "UserID", 0);
            if (user == 0)
                continue;
            state.splitArea.dataBlockList.push_back(DataBlock{static_cast<uint8_t>(IntOr(video, "Pos", 0)),
                                                              RoomWndState::kVideoDataType, user,
                                                              UIntOr(video, "MediaID", 0)});
        }
    }
    // Only a layout with a mode of 0 or more for screen 0 is reported. A V3 layout for screen 1 is
    // read in full and then dropped, while the older form has set the screen to 0 itself.
    if (state.layoutMode >= 0 && state.screenID == 0)
        callback->OnWndState(state, static_cast<int8_t>(validFullMode), newProtocol);
}

void ReadCaption(XMLElement* cmd, IConfMsgReadCallback* callback)
{
    XMLElement* data = Child(cmd, "Data");
    std::string content;
    // Content must be present but may be empty: ReadText returns true for an empty value, and the
    // caption is then reported with no text.
    if (!data || !ReadText(data, "Content", content))
        return;
    callback->OnMeetingChar(content, IntOr(data, "RollTime", -1), IntOr(data, "FontColor", -1),
                            IntOr(data, "FontSize", 2));
}

// A FileInfo element with a Name is required; the other values have defaults and do not stop the
// report.
void ReadFileInfo(XMLElement* cmd, IConfMsgReadCallback* callback)
{
    const uint32_t src = UIntOr(cmd, "SrcUserID", kNoValue);
    XMLElement* file = Child(cmd, "FileInfo");
    std::string name;
    if (!file || !ReadText(file, "Name", name))
        return;
    // Zeroed first, so that a missing Guid does not hand uninitialised bytes to the callback.
    GUID guid{};
    XmlMsg_GetValGuid(file, "Guid", &guid);
    const std::string link = TextOr(file, "SrvAddrLink");
    // The name and link pointers belong to strings local to this function, so the callback must
    // copy them to keep them.
    callback->OnSendFileInfo(src, guid, name.c_str(), UIntOr(file, "Size", 0), UIntOr(file, "CheckCode", kNoValue),
                             static_cast<uint16_t>(IntOr(file, "SrvAppID", 0)), link.c_str());
}

// Nothing is required here. If Audio or Video is missing, all of its parameters take the defaults
// below, and the callback is called in any case.
void ReadDefaultAVParam(XMLElement* cmd, IConfMsgReadCallback* callback)
{
    AudioMixParam audio;
    VideoMixParam video;
    XMLElement* a = Child(cmd, "Audio");
    audio.nFecType = IntOr(a, "FecType", 0);
    audio.nEncoderID = IntOr(a, "EncoderID", 8);
    XMLElement* v = Child(cmd, "Video");
    video.nWidth = IntOr(v, "Width", 320);
    video.nHeight = IntOr(v, "Height", 240);
    video.nFrameRate = IntOr(v, "FrameRate", 10);
    video.nEncoderID = IntOr(v, "EncoderID", 3);
    video.nEncoderMode = IntOr(v, "EncoderMode", 1);
    video.nBitrate = IntOr(v, "Bitrate", 64000);
    video.nVBRQuality = IntOr(v, "VBRQuality", 80);
    video.nKeyFrameInterval = IntOr(v, "KeyFrameInterval", 10);
    callback->OnDefaultAVParam(audio, video);
}

void ReadOSD(XMLElement* cmd, IConfMsgReadCallback* callback)
{
    XMLElement* date = Child(cmd, "DateTime");
    XMLElement* name = Child(cmd, "UserName");
    // The callback takes both overlays together, so a message with just one of them is dropped.
    if (!date || !name)
        return;
    auto read = [](XMLElement* element) {
        return OSDSetting{IntOr(element, "Pos", 0), IntOr(element, "Size", 0), UIntOr(element, "Color", kNoValue)};
    };
    callback->OnOSDParam(VideoOSDParam{read(date), read(name)});
}

void ReadGroupRoomList(XMLElement* cmd, IConfMsgReadCallback* callback)
{
    std::list<GroupRoomInfo> rooms;
    for (XMLElement* info = cmd->FirstChildElement("RoomInfo"); info; info = info->NextSiblingElement("RoomInfo"))
    {
        int32_t id = 0;
        // A room without an id is skipped and the rest of the list is still read.
        if (!ReadInt(info, "RoomID", id))
            continue;
        GroupRoomInfo room;
        room.dwRoomID = static_cast<uint32_t>(id);
        ReadText(info, "Theme", room.strTheme);
        room.dwCreator = UIntOr(info, "Creator", 0);
        room.dwDuration = UIntOr(info, "Duration", 0);
        // Taken from the local tick count at the moment of reading, not from the message, so it
        // records when the sent Duration was received.
        room.dwLocalTime = WBASELIB::GetTickCount();
        room.bEnableJoin = static_cast<uint8_t>(IntOr(info, "EnableJoin", 1));
        room.bEnableLeave = static_cast<uint8_t>(IntOr(info, "EnableLeave", 1));
        room.dwMaxUserCount = UIntOr(info, "MaxUserCount", kNoValue);
        rooms.push_back(std::move(room));
    }
    // An empty list is not reported, so the callback cannot learn from this command that no group
    // rooms are left.
    if (!rooms.empty())
        callback->OnGroupRoomList(rooms);
}

// The room id, server node id, token and server address are all required. If one is missing
// nothing is reported, because the partly filled room is local.
void ReadEnterGroupRoom(XMLElement* cmd, IConfMsgReadCallback* callback)
{
    int32_t id = -1;
    if (!ReadInt(cmd, "RoomID", id))
        return;
    GroupRoomInfo room;
    room.dwRoomID = static_cast<uint32_t>(id);
    const uint32_t src = UIntOr(cmd, "SrcUserID", 0);
    ReadText(cmd, "Theme", room.strTheme);
    room.dwCreator = UIntOr(cmd, "Creator", 0);
    // A missing Right becomes 255 after the cast, which keeps it apart from a sent 0.
    const uint8_t right = static_cast<uint8_t>(IntOr(cmd, "Right", -1));
    if (!ReadText(cmd, "RoomSrvNodeID", room.strRoomSrvNodeID) || !ReadText(cmd, "Token", room.strToken) ||
        !ReadText(cmd, "SrvAddr", room.strSrvAddr))
        return;
    callback->OnEnterGroupRoomRep(src, room, right);
}

void ReadDeptList(XMLElement* cmd, IConfMsgReadCallback* callback)
{
    // The DeptEnd element marks the last part of the list, so departments may arrive over several
    // messages. The callback is called even for an empty part, or a message holding nothing but
    // DeptEnd would be lost.
    const bool end = cmd->FirstChildElement("DeptEnd") != nullptr;
    DeptNodeList depts;
    for (XMLElement* dept = cmd->FirstChildElement("Dept"); dept; dept = dept->NextSiblingElement("Dept"))
    {
        DeptNodeInfo node;
        // The same type the login reply gives its departments, though the name and parent keys
        // differ here: DeptName and ParentDeptID in place of NodeName and ParentNodeID.
        node.nNodeType = 2;
        ReadText(dept, "NodeID", node.strNodeID);
        ReadText(dept, "DeptName", node.strNodeName);
        ReadText(dept, "ParentDeptID", node.strParentID);
        depts.push_back(std::move(node));
    }
    callback->OnDeptList(depts, end);
}

} // namespace

// True means that the id has a reader, not that the callback was called: a chat message dropped
// for missing text still returns true.
bool DispatchRoomCommand(uint16_t id, XMLElement* cmd, IConfMsgReadCallback* callback)
{
    // The participant reader goes first, so an id it accepts does not reach the switch. Case 6607
    // below runs only if that reader returns false for it.
    if (DispatchUserCommand(id, cmd, callback))
        return true;
    switch (id)
    {
    case 6607: callback->OnCloseRoom(UIntOr(cmd, "Reason", 0)); return true;
    case 6610: ReadRoomSettings(cmd, callback); return true;
    case 6611:
        // A missing ChairRight arrives as 255 and a missing Result as -1, so an incomplete reply
        // does not look like a result of 0.
        callback->OnReqChairRightRet(static_cast<uint8_t>(IntOr(cmd, "ChairRight", -1)), IntOr(cmd, "Result", -1));
        return true;
    case 6612: ReadChat(cmd, callback); return true;
    case 6613: ReadWndState(cmd, callback); return true;
    case 6614: callback->OnSilentNotify(); return true;
    case 6615: ReadCaption(cmd, callback); return true;
    case 6616: ReadFileInfo(cmd, callback); return true;
    case 6617: callback->OnCmd6617(); return true;
    case 6618:
    {
        std::string msg;
        // Msg is required and Type falls back to 1. The pointer passed on is valid only during the
        // call.
        if (ReadText(cmd, "Msg", msg))
            callback->OnSysMsg(IntOr(cmd, "Type", 1), msg.c_str());
        return true;
    }
    case 6619:
        // Room data items are looked at and not used.
        Child(Child(cmd, "DataItem"), "RoomData");
        return true;
    case 6620: ReadDefaultAVParam(cmd, callback); return true;
    case 6622: ReadOSD(cmd, callback); return true;
    case 6623: ReadGroupRoomList(cmd, callback); return true;
    case 6624: ReadEnterGroupRoom(cmd, callback); return true;
    case 6625:
    {
        std::list<uint32_t> rooms;
        // Each RoomID element is itself a value, so its own attribute is read, as for the
        // full-area ids of the layout.
        for (XMLElement* room = cmd->FirstChildElement("RoomID"); room; room = room->NextSiblingElement("RoomID"))
            rooms.push_back(static_cast<uint32_t>(AttrInt(room, "val")));
        if (!rooms.empty())
            callback->OnCloseGroupRoom(rooms);
        return true;
    }
    case 6626: callback->OnUserEnterMainRoomRep(UIntOr(cmd, "SrcUserID", 0)); return true;
    case 6628: ReadDeptList(cmd, callback); return true;
    case 6629:
        // Always reported: a missing serial number or checker arrives as 0xFFFFFFFF and a missing
        // check result as -1.
        callback->OnChatMsgCheckResult(UIntOr(cmd, "SerialNumber", kNoValue), UIntOr(cmd, "CheckUserID", kNoValue),
                                       static_cast<int8_t>(IntOr(cmd, "CheckResult", -1)));
        return true;
    case 6650: callback->OnCmd6650(); return true;
    default:
        return false;
    }
}

} // namespace confread
