// The room server spoken to through the client's own codec: the meeting login and the whole
// room its reply carries, the checks of room, token and password, the answers a test asks for,
// and the record of every request.
#include "testbed/room/RoomTestServer.h"

#include "../sessionmanager/FrameworkHome.h"
#include "CodecClient.h"
#include "MeetingLogin.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace testbed::room;
using testbedtest::CodecClient;
using testbedtest::MeetingLogin;
using testbedtest::Received;

using testbedtest::kRoomApp;

// A room with every group filled, returned fresh so that a test can alter its copy. The room
// number and token have to agree with what a default MeetingLogin sends, because several tests
// rely on that login being admitted.
MeetingRoom Room()
{
    MeetingRoom room;
    room.roomID = 101;
    room.token = "tok-101";
    // Differs from the 1.2 of the login request, so a reply that merely echoed the request's
    // version would be noticed.
    room.replyVer = "2.0";
    room.userSrvNodeID = "user-srv-7";
    // An empty parent makes n1 the root, and n2 hangs below it.
    room.nodes = {{"n1", "Head office", ""}, {"n2", "Branch", "n1"}};
    room.departments = {{"d1", "Sales", "n1"}};
    room.room = {{"Name", "Weekly"}, {"CompanyID", "9"}, {"Lock", "1"}, {"EnableChatMsgCheck", "0"}};
    room.roomConfig = {{"EnableVideo", "0"}, {"VideoWidth", "1280"}, {"VideoHeight", "720"}};
    room.avSetting = {{"UseSetting", "1"}, {"VideoSize", "7"}, {"VideoBitrate", "900"}};
    room.user = {{"Right", "3"}, {"DisplayName", "Alice A."}, {"UserNodeID", "n2"}, {"BuyServer", "-5"}};
    room.services["AVServer"] = {{"AppID", "31"}, {"CheckCode", "424242"}, {"Addr", "TCP:127.0.0.1:4000;"}};
    room.services["VNCServer"] = {{"AppID", "32"}, {"CheckCode", "5"}, {"Addr", "TCP:127.0.0.1:4001;"},
                                  {"Guid", "{00000000-0000-0000-0000-000000000001}"}};
    room.services["WBDoc"] = {{"AppID", "33"}, {"CheckCode", "6"}, {"Addr", "TCP:127.0.0.1:4002;"}};
    room.services["WebDoc"] = {{"AppID", "34"}, {"CheckCode", "7"}, {"Addr", "TCP:127.0.0.1:4003;"}};
    room.services["FilesServer"] = {{"AppID", "4"}, {"Addr", "TCP:127.0.0.1:4004;"}};
    return room;
}

// "id name parent" of each entry of a node or department list.
std::vector<std::string> Entries(tinyxml2::XMLElement* list, const char* entry)
{
    // A null list gives an empty result, so a missing group fails the comparison and does not
    // crash the test. An empty parent keeps the space before it: the root node becomes "n1 Head
    // office " with a trailing blank.
    std::vector<std::string> found;
    for (auto* item = list ? list->FirstChildElement(entry) : nullptr; item; item = item->NextSiblingElement(entry))
        found.push_back(std::string(XmlMsg_GetValString(item, "NodeID", nullptr, 0)) + " " +
                        XmlMsg_GetValString(item, "NodeName", nullptr, 0) + " " +
                        XmlMsg_GetValString(item, "ParentNodeID", nullptr, 0));
    return found;
}

// A missing group and a missing value both read as "(absent)", while a value that is present but
// empty stays an empty string, so the two cases can be told apart.
std::string Val(tinyxml2::XMLElement* parent, const char* name)
{
    const char* value = parent ? XmlMsg_GetValString(parent, name, nullptr, 0) : nullptr;
    return value ? value : "(absent)";
}

// The server is built on home's factory, so home is declared first and is destroyed last. TearDown
// stops the server while home still exists.
class RoomTestServerTest : public ::testing::Test
{
protected:
    // Home has to be started before its factory is handed to the server. A failed assertion here
    // makes gtest skip the test body.
    void SetUp() override
    {
        ASSERT_TRUE(home.Start("kes-testbed-room"));
        ASSERT_TRUE(server.Start(home.Factory(), kRoomApp));
        server.SetRoom(Room());
    }
    void TearDown() override { server.Stop(); }

    // Each call opens a session of its own, which lets a test play several participants or start
    // again after a close.
    CodecClient Client() { return CodecClient(home.Factory(), server.AddressLink(), kRoomApp); }

    FrameworkHome home;
    RoomTestServer server;
};

TEST_F(RoomTestServerTest, AdmitsWithTheTokenAndAnswersWithTheWholeRoom)
{
    CodecClient client(home.Factory(), server.AddressLink(), kRoomApp);
    ASSERT_TRUE(client.Created());
    MeetingLogin{}.Send(client);
    // A login is answered in two steps: a 6617 for progress, then the 6601 that holds the result.
    // The tests read both in this order unless sendProgress is off.
    EXPECT_EQ(client.Next().id, 6617);
    Received reply = client.Next();
    ASSERT_EQ(reply.id, 6601);
    EXPECT_STREQ(XmlMsg_GetCmdVer(reply.cmd), "2.0");
    EXPECT_EQ(reply.Int("Result"), 0);
    EXPECT_EQ(reply.Text("UserSrvNodeID"), "user-srv-7");
    EXPECT_EQ(Entries(reply.cmd->FirstChildElement("NodeInfo"), "Node"),
              (std::vector<std::string>{"n1 Head office ", "n2 Branch n1"}));
    EXPECT_EQ(Entries(reply.cmd->FirstChildElement("DeptInfo"), "Dept"), (std::vector<std::string>{"d1 Sales n1"}));
    tinyxml2::XMLElement* info = reply.cmd->FirstChildElement("RoomInfo");
    EXPECT_EQ(Val(info, "Name"), "Weekly");
    EXPECT_EQ(Val(info, "CompanyID"), "9");
    EXPECT_EQ(Val(info, "EnableChatMsgCheck"), "0");
    EXPECT_EQ(Val(info, "Mode"), "(absent)"); // a value the test did not set is left out
    // RoomConfig is nested inside RoomInfo, whereas AVSetting and UserInfo are direct children of
    // the command.
    tinyxml2::XMLElement* config = info ? info->FirstChildElement("RoomConfig") : nullptr;
    EXPECT_EQ(Val(config, "EnableVideo"), "0");
    EXPECT_EQ(Val(config, "VideoWidth"), "1280");
    tinyxml2::XMLElement* av = reply.cmd->FirstChildElement("AVSetting");
    EXPECT_EQ(Val(av, "UseSetting"), "1");
    EXPECT_EQ(Val(av, "VideoSize"), "7");
    tinyxml2::XMLElement* user = reply.cmd->FirstChildElement("UserInfo");
    EXPECT_EQ(Val(user, "Right"), "3");
    EXPECT_EQ(Val(user, "DisplayName"), "Alice A.");
    // The server sends the negative number unchanged; turning it into 0 is left to the client's
    // reader.
    EXPECT_EQ(Val(user, "BuyServer"), "-5");
    EXPECT_EQ(Val(reply.cmd->FirstChildElement("AVServer"), "CheckCode"), "424242");
    EXPECT_EQ(Val(reply.cmd->FirstChildElement("VNCServer"), "Guid"), "{00000000-0000-0000-0000-000000000001}");
    EXPECT_EQ(Val(reply.cmd->FirstChildElement("FilesServer"), "Addr"), "TCP:127.0.0.1:4004;");
    // The groups in the order the reader's table has them.
    std::vector<std::string> order;
    for (auto* child = reply.cmd->FirstChildElement(); child; child = child->NextSiblingElement())
        order.push_back(child->Name());
    EXPECT_EQ(order, (std::vector<std::string>{"Result", "UserSrvNodeID", "NodeInfo", "DeptInfo", "RoomInfo",
                                               "AVSetting", "UserInfo", "AVServer", "VNCServer", "WBDoc", "WebDoc",
                                               "FilesServer"}));
    // The server logs a request once it has acted on it: its reply can arrive first.
    ASSERT_TRUE(server.WaitFor([](const RoomServerLog& log) { return !log.requests.empty(); }));
    // The session number is the server's choice, so it is taken from the logged request. The wait
    // above guarantees that entry 0 exists.
    EXPECT_EQ(server.Participants(), (std::map<uint16_t, uint32_t>{{server.Log().requests.at(0).session, 7001}}));
}

// Each row sets up the room afresh and logs in over a new session, so no row depends on the state
// an earlier login left in its connection.
TEST_F(RoomTestServerTest, ChecksTheRoomTheTokenAndThePassword)
{
    struct Case
    {
        const char* what;
        // What the server's room demands; the login below is what the client offers against it.
        std::string roomToken, roomPassword;
        MeetingLogin login;
        int32_t result;
    };
    // std::nullopt stands for a value the client does not send, as opposed to one it sends empty.
    auto login = [](uint32_t room, std::optional<std::string> token, std::optional<std::string> password) {
        MeetingLogin l;
        l.roomID = room;
        l.token = std::move(token);
        l.password = std::move(password);
        return l;
    };
    // An empty room token is no wildcard: in the fourth row both sides are empty and the login is
    // still refused. The last row shows that a correct password does not make up for a wrong
    // token.
    const Case cases[] = {
        {"the right token", "tok-101", "", login(101, "tok-101", std::nullopt), 0},
        {"a wrong token", "tok-101", "", login(101, "tok-999", std::nullopt), kResultBadToken},
        {"no token", "tok-101", "", login(101, std::nullopt, std::nullopt), kResultBadToken},
        {"a room without a token", "", "", login(101, "", std::nullopt), kResultBadToken},
        {"another room", "tok-101", "", login(102, "tok-101", std::nullopt), kResultWrongRoom},
        {"password missing", "tok-101", "s3cret", login(101, "tok-101", std::nullopt), kResultNeedRoomPassword},
        {"password empty", "tok-101", "s3cret", login(101, "tok-101", ""), kResultNeedRoomPassword},
        {"password wrong", "tok-101", "s3cret", login(101, "tok-101", "guess"), kResultNeedRoomPassword},
        {"password right", "tok-101", "s3cret", login(101, "tok-101", "s3cret"), 0},
        {"password right, token wrong", "tok-101", "s3cret", login(101, "x", "s3cret"), kResultBadToken},
    };
    for (const Case& c : cases)
    {
        MeetingRoom room = Room();
        room.token = c.roomToken;
        room.password = c.roomPassword;
        server.SetRoom(room);
        // Taken just before the login, so the check at the end measures this row alone, whatever
        // earlier rows added.
        const size_t admittedBefore = server.Log().admitted.size();
        CodecClient client = Client();
        c.login.Send(client);
        EXPECT_EQ(client.Next().id, 6617) << c.what;
        Received reply = client.Next();
        ASSERT_EQ(reply.id, 6601) << c.what;
        EXPECT_EQ(reply.Int("Result"), c.result) << c.what;
        // A refusal carries the result alone.
        EXPECT_EQ(reply.cmd->FirstChildElement("RoomInfo") != nullptr, c.result == 0) << c.what;
        // Read without waiting, so this relies on an admission being recorded before the reply
        // goes out, unlike the request itself, which is logged afterwards.
        EXPECT_EQ(server.Log().admitted.size(), admittedBefore + (c.result == 0 ? 1 : 0)) << c.what;
    }
}

// One server is switched through the behaviours in turn, each with a client in its own block so
// that the session is gone before the next begins. The same behaviour object is carried along, so
// a setting changed in one step remains for the later ones.
TEST_F(RoomTestServerTest, RefusesStaysSilentSendsMalformedOrClosesOnRequest)
{
    using Login = RoomBehaviour::Login;
    RoomBehaviour behaviour;
    behaviour.login = Login::Refuse;
    behaviour.refuseResult = 8499;
    server.SetBehaviour(behaviour);
    {
        CodecClient client = Client();
        MeetingLogin{}.Send(client);
        EXPECT_EQ(client.Next().id, 6617);
        Received reply = client.Next();
        EXPECT_EQ(reply.id, 6601);
        EXPECT_EQ(reply.Int("Result"), 8499);
    }
    behaviour.login = Login::Malformed;
    server.SetBehaviour(behaviour);
    {
        CodecClient client = Client();
        MeetingLogin{}.Send(client);
        // As many payloads arrive as for a normal login, and both are delivered as data although
        // neither parses into a command.
        for (int i = 0; i < 2; ++i)
        {
            Received payload = client.Next();
            EXPECT_EQ(payload.event, static_cast<uint32_t>(SESSION_EVENT_DATA));
            EXPECT_EQ(payload.cmd, nullptr) << "payload " << i << " should not parse";
        }
    }
    behaviour.login = Login::Close;
    server.SetBehaviour(behaviour);
    {
        CodecClient client = Client();
        MeetingLogin{}.Send(client);
        EXPECT_EQ(client.Next().id, 6617);
        // Progress is still sent; the closing of the session takes the place of the 6601.
        EXPECT_EQ(client.Next().event, static_cast<uint32_t>(SESSION_EVENT_CLOSED));
    }
    // Silence, then a normal answer to a login with a wrong token: the first reply heard is
    // that refusal, so the silent login was answered by nothing.
    behaviour.login = Login::Silent;
    // With progress left on, the silent login would still get a 6617, and the first reply heard
    // would prove nothing.
    behaviour.sendProgress = false;
    server.SetBehaviour(behaviour);
    {
        CodecClient client = Client();
        MeetingLogin{}.Send(client);
        // The fourth login is the silent one, after one each for Refuse, Malformed and Close. Only
        // once it is logged has the server finished with it; switching to Normal earlier could get
        // it answered after all.
        ASSERT_TRUE(server.WaitFor([](const RoomServerLog& log) { return log.Of(6501).size() == 4; }));
        behaviour.login = Login::Normal;
        server.SetBehaviour(behaviour);
        MeetingLogin wrong;
        // The wrong token marks the reply: an answer to the first login, whose token is right,
        // would carry another result.
        wrong.token = "nope";
        wrong.Send(client);
        Received reply = client.Next();
        EXPECT_EQ(reply.id, 6601); // no 6617 first: the progress was turned off
        EXPECT_EQ(reply.Int("Result"), kResultBadToken);
    }
    EXPECT_TRUE(server.Log().admitted.empty());
}

TEST_F(RoomTestServerTest, KeepsEveryRequestAndEndsOnlyThisSessionsParticipant)
{
    CodecClient alice = Client();
    MeetingLogin{}.Send(alice);
    alice.Next();
    ASSERT_EQ(alice.Next().Int("Result"), 0);
    // A null version leaves the attribute out, which the record shows as an empty ver.
    alice.Send(6517, nullptr);
    alice.Send(6508, nullptr, [](tinyxml2::XMLElement* cmd) { XmlMsg_AddValInt(cmd, "UserID", 7001u); });
    alice.Send(6700, nullptr, [](tinyxml2::XMLElement* cmd) {
        XmlMsg_AddValInt(cmd, "SrcUserID", 7001u);
        XmlMsg_AddValInt(cmd, "DstUserID", 7002u);
        // The element is created by the command's own document because tinyxml2 does not insert a
        // node that belongs to another one.
        tinyxml2::XMLElement* msg = cmd->GetDocument()->NewElement("msg");
        msg->SetAttribute("id", 6718);
        cmd->InsertEndChild(msg);
    });
    alice.Send(6528, "1.2");

    // A stranger's 6505 that names alice ends nobody.
    CodecClient stranger = Client();
    stranger.Send(6505, nullptr, [](tinyxml2::XMLElement* cmd) { XmlMsg_AddValInt(cmd, "UserID", 7001u); });
    // Waiting for the log entry means the request has been acted on. Without it the count below
    // could be read too early and pass for the wrong reason.
    ASSERT_TRUE(server.WaitFor([](const RoomServerLog& log) { return log.Of(6505).size() == 1; }));
    EXPECT_EQ(server.Participants().size(), 1u);

    alice.Send(6505, nullptr, [](tinyxml2::XMLElement* cmd) {
        XmlMsg_AddValInt(cmd, "UserID", 7001u);
        XmlMsg_AddValInt(cmd, "RoomID", 101u);
    });
    ASSERT_TRUE(server.WaitFor([](const RoomServerLog& log) { return log.Of(6505).size() == 2; }));
    // One copy is taken, so all the checks below look at the same state.
    const RoomServerLog log = server.Log();
    std::vector<std::string> seen;
    // Each entry reads "id/msgID ver". The relay becomes "6700/6718 " with its inner id, and the
    // others have 0 there.
    for (const RoomRequest& request : log.requests)
        seen.push_back(std::to_string(request.id) + "/" + std::to_string(request.msgID) + " " + request.ver);
    EXPECT_EQ(seen, (std::vector<std::string>{"6501/0 1.2", "6517/0 ", "6508/0 ", "6700/6718 ", "6528/0 1.2", "6505/0 ",
                                              "6505/0 "}));
    const RoomRequest& login = log.requests.front();
    EXPECT_EQ(login.Value("Token"), "tok-101");
    EXPECT_EQ(login.Value("Capability/DownBitrate"), "2048");
    EXPECT_FALSE(login.Value("Capability/Nothing"));
    EXPECT_EQ(log.admitted, std::vector<uint32_t>{7001});
    // Two 6505 requests were logged but only one participant ended, so the stranger's had no
    // effect.
    EXPECT_EQ(log.ended, std::vector<uint32_t>{7001});
    EXPECT_TRUE(server.Participants().empty());
}

// Four payloads are sent with room for two. The third 6517 is dropped and so is the raw payload,
// which gives requestsDropped == 2; if payloads without a command were not counted, it would stop
// at 1 and the wait would fail.
TEST_F(RoomTestServerTest, KeepsAtMostTheRequestsItWasToldAndCountsTheRest)
{
    RoomBehaviour behaviour;
    behaviour.keepAtMost = 2;
    server.SetBehaviour(behaviour);
    CodecClient client = Client();
    for (int i = 0; i < 3; ++i)
        client.Send(6517, nullptr);
    client.SendRaw({9, 'x'}); // no command at all
    ASSERT_TRUE(server.WaitFor([](const RoomServerLog& log) { return log.requestsDropped == 2; }));
    EXPECT_EQ(server.Log().requests.size(), 2u);
}

} // namespace
