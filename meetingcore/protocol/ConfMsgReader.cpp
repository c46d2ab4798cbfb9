// Dispatch of received commands, and the replies of the entrance and front servers and of the
// room-server login.
#include "meetingcore/protocol/ConfMsgReader.h"

#include "meetingcore/ConfLog.h"
#include "meetingcore/protocol/ConfMsgReadValues.h"
#include "meetingcore/protocol/ConfMsgReaderParts.h"

#include <cstdlib>
#include <ctime>

using tinyxml2::XMLElement;
using namespace confread;

// Parses in 64 bits before narrowing, so an unsigned value above INT32_MAX survives: "4294967295"
// comes out as -1, and a caller that casts back to uint32_t gets 4294967295 again. Text that does
// not start with a decimal number gives 0, the same as a missing attribute or a null element.
int32_t confread::AttrInt(XMLElement* element, const char* name)
{
    const char* text = element ? element->Attribute(name) : nullptr;
    return text ? static_cast<int32_t>(static_cast<uint32_t>(std::strtoll(text, nullptr, 10))) : 0;
}

namespace {

// The timer is optional (ProcessMsg defaults it to null), so the login readers end their stages
// through here instead of testing it themselves.
void EndStage(LoginStageTimer* timer, int stage, int32_t result)
{
    if (timer)
        timer->EndStage(stage, result);
}

// A missing Result reads as -1 and so counts as a failure. A failed login still reaches the
// callback, with login left at its defaults.
void ReadFrontUserLogin(XMLElement* cmd, IConfMsgReadCallback* callback, LoginStageTimer* timer)
{
    const int32_t result = IntOr(cmd, "Result", -1);
    FrontUserLoginInfo login;
    if (result == 0)
    {
        // The node id is required on success. Without it the reply is dropped before the stage is
        // ended and before the callback is called.
        if (!ReadText(cmd, "LocalNodeID", login.strLocalNodeID))
            return;
        // The default goes through IntOr as -1 and comes back as 0xFFFFFFFF, so a missing id
        // cannot be mistaken for user 0.
        login.dwLocalUserID = UIntOr(cmd, "LocalUserID", 0xFFFFFFFF);
    }
    EndStage(timer, LoginStageTimer::kFrontUser, result);
    callback->OnFrontUserLoginRep(result, login);
}

// RoomNodeID and IsTopNode are sent once for the whole reply and copied into each room. A failed
// reply is reported with an empty list, while a successful one without RoomNodeID is dropped after
// its stage has ended.
void ReadFrontRoomList(XMLElement* cmd, IConfMsgReadCallback* callback, LoginStageTimer* timer)
{
    const int32_t result = IntOr(cmd, "Result", -1);
    EndStage(timer, LoginStageTimer::kFrontRoom, result);
    std::list<RoomInfo> rooms;
    if (result != 0)
    {
        callback->OnFrontRoomListRep(result, rooms, false);
        return;
    }
    std::string nodeID;
    if (!ReadText(cmd, "RoomNodeID", nodeID))
        return;
    const bool isTopNode = IntOr(cmd, "IsTopNode", 0) != 0;
    // No value is required inside an item. A RoomInfo element without a Name or RoomID still adds
    // a room, with the default for whatever is missing.
    for (XMLElement* item = cmd->FirstChildElement("RoomInfo"); item; item = item->NextSiblingElement("RoomInfo"))
    {
        RoomInfo room;
        room.strRoomNodeID = nodeID;
        room.bIsTopNode = isTopNode ? 1 : 0;
        ReadText(item, "Name", room.strRoomName);
        // The cast keeps the low 16 bits, so 65537 would be stored as 1.
        room.wRoomAppID = static_cast<uint16_t>(IntOr(item, "RoomAppID", 0));
        room.dwMaxUserCount = UIntOr(item, "MaxUserCount", 0);
        room.dwCurUserCount = UIntOr(item, "CurUserCount", 0);
        room.dwRoomID = UIntOr(item, "RoomID", 0);
        // The list carries no user id for the room. ReadFrontRoomLogin is where dwRoomUserID is
        // read from a reply.
        room.dwRoomUserID = 0;
        rooms.push_back(std::move(room));
    }
    callback->OnFrontRoomListRep(result, rooms, isTopNode);
}

// Every outcome is reported. On failure the room holds its defaults apart from bIsTopNode, and on
// success missing values fall back one by one without dropping the reply.
void ReadFrontRoomLogin(XMLElement* cmd, IConfMsgReadCallback* callback, LoginStageTimer* timer)
{
    const int32_t result = IntOr(cmd, "Result", -1);
    EndStage(timer, LoginStageTimer::kFrontRoomList, result);
    RoomInfo room;
    room.bIsTopNode = 1;
    if (result == 0)
    {
        ReadText(cmd, "RoomNodeID", room.strRoomNodeID);
        room.dwRoomID = UIntOr(cmd, "RoomID", 0xFFFFFFFF);
        room.bUserRight = static_cast<uint8_t>(IntOr(cmd, "UserRight", 0));
        room.nVerifyMode = IntOr(cmd, "RoomVerifyMode", 1);
        room.dwRoomUserID = UIntOr(cmd, "RoomUserID", 0);
        ReadText(cmd, "RoomSrvNodeID", room.strRoomSrvNodeID);
        ReadText(cmd, "Token", room.strToken);
        for (XMLElement* server = cmd->FirstChildElement("Server"); server;
             server = server->NextSiblingElement("Server"))
        {
            RoomServiceInfo service;
            // A server counts when both its address and its name are present. A half-filled entry
            // is a local of this pass and is discarded with it, and the order of the accepted ones
            // follows the message.
            if (ReadText(server, "SrvAddr", service.strSrvAddr) && ReadText(server, "SrvName", service.strSrvName))
                room.lsService.push_back(std::move(service));
        }
    }
    callback->OnFrontRoomLoginRep(result, room);
}

// The values go to the callback without a copy or a default, unlike in the other readers. An
// absent one arrives as a null pointer, so the callback has to test both.
void ReadEntranceConfig(XMLElement* cmd, IConfMsgReadCallback* callback)
{
    callback->OnEntranceConfigRep(XmlMsg_GetValString(cmd, "PlatformType", nullptr, 0),
                                  XmlMsg_GetValString(cmd, "ConfigCenterAddr", nullptr, 0));
}

// Shared by the node and department lists of the login reply: type is 1 for a node and 2 for a
// department. A missing text leaves its field at the default and the entry is still added, so the
// list length matches the number of elements.
void ReadDeptNode(XMLElement* element, int32_t type, const char* nameKey, const char* parentKey,
                  DeptNodeList& list)
{
    DeptNodeInfo node;
    node.nNodeType = type;
    ReadText(element, "NodeID", node.strNodeID);
    ReadText(element, nameKey, node.strNodeName);
    ReadText(element, parentKey, node.strParentID);
    list.push_back(std::move(node));
}

// When the element is missing the entry stays exactly as the caller passed it, which in ReadLogin
// means its default state.
void ReadLoginServer(XMLElement* cmd, const char* name, LoginServerEntry& entry)
{
    XMLElement* element = Child(cmd, name);
    if (!element)
        return;
    entry.wAppID = static_cast<uint16_t>(IntOr(element, "AppID", 0));
    entry.dwCheckCode = UIntOr(element, "CheckCode", 0);
    ReadText(element, "Addr", entry.strAddr);
    XmlMsg_GetValGuid(element, "Guid", &entry.guid);
}

// The room's picture size by the login reply's size code.
void SetVideoSize(int32_t code, VideoParam& video)
{
    struct Size
    {
        int32_t width;
        int32_t height;
    };
    // The code is the index into this table, so the order of the entries is part of the protocol:
    // code 0 is 160x120 and code 4 is 640x480.
    static constexpr Size kSizes[] = {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480},
                                      {704, 576}, {720, 576}, {1280, 720}, {1920, 1080}};
    // The bound 9 is the number of entries above and must change with them. Any other code,
    // including a negative one, gives 320x240, the same size as code 2.
    const Size size = code >= 0 && code < 9 ? kSizes[code] : Size{320, 240};
    video.nWidth = size.width;
    video.nHeigth = size.height;
}

// The element is null when the room record has no RoomConfig. The readers are then expected to
// report each value as absent, which yields the defaults here: most features on and limits of 16,
// not the zeros of ZeroRoomConfig.
void ReadRoomConfig(XMLElement* element, RoomConfig& config)
{
    // Keeps the low byte without reducing it to 0 or 1: a sent 2 stays 2, and 256 becomes 0.
    auto flag = [element](const char* name, int32_t def) { return static_cast<uint8_t>(IntOr(element, name, def)); };
    config.bEnableAudio = flag("EnableAudio", 1);
    config.bEnableVideo = flag("EnableVideo", 1);
    config.bEnableWB = flag("EnableWB", 1);
    config.bEnableApp = flag("EnableApp", 1);
    config.bEnableMedia = flag("EnableMedia", 1);
    config.bEnableWEB = flag("EnableWeb", 1);
    config.bEnableChat = flag("EnableChat", 1);
    config.bEnableFile = flag("EnableFile", 1);
    config.bEnableVote = flag("EnableVote", 1);
    config.bEnableMultiVideo = flag("EnableMultiVideo", 0);
    config.bEnableDualDisp = flag("EnableDualDisp", 0);
    config.bEnableAVMix = flag("EnableAVMix", 0);
    config.bWndMode = flag("WndMode", 0);
    config.dwAudioBrdCount = UIntOr(element, "AudioBrdCount", 16);
    config.dwVideoBrdCount = UIntOr(element, "VideoBrdCount", 16);
    config.dwVideoRcvCountChair = UIntOr(element, "VideoRcvCountChair", 16);
    config.dwVideoRcvCountAttender = UIntOr(element, "VideoRcvCountAttender", 16);
    config.dwVideoWidth = UIntOr(element, "VideoWidth", 720);
    config.dwVideoHeight = UIntOr(element, "VideoHeight", 576);
    config.dwVideoBitrate = UIntOr(element, "VideoBitrate", 1000);
    // Media has no bitrate key of its own and follows the video bitrate, so this must come after
    // the line that reads it.
    config.dwMediaBitrate = config.dwVideoBitrate;
    config.dwVideoFrameRate = UIntOr(element, "VideoFrameRate", 30);
}

// Clears each field that ReadRoomConfig sets. Calling that reader with a null element would not
// do, because its defaults switch features on. A field added there needs a line here too.
void ZeroRoomConfig(RoomConfig& config)
{
    config.bEnableWB = config.bEnableWEB = config.bEnableApp = config.bEnableMedia = 0;
    config.bEnableChat = config.bEnableFile = config.bEnableVote = config.bEnableAudio = 0;
    config.bEnableVideo = config.bEnableMultiVideo = config.bEnableDualDisp = config.bEnableAVMix = 0;
    config.bWndMode = 0;
    config.dwAudioBrdCount = config.dwVideoBrdCount = 0;
    config.dwVideoRcvCountChair = config.dwVideoRcvCountAttender = 0;
    config.dwVideoWidth = config.dwVideoHeight = config.dwVideoBitrate = 0;
    config.dwVideoFrameRate = config.dwMediaBitrate = 0;
}

void ReadLoginRoomInfo(XMLElement* element, RoomInfo& room, RoomConfig& config)
{
    auto byte = [element](const char* name, int32_t def) { return static_cast<uint8_t>(IntOr(element, name, def)); };
    ReadText(element, "Name", room.strRoomName);
    room.bH323VideoMode = byte("H323VideoMode", 0);
    room.dwCompanyID = UIntOr(element, "CompanyID", 0xFFFFFFFF);
    room.bRoomMode = byte("Mode", 0);
    room.bRoomLock = byte("Lock", 0);
    room.bEnableRecord = byte("EnableRecord", 0);
    room.bEnableChat = byte("EnableChat", 1);
    room.bEnableP2PChat = byte("EnableP2PChat", 1);
    room.bEnablePubChat = byte("EnablePubChat", 1);
    int32_t check = 0;
    // Three states are kept apart: 0 when the element is absent, 1 when it is sent as 0, and 2
    // when it is sent as anything else. ReadInt is used because IntOr could not tell an absent
    // value from a sent 0.
    room.bEnableChatMsgCheck = ReadInt(element, "EnableChatMsgCheck", check) ? (check ? 2 : 1) : 0;
    room.bEnableSendFile = byte("EnableSendFile", 1);
    room.bEnableSaveWB = byte("EnableSaveWB", 0);
    room.bReservePresenterVideo = byte("EnableKeepVideo", 0);
    // 255 marks a value the server did not send, distinct from a sent 0 or 1.
    room.bEnableVoiceMotivation = byte("EnableVoiceMotivation", 255);
    // The server's start time in the local clock: now plus how long before its own "now" the
    // meeting started.
    room.tStartTime = static_cast<int64_t>(std::time(nullptr));
    int32_t start = 0;
    int32_t now = 0;
    // Both times are needed; with one missing the start stays at the local time. With StartTime
    // 1000, CurTime 1600 and a local clock of 5000 the result is 4400. The subtraction is done in
    // 64 bits so it cannot overflow.
    if (ReadInt(element, "StartTime", start) && ReadInt(element, "CurTime", now))
        room.tStartTime += int64_t{start} - int64_t{now};
    ReadRoomConfig(Child(element, "RoomConfig"), config);
}

void ReadLoginUser(XMLElement* element, RoomUserInfo& user)
{
    if (!element)
        return;
    user.bUserRight = static_cast<uint8_t>(IntOr(element, "Right", 0));
    ReadText(element, "DisplayName", user.strNickName);
    user.bUserLevel = static_cast<uint8_t>(IntOr(element, "UserLevel", 0));
    user.nSeatList = IntOr(element, "SeatList", 0);
    ReadText(element, "UserNodeID", user.strNodeID);
    ReadText(element, "DeptID", user.strDeptID);
    ReadText(element, "UserIP", user.strUserIP);
    user.bSex = static_cast<uint8_t>(IntOr(element, "Sex", 0));
    ReadText(element, "Tel", user.strTel);
    ReadText(element, "Mobile", user.strMobile);
    ReadText(element, "EMail", user.strEMail);
    user.bCallRight = static_cast<uint8_t>(IntOr(element, "CallRight", 0));
    const int32_t buy = IntOr(element, "BuyServer", 0);
    // A negative count is raised to 0, since the cast alone would turn -1 into 4294967295.
    user.dwBuyServer = buy < 0 ? 0 : static_cast<uint32_t>(buy);
}

// Handles 6601. The stage ends as soon as Result is known, and the callback is called once
// whatever the result. After a failure it gets empty lists and default records, with just the
// version filled in.
void ReadLogin(XMLElement* cmd, IConfMsgReadCallback* callback, LoginStageTimer* timer)
{
    const int32_t result = IntOr(cmd, "Result", -1);
    EndStage(timer, LoginStageTimer::kMeetingLogin, result);
    DeptNodeList nodes;
    DeptNodeList depts;
    RoomInfo room;
    RoomConfig config;
    RoomUserInfo user;
    VideoParam video;
    LoginServerInfo servers;
    // Read outside the success branch, so a refused login also reports the version. The test is
    // needed because assigning a null pointer to a std::string is undefined.
    if (const char* ver = XmlMsg_GetCmdVer(cmd))
        servers.strVer = ver;
    if (result == 0)
    {
        std::string unused;
        ReadText(cmd, "UserSrvNodeID", unused);
        if (XMLElement* info = Child(cmd, "NodeInfo"))
            for (XMLElement* node = info->FirstChildElement("Node"); node; node = node->NextSiblingElement("Node"))
                ReadDeptNode(node, 1, "NodeName", "ParentNodeID", nodes);
        if (XMLElement* info = Child(cmd, "DeptInfo"))
            for (XMLElement* dept = info->FirstChildElement("Dept"); dept; dept = dept->NextSiblingElement("Dept"))
                ReadDeptNode(dept, 2, "NodeName", "ParentNodeID", depts);
        if (XMLElement* element = Child(cmd, "RoomInfo"))
            ReadLoginRoomInfo(element, room, config);
        else
            ZeroRoomConfig(config); // no room record: every switch and limit 0
        XMLElement* av = Child(cmd, "AVSetting");
        room.bUserSrvAVSetting = static_cast<uint8_t>(IntOr(av, "UseSetting", 0));
        // The video parameters are filled only when the server asks for its own settings to be
        // used; otherwise they keep their defaults. The test is on the byte after the cast, not on
        // the full integer.
        if (room.bUserSrvAVSetting)
        {
            video.nEncoderID = IntOr(av, "VideoCodec", 0);
            video.nEncoderMode = IntOr(av, "VideoEncoderMode", 0);
            video.nVBRQuality = IntOr(av, "VideoQuality", 0);
            video.nBitrate = IntOr(av, "VideoBitrate", 0);
            SetVideoSize(IntOr(av, "VideoSize", 2), video);
            video.bDenoise = 1;
        }
        ReadLoginUser(Child(cmd, "UserInfo"), user);
        ReadLoginServer(cmd, "AVServer", servers.AVServer);
        ReadLoginServer(cmd, "VNCServer", servers.VNCServer);
        ReadLoginServer(cmd, "WBDoc", servers.WBDoc);
        ReadLoginServer(cmd, "WebDoc", servers.WebDoc);
        // This entry takes just an application id and an address, so it is not read with
        // ReadLoginServer, which also looks for a check code and a guid.
        if (XMLElement* files = Child(cmd, "FilesServer"))
        {
            servers.FilesServer.wAppID = static_cast<uint16_t>(IntOr(files, "AppID", 0));
            ReadText(files, "Addr", servers.FilesServer.strAddr);
        }
    }
    callback->OnLoginRep(result, nodes, depts, room, config, user, video, servers);
}

// Login, logout, entrance and relay ids are matched here, and the rest go to the room readers.
// Their return value is ignored, so an unknown id ends quietly.
void Dispatch(uint16_t id, ConfMsgCodec* codec, XMLElement* cmd, IConfMsgReadCallback* callback,
              LoginStageTimer* timer)
{
    switch (id)
    {
    case 30001: ReadFrontUserLogin(cmd, callback, timer); break;
    case 30003: ReadFrontRoomList(cmd, callback, timer); break;
    case 30005: ReadFrontRoomLogin(cmd, callback, timer); break;
    // The logout operations take no result, so this reply and the next one are reported whatever
    // Result says.
    case 30009: IntOr(cmd, "Result", -1); callback->OnFrontRoomLogoutRep(); break;
    case 30011: IntOr(cmd, "Result", -1); callback->OnFrontUserLogoutRep(); break;
    case 1100: ReadEntranceConfig(cmd, callback); break;
    case 6601: ReadLogin(cmd, callback, timer); break;
    // The relay reader gets the codec and no callback, because it uses the one that ProcessMsg
    // stored in the codec.
    case 6700: ParseTransData(codec, cmd); break;
    default:
        // Ids without a reader (6621, 6627, 6630 to 6649 …) were logged above and are dropped.
        confread::DispatchRoomCommand(id, cmd, callback);
        break;
    }
}

} // namespace

// The return value is 0 on every path, so a caller cannot tell from it whether the command was
// read.
int ProcessMsg(ConfMsgCodec* codec, const uint8_t* payload, uint32_t length, IConfMsgReadCallback* callback,
               LoginStageTimer* stageTimer)
{
    if (!callback)
    {
        ConfLog("ProcessMsg:pReadCallback is NULL.\n");
        return 0;
    }
    if (!codec)
        return 0;
    // Must come before Dispatch, since ParseTransData takes its callback from the codec. It stays
    // stored after this call returns, also when the payload does not parse.
    codec->SetReadCallback(callback);
    // The document lives on this stack frame and its elements go with it. A callback must copy
    // what it wants to keep.
    tinyxml2::XMLDocument doc;
    XMLElement* cmd = codec->ParseMsg(payload, length, &doc);
    if (!cmd)
    {
        ConfLog("ProcessMsg: cann't En Data.\n");
        return 0;
    }
    uint16_t id = 0;
    // A command without a readable id is dropped here, before the line that logs ids.
    if (!XmlMsg_GetCmdID(cmd, &id))
        return 0;
    ConfLog("ProcessMsg:Command:%u.\n", static_cast<unsigned>(id));
    Dispatch(id, codec, cmd, callback, stageTimer);
    return 0;
}
