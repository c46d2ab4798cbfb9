// Seeds of both ends of the conference conversation. The client's own command writer (its
// payloads recorded by the tests' session manager) makes what clients send: the requests of the
// login, the room and the group rooms, and the user-to-user relays. The test servers' builders
// make what servers send: the room's login reply, participant lists, pushes of every kind the
// reader dispatches, and the update exchange. The store itself writes the user file.
#include "FuzzFrames.h"
#include "ScratchFolder.h"
#include "SeedCorpus.h"
#include "confproto/FakeSessionManager.h"

#include "confproto/ConfMsgCodec.h"
#include "meetingcore/config/ConfConfig.h"
#include "meetingcore/records/VoteInfo.h"
#include "meetingcore/protocol/ConfMsgProcessor.h"
#include "meetingcore/confctrl/ClientUpdate.h"
#include "testbed/conf/ConfWire.h"
#include "testbed/room/RoomParticipant.h"
#include "testbed/room/RoomPreset.h"
#include "testbed/room/RoomReply.h"

#include <tinyxml2.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using fuzzseed::Bytes;
using fuzzseed::BytesOf;
using fuzzseed::SeedCorpus;
using testbed::conf::Command;

namespace {

// The file offer and the data relay carry this value from the client's side, and push 6616 below
// spells the same one as text, {0123abcd-4567-89ef-fedc-ba9876543210}. Change both together if the
// two ends should go on naming one file.
const GUID kGuid = {0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};

// The text of a conference payload.
std::string TextOf(const Bytes& payload)
{
    // The codec lives as long as this call, so the text is copied out by its length before
    // returning and the caller holds nothing that belongs to the codec.
    ConfMsgCodec codec;
    const char* text = nullptr;
    uint32_t length = 0;
    // A payload that does not unpack gives an empty string. The callers rely on that: an empty
    // text fails their prefix test and does not parse as XML, so such a payload drops out without
    // a separate error path.
    if (!codec.UnpackMsg(payload.data(), static_cast<uint32_t>(payload.size()), &text, &length))
        return {};
    return std::string(text, length);
}

// Everything the client's writer sends, as payloads.
std::vector<Bytes> ClientPayloads()
{
    // Stands in for the network: what the writer sends is recorded here and collected at the end.
    // The writer needs Init and SetSessionID before its first request, and this object has to
    // outlive its calls.
    conftest::FakeSessionManager sessions;
    LoginStageTimer timer;
    CConfMsgProcessor writer(&timer);
    writer.Init(&sessions);
    writer.SetSessionID(7);
    ClientConfig config;
    config.ClientType = 1;
    config.TerminalType = 31;
    config.strProductName = "TQDesktop";
    config.strClientVersion = "1.2.3.4";
    config.strDeviceID = "dev-9";
    LoginParam login;
    login.strLastUserName = "alice";
    writer.WriteEntranceConfigReq(config);
    writer.WriteFrontUserLoginReq(config, login);
    writer.WriteFrontRoomListReq(1);
    writer.WriteFrontRoomLoginReq("room-node-1", 101, 12, "TCP:127.0.0.1:1;");
    writer.WriteLoginReq(1, 31, "room-srv-1", 101, 100, "alice", 0, "token-1", 0, "secret", ClientCapability{256000, 1}, 0);
    writer.WriteInitComplete();
    ChatMsgInfo chat;
    chat.msg = "hello all";
    chat.font = ChatFont{};
    chat.src_user_id = 100;
    writer.WriteChatMsg(chat);
    writer.WriteRoomLock(1);
    writer.WriteUserAudioState(100, 1, 1);
    writer.WriteUserVideoState(100, 0, 1);
    writer.WriteKickUser(0, 200);
    writer.WriteReqChairRight(1, "chair");
    writer.WriteMeetingChar(30, "caption", 5, 0xFF00, 18);
    writer.WriteSendFileInfo({200, 300}, kGuid, "notes.txt", 1234, 77, 9, "TCP:127.0.0.1:2;");
    // The relays one user sends another through the room server.
    writer.WriteAudioParamReq(100, 200);
    RemoteAudioParam audio;
    audio.lsCapDevice = {L"Microphone"};
    audio.lsPlayDevice = {L"Speakers"};
    writer.WriteAudioParamRep(100, 200, audio);
    writer.WriteVideoParamReq(100, 200);
    RemoteVideoParam video;
    video.lsVideoParam.push_back(RemoteVideoParamItem{VideoParam{}, L"Camera", {L"Composite"}});
    writer.WriteVideoParamRep(100, 200, video);
    writer.WriteCameraParamReq(100, 200);
    writer.WriteCameraParamRep(100, 200, {RemoteCameraParam{0, L"Camera", CameraParam{}}});
    writer.WriteControlCamera(100, 200, 1, 0);
    writer.WriteSetVVDev(100, 200, 2);
    writer.WriteVNCControlState(100, 200, 1);
    writer.WriteTransDataReceiveInfo(100, 200, kGuid, 1);
    writer.WriteVideoPollPreNotify(100, 200, 0, 5);
    CVoteInfo vote;
    // The answer written further down carries the same id 5, so the start, the answer and the
    // broadcast result describe one vote.
    vote.dwVoteID = 5;
    vote.strName = "lunch";
    vote.strDesc = "where";
    VoteItem item;
    item.strContent = "place";
    item.lsOption = {VoteOption{"here"}, VoteOption{"there"}};
    vote.vecVoteItem.push_back(item);
    writer.WriteStartVote(100, {200}, vote);
    // The answer travels the other way, so the user ids are swapped against WriteStartVote: 200
    // comes first and 100 second.
    writer.WriteVoteResult(200, 100, 5, 0, {{0, {1}}});
    writer.WriteBrdVoteResult(100, {200}, vote);
    // The group rooms of the chair.
    GroupRoomInfo group;
    group.strTheme = "breakout";
    group.dwMaxUserCount = 4;
    writer.WriteCreateGroupRoom({group});
    // Room 5001 and user 200 come back in the close request, in pushes 6624 and 6625 and in the
    // member's login built in main, which keeps the group room seeds consistent with one another.
    writer.WriteEnterGroupRoomReq(5001, {{200, GroupRoomUser{200, 1}}});
    writer.WriteEnterMainRoomReq({200});
    writer.WriteCloseGroupRoom({5001}, 7);
    writer.WriteLogoutReq(100, 101, "room-srv-1");
    // The recorded bytes are copied in the order they were sent, because the session manager that
    // holds them ends with this function. The position of the relays among the seeds follows from
    // this order.
    std::vector<Bytes> payloads;
    for (const conftest::SentPayload& sent : sessions.Sent())
        payloads.push_back(sent.bytes);
    return payloads;
}

// What servers send: replies and pushes of every kind the reader dispatches.
std::vector<std::string> ServerTexts()
{
    // The order of this list is part of its contract. main picks entries 0 and 5 by index, which
    // are commands 30001 and 1100, and the login conversations take the first text with a given
    // id. New commands belong after these, not between them.
    std::vector<std::string> texts;
    const auto add = [&texts](Command& c) { texts.push_back(c.Text()); };
    {
        Command c(30001);
        c.Add("Result", 0).Add("LocalNodeID", "node-1").Add("LocalUserID", 100);
        add(c);
    }
    {
        Command c(30003);
        c.Add("Result", 0).Add("RoomNodeID", "room-node-1").Add("IsTopNode", 1);
        // Two rooms, 101 and 102, so that the list reader meets a repeated RoomInfo element and
        // not just a single one.
        for (int i = 0; i < 2; ++i)
        {
            tinyxml2::XMLElement* room = c.Group("RoomInfo");
            Command::AddTo(room, "RoomID", std::to_string(101 + i));
            Command::AddTo(room, "Name", "Weekly");
            Command::AddTo(room, "RoomAppID", "12");
            Command::AddTo(room, "CurUserCount", "3");
            Command::AddTo(room, "MaxUserCount", "50");
        }
        add(c);
    }
    {
        Command c(30005);
        c.Add("Result", 0).Add("RoomID", 101).Add("RoomNodeID", "room-node-1").Add("RoomSrvNodeID", "room-srv-1");
        c.Add("RoomUserID", 100).Add("Token", "token-1").Add("UserRight", 1).Add("RoomVerifyMode", 0);
        tinyxml2::XMLElement* server = c.Group("Server");
        Command::AddTo(server, "SrvName", "room");
        Command::AddTo(server, "SrvAddr", "TCP:127.0.0.1:1089;");
        add(c);
    }
    // Two replies that differ in nothing but their id: a bare Result of 0 is all they carry.
    for (uint16_t id : {30009, 30011})
    {
        Command c(id);
        c.Add("Result", 0);
        add(c);
    }
    {
        Command c(1100);
        c.Add("PlatformType", "kestrune").Add("ConfigCenterAddr", "http://127.0.0.1:8080/config");
        add(c);
    }
    // The room's login reply as the room server writes it, and participant lists.
    testbed::room::RoomPresetInput input;
    input.roomServerLink = "TCP:127.0.0.1:1089;";
    const testbed::room::RoomPreset preset = testbed::room::MakeRoomPreset(input);
    // The accepted reply, result 0, has to come before the refused one, result 8457.
    // AddLoginConversations takes the first 6601 text as the successful login and a differing one
    // as the refusal, so swapping these two lines would swap the meaning of its conversations.
    texts.push_back(testbed::room::LoginReply(preset.room, 0)->Text());
    texts.push_back(testbed::room::LoginReply(preset.room, 8457)->Text());
    // The same participant is sent under both ids, with one audio record and one video record at
    // index 0, so both lists hold a user that has channels to read.
    for (uint16_t id : {6602, 6603})
    {
        Command c(id);
        tinyxml2::XMLElement* list = c.Group("User");
        testbed::room::ParticipantRecord user;
        user.userID = 200;
        user.name = "bob";
        user.displayName = "Bob";
        user.audio = testbed::room::AudioChannelRecord{};
        user.videos[0] = testbed::room::VideoChannelRecord{};
        testbed::room::WriteRoomUser(list, user);
        add(c);
    }
    using Values = std::vector<std::pair<const char*, const char*>>;
    // Pushes with their values as the reader looks for them, and groups of values, each group an
    // element of its own.
    struct Push
    {
        uint16_t id;
        // A list of pairs and not a map, because a name may occur twice and the order must stay:
        // push 6625 names RoomID once for 5001 and again for 5002.
        Values values;
        // The empty default lets an entry leave the groups out, so a plain push is written as its
        // id and values alone.
        std::vector<std::pair<const char*, Values>> groups = {};
    };
    // The names and values are written as the reader expects to find them, all as text. An entry
    // with empty values, such as 6614 or 6623, still yields a command, one with an id and no
    // children.
    const std::vector<Push> pushes = {
        {6504, {{"UserID", "200"}, {"Allow", "1"}}},
        {6604, {{"UserID", "300"}, {"DisplayName", "Carol"}, {"NickName", "c"}, {"Online", "1"}}},
        {6605, {{"UserID", "200"}}},
        {6606, {{"KickID", "100"}, {"UserID", "200"}}},
        {6607, {{"Reason", "2"}}},
        {6609, {{"UserID", "200"}, {"OptUserID", "100"}, {"Right", "2"}, {"DataState", "1"}, {"VNCState", "1"},
                {"AudioOutMute", "1"}, {"EnableChat", "0"}, {"WBMarkState", "1"}}},
        {6610, {{"Lock", "1"}, {"Mode", "2"}, {"EnableChat", "1"}, {"EnableRecord", "1"}, {"EnableSendFile", "0"}}},
        {6611, {{"ChairRight", "1"}, {"Result", "0"}}},
        {6612, {{"SrcUserID", "200"}, {"DstUserID", "0"}, {"Text", "hi"}, {"Color", "255"}, {"SerialNumber", "4"},
                {"NeedCheck", "0"}}},
        {6614, {}},
        {6615, {{"Content", "caption"}, {"FontColor", "65280"}, {"FontSize", "18"}, {"RollTime", "5"}}},
        {6616, {{"SrcUserID", "200"}, {"Guid", "{0123abcd-4567-89ef-fedc-ba9876543210}"}, {"Name", "notes.txt"},
                {"Size", "1234"}, {"CheckCode", "77"}, {"SrvAppID", "9"}, {"SrvAddrLink", "TCP:127.0.0.1:2;"}}},
        {6617, {}},
        {6618, {{"Type", "1"}, {"Msg", "system"}}},
        {6622, {{"UserName", "1"}, {"DateTime", "1"}, {"Pos", "2"}, {"Size", "12"}, {"Color", "255"}}},
        {6623, {}},
        {6624, {{"RoomID", "5001"}, {"SrcUserID", "100"}, {"Right", "1"}, {"Token", "group-token"},
                {"RoomSrvNodeID", "room-srv-1"}, {"SrvAddr", "TCP:127.0.0.1:1089;"}, {"Theme", "breakout"}}},
        {6625, {{"RoomID", "5001"}, {"RoomID", "5002"}}},
        {6626, {{"SrcUserID", "100"}}},
        {6629, {{"SerialNumber", "4"}, {"CheckUserID", "100"}, {"CheckResult", "1"}}},
        {6650, {}},
        {6608,
         {{"UserID", "200"}, {"Operation", "1"}, {"DefVideoDevID", "0"}},
         {{"Audio", {{"ID", "1"}, {"Name", "Mic"}}}, {"Video", {{"ID", "0"}, {"Name", "Camera"}}}}},
        {6613,
         {{"Mode", "1"}, {"LayoutMode", "2"}, {"ScreenID", "0"}, {"Full", "0"}, {"DataActive", "1"}},
         {{"Video", {{"UserID", "200"}, {"MediaID", "0"}, {"Pos", "1"}}}}},
        {6620,
         {},
         {{"Audio", {{"EncoderID", "1"}, {"Bitrate", "24000"}}},
          {"Video", {{"Width", "640"}, {"Height", "360"}, {"FrameRate", "15"}}}}},
        {6628, {{"DeptEnd", "1"}}, {{"Dept", {{"NodeID", "d1"}, {"DeptName", "Sales"}, {"ParentDeptID", "d0"}}}}},
    };
    // The names bind by position, so they must follow the order of the fields in Push.
    for (const auto& [id, values, groups] : pushes)
    {
        Command c(id);
        for (const auto& [name, value] : values)
            c.Add(name, std::string(value));
        for (const auto& [groupName, groupValues] : groups)
        {
            // Group is called once per entry, which puts the values into an element of their own.
            // For 6608 the command gets UserID, Operation and DefVideoDevID directly, then an
            // Audio element with ID and Name, then a Video element with the same two.
            tinyxml2::XMLElement* group = c.Group(groupName);
            for (const auto& [name, value] : groupValues)
                Command::AddTo(group, name, value);
        }
        add(c);
    }
    return texts;
}

// The children of the relay's "msg" element, as the relay reader's target takes them.
struct Relay
{
    // The id attribute of the "msg" element, which the relay target rebuilds as 6700 plus the
    // first input byte modulo 64.
    uint16_t sub = 0;
    // Whether the command had a DstUserID child. The relay target adds that element again when the
    // low bit of its second byte is set.
    bool addressed = false;
    // The children of "msg" printed one after another, without the "msg" tags, since the target
    // writes those tags itself.
    std::string inner;
};

// Takes the recorded payloads apart into the pieces the relay target puts together again. A
// payload that does not parse, has another command id or lacks a "msg" element is skipped, so the
// result may be shorter than the input.
std::vector<Relay> Relays(const std::vector<Bytes>& payloads)
{
    std::vector<Relay> relays;
    for (const Bytes& payload : payloads)
    {
        const std::string text = TextOf(payload);
        tinyxml2::XMLDocument doc;
        // The checks run from left to right: the root is asked for its id after it is known to
        // exist. A missing id attribute reads as 0 and so counts as no relay.
        if (doc.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS || !doc.RootElement() ||
            doc.RootElement()->UnsignedAttribute("id") != 6700)
            continue;
        const tinyxml2::XMLElement* msg = doc.RootElement()->FirstChildElement("msg");
        if (!msg)
            continue;
        Relay relay;
        relay.sub = static_cast<uint16_t>(msg->UnsignedAttribute("id"));
        relay.addressed = doc.RootElement()->FirstChildElement("DstUserID") != nullptr;
        // Only elements are visited, so text or a comment standing directly inside "msg" would not
        // reach the seed.
        for (const tinyxml2::XMLElement* child = msg->FirstChildElement(); child; child = child->NextSiblingElement())
        {
            // A printer gathers what it is given, so a new one is made for each child; reusing one
            // would repeat the earlier children in the output. Compact mode adds no line breaks or
            // indentation.
            tinyxml2::XMLPrinter printer(nullptr, true);
            child->Accept(&printer);
            relay.inner += printer.CStr();
        }
        relays.push_back(relay);
    }
    return relays;
}

// Puts one choosing byte in front of an input. What the byte chooses depends on the target: the
// payload form for the reader targets, the session for the group rooms.
Bytes Prefixed(uint8_t first, const Bytes& rest)
{
    Bytes input = {first};
    input.insert(input.end(), rest.begin(), rest.end());
    return input;
}

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// result and no error.
Bytes FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Braces still pick the range constructor here, because stream iterators cannot become byte
    // elements of an initializer list.
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The user file as the store writes it, and a product file with every key the reader knows.
void AddConfigFiles(SeedCorpus& corpus)
{
    const std::string& folder = fuzzscratch::HomeFolder("kes-seeds-conf");
    {
        // The store loads before it saves, the same order the config target uses, and the inner
        // block ends it before its file is read back.
        CConfConfig config;
        config.SetConfigPath((folder + "config.xml").c_str(), folder.c_str());
        config.LoadConfigData();
        config.SaveConfig();
    }
    corpus.Add("fuzz_config_data", FileBytes(folder + "configData.xml"));
    {
        // A prepared vote of two items as the vote window saves it.
        CVoteInfo vote;
        // The vote gets two items with three options apiece, so that loading has to handle both
        // repeated items and repeated options.
        vote.strName = "Lunch";
        vote.strDesc = "Where do we eat";
        vote.dwDurationMinute = 5;
        for (const char* content : {"Place", "Time"})
        {
            VoteItem item;
            item.nType = 1;
            item.strContent = content;
            for (const char* text : {"one", "two", "three"})
                item.lsOption.push_back(VoteOption{text});
            vote.vecVoteItem.push_back(item);
        }
        vote.Save((folder + "vote.xml").c_str());
        corpus.Add("fuzz_vote_file", FileBytes(folder + "vote.xml"));
    }
    // The whole text is the file, with no choosing byte in front, since the product target writes
    // its input to disk unchanged. "theme" appears twice, first dark and then light, which drives
    // the handling of a duplicate parameter; the target then checks that reading a name gives the
    // value the record holds. The two servers make the default list non-empty.
    corpus.Add("fuzz_product_config",
               std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><Version>2.3.1.0</Version>"
                           "<GroupName>Brelvik</GroupName><ProductName>TQDesktop</ProductName>"
                           "<ProductID>TQO001</ProductID><FrontSrvAppID>20</FrontSrvAppID>"
                           "<EntranceSrvAppID>21</EntranceSrvAppID><RoomAppID>11</RoomAppID>"
                           "<ProductSeries>1</ProductSeries><ClientType>1</ClientType><TerminalType>31</TerminalType>"
                           "<DownloadBitrate>256000</DownloadBitrate><ClientMode>1</ClientMode>"
                           "<CameraVerticalMode>0</CameraVerticalMode><SupportScreenDevice>1</SupportScreenDevice>"
                           "<ShowUserListTree>1</ShowUserListTree><OverlayNameOnLocalVideo>1</OverlayNameOnLocalVideo>"
                           "<OverlayNameOnRemoteVideo>0</OverlayNameOnRemoteVideo><InitWndMode>1</InitWndMode>"
                           "<InitWndVideoRelayID>0</InitWndVideoRelayID><InitWndDataActive>1</InitWndDataActive>"
                           "<MaxVideoSplitCount>16</MaxVideoSplitCount><ClientEdition>1</ClientEdition>"
                           "<AdConfig>http://127.0.0.1/ad</AdConfig><EnableWB>1</EnableWB><EnableWEB>1</EnableWEB>"
                           "<EnableVNC>1</EnableVNC><EnableMedia>1</EnableMedia><EnableChat>1</EnableChat>"
                           "<EnableFile>1</EnableFile><EnableVote>1</EnableVote><EnableAudio>1</EnableAudio>"
                           "<EnableVideo>1</EnableVideo><SupportMultiVideoChannel>1</SupportMultiVideoChannel>"
                           "<SupportDualMode>0</SupportDualMode><MaxVideoWidth>1280</MaxVideoWidth>"
                           "<MaxVideoHeight>720</MaxVideoHeight><MaxVideoBitrate>512</MaxVideoBitrate>"
                           "<MaxFrameRate>15</MaxFrameRate><MaxMediaBitrate>256</MaxMediaBitrate>"
                           "<DefaultServerList><Server>TCP:192.0.2.1:1089;</Server><Server>TCP:192.0.2.2:1089;"
                           "</Server></DefaultServerList><AppCustomParam><Param Name=\"theme\" Value=\"dark\"/>"
                           "<Param Name=\"theme\" Value=\"light\"/></AppCustomParam></root>\n"));
}

// The login target's conversations: byte 0 the action, then events, each led by its kind (0 a
// command as a plain payload, 1 the newest session opened, 5 and 6 the media and file logins'
// results, 7 the user's next step).
void AddLoginConversations(SeedCorpus& corpus, const std::vector<std::string>& server)
{
    // Finds the first text that begins with the given start; rfind from position 0 is a prefix
    // test. Callers include the closing quote, so the start for 1100 cannot match a longer id such
    // as 11001. An id that is absent gives an empty string.
    const auto text = [&server](const std::string& start) {
        for (const std::string& t : server)
            if (t.rfind(start, 0) == 0)
                return t;
        return std::string();
    };
    const std::string entrance = text("<cmd id=\"1100\"");
    const std::string userLogin = text("<cmd id=\"30001\"");
    const std::string roomList = text("<cmd id=\"30003\"");
    const std::string roomLogin = text("<cmd id=\"30005\"");
    const std::string meetingLogin = text("<cmd id=\"6601\"");
    const std::string progress = text("<cmd id=\"6617\"");
    const std::string groupRoom = text("<cmd id=\"6624\"");
    // Ends up as the last 6601 text that differs from the successful login. With the two replies
    // ServerTexts makes, that is the one with result 8457.
    std::string refusedLogin;
    for (const std::string& t : server)
        if (t.rfind("<cmd id=\"6601\"", 0) == 0 && t != meetingLogin)
            refusedLogin = t;
    struct Step
    {
        uint8_t kind;
        // For kind 0 this is the command's XML. For other kinds just the first character counts,
        // as a single argument byte, and an empty string means no argument.
        std::string command;
    };
    // Builds one conversation: the action byte, then a frame per step. The step {0, entrance}
    // becomes the bytes 0, 0 and the XML, media becomes 5, 0, and opened becomes the single byte
    // 1.
    const auto add = [&corpus](uint8_t action, const std::vector<Step>& steps) {
        Bytes input = {action};
        for (const Step& step : steps)
        {
            Bytes frame = {step.kind};
            if (step.kind == 0)
            {
                // This second zero belongs to the payload and not to the event: it is the form
                // byte that marks plain text, and the command follows it.
                frame.push_back(0);
                frame.insert(frame.end(), step.command.begin(), step.command.end());
            }
            else if (!step.command.empty())
                frame.push_back(static_cast<uint8_t>(step.command[0]));
            AppendFrame<2>(input, frame);
        }
        corpus.Add("fuzz_conf_login", input);
    };
    const Step opened{1, {}};
    const Step next{7, {}};
    // Built from a count and a character because the literal "\0" would make an empty string. The
    // empty check in add would then leave out the argument byte, and the frame would be the kind
    // alone.
    const Step media{5, std::string(1, '\0')};
    const Step files{6, std::string(1, '\0')};
    add(0, {opened, {0, entrance}});
    add(1, {opened, {0, userLogin}});
    add(2, {{0, roomList}});
    add(3, {opened, {0, userLogin}, next, {0, roomList}});
    // The longest successful path: user login, room login, a second session opened, then progress
    // and the meeting login, followed by both results with argument 0.
    add(4, {opened, {0, userLogin}, {0, roomLogin}, opened, {0, progress}, {0, meetingLogin}, media, files});
    // Starts at the room login, is refused, goes on with the user's next step and a newly opened
    // session, and is then accepted and sent a group room push.
    add(5, {{0, roomLogin}, opened, {0, refusedLogin}, next, opened, {0, meetingLogin}, {0, groupRoom}, media});
    add(6, {opened, {0, meetingLogin}, media, {2, {}}});
    add(7, {media, {4, {}}});
}

} // namespace

int main(int argc, char** argv)
{
    SeedCorpus corpus(argc, argv);
    const std::vector<Bytes> client = ClientPayloads();
    const std::vector<Relay> relays = Relays(client);
    // Not const, because the client's relays are appended below. Appending at the end leaves the
    // indices used further down unchanged.
    std::vector<std::string> server = ServerTexts();
    // The room server relays a user's relay unchanged.
    for (const Bytes& payload : client)
        if (TextOf(payload).find("<cmd id=\"6700\"") == 0)
            server.push_back(TextOf(payload));

    // The form alternates with the index, so a text goes in either plain or compressed, not both:
    // entry 0 is plain and entry 5 compressed. Adding a text in the middle flips the form of those
    // after it.
    for (size_t i = 0; i < server.size(); ++i)
    {
        // Byte 0: even for a plain payload of the rest, odd for the rest compressed.
        const Bytes input = Prefixed(static_cast<uint8_t>(i % 2 == 0 ? 0 : 1), BytesOf(server[i]));
        // Both targets decode their input with ConfPayload, so the same bytes serve the command
        // readers and the whole meeting.
        corpus.Add("fuzz_conf_msg_reader", input);
        corpus.Add("fuzz_conf_meeting", input);
    }
    // The codec target takes whole payloads: what both ends pack.
    corpus.Add("fuzz_conf_msg_codec", Prefixed(0, BytesOf(server[0])));
    ConfMsgCodec codec;
    // These are the 30001 reply, the 1100 command and the last text in the list, a relay if the
    // client wrote any. The first two depend on the order in ServerTexts.
    for (const std::string& text : {server[0], server[5], server.back()})
    {
        const uint8_t* packed = nullptr;
        uint32_t packedLength = 0;
        // The packed bytes are copied at once, before the next round calls PackMsg on the same
        // codec again. A text that does not pack is left out.
        if (codec.PackMsg(text.data(), static_cast<uint32_t>(text.size()), &packed, &packedLength))
            corpus.Add("fuzz_conf_msg_codec", Bytes(packed, packed + packedLength));
    }
    for (const Bytes& payload : client)
    {
        // A recorded payload already begins with its own form byte, so it goes in as it is,
        // without Prefixed.
        corpus.Add("fuzz_conf_msg_codec", payload);
        corpus.Add("fuzz_room_request", payload);
    }
    for (const Relay& relay : relays)
    {
        // The inverse of what the relay target does with its first two bytes: sub-id 6705 gives 5,
        // and the target computes 6700 + 5. This holds for 6700 to 6763; 6764 would wrap to 0 and
        // come back as 6700.
        Bytes input = {static_cast<uint8_t>((relay.sub - 6700) % 64), static_cast<uint8_t>(relay.addressed ? 1 : 0)};
        input.insert(input.end(), relay.inner.begin(), relay.inner.end());
        corpus.Add("fuzz_conf_trans_data", input);
    }

    // The group rooms: the chair's requests on session 1, a member's login on session 4.
    Bytes groups;
    // Picks four of the client's requests by their id and keeps them in the order they were
    // written, as frames of a single input. The byte in front is the session number less one, so 0
    // stands for session 1.
    for (const Bytes& payload : client)
    {
        const std::string text = TextOf(payload);
        for (const char* id : {"6523", "6524", "6525", "6526"})
            if (text.find(std::string("<cmd id=\"") + id + "\"") == 0)
                AppendFrame<2>(groups, Prefixed(0, payload));
    }
    // Room 5001 and user 200 are those the chair's enter request names.
    Command member(6501);
    member.Add("RoomID", 5001).Add("UserID", 200).Add("Token", "group-token-1");
    // Pack is used and not Text, because the frames beside it hold whole payloads. The leading 3
    // puts this one on session 4.
    AppendFrame<2>(groups, Prefixed(3, member.Pack()));
    corpus.Add("fuzz_group_rooms", groups);

    // The update exchange: the client's request as it builds it, and the server's replies.
    Bytes requestStream = {7};
    // The same product id and version as in the product file seed; the reply target's parser is
    // also made for version 2.3.1.0.
    const Bytes request = BuildUpdateRequest("TQO001", "2.3.1.0");
    requestStream.insert(requestStream.end(), request.begin(), request.end());
    corpus.Add("fuzz_update_request", requestStream);
    for (const char* version : {"2.4.0.0", "2.3.1.0"})
    {
        Command reply(10010);
        reply.Add("NewVersion", version).Add("MinVersion", "2.0.0.0");
        // DownloadURL is added twice with different hosts, so the parser meets a repeated element.
        reply.Add("DownloadURL", "http://127.0.0.1/setup.deb").Add("DownloadURL", "http://127.0.0.2/setup.deb");
        // The first byte sets the read size in the reply target: 5 % 64 + 1 gives reads of 6
        // bytes, so the reply arrives in pieces and the parser has to keep waiting between them.
        Bytes stream = {5};
        const Bytes framed = testbed::conf::FrameUpdate(reply.Text());
        stream.insert(stream.end(), framed.begin(), framed.end());
        corpus.Add("fuzz_update_reply", stream);
    }
    AddConfigFiles(corpus);
    // Needs the texts from ServerTexts, which it searches by id; one that was missing would become
    // an empty command in its conversation.
    AddLoginConversations(corpus, server);
    // The result of writing the corpus becomes the exit status of the program.
    return corpus.Write();
}
