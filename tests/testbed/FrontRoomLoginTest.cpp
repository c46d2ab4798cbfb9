// The front server's room login (30004 → 30005) and room logout (30008 → 30009), spoken to
// through the client's own codec: what it grants a logged-in user, and whom it refuses.
#include "testbed/conf/LoginTestServer.h"

#include "../meetingcore/RecordingReadCallback.h"
#include "../sessionmanager/FrameworkHome.h"
#include "CodecClient.h"
#include "meetingcore/protocol/ConfMsgReader.h"

#include <gtest/gtest.h>

namespace {

using namespace testbed::conf;
using testbedtest::CodecClient;
using testbedtest::Received;

// Runs a login test server with one account and two granted rooms. Tests change its behaviour by
// handing a whole new FrontBehaviour to SetFront, and talk to it mostly through RoomLogin, which
// does the user login and the room login on one connection.
class FrontRoomLoginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.Start("kes-testbed-front"));
        ASSERT_TRUE(server.Start(home.Factory(), 21, 22));
        server.SetFront(Front());
    }
    void TearDown() override { server.Stop(); }

    // Builds a new value on each call, so a test can alter its copy and pass it to SetFront
    // without touching what other cases start from.
    static FrontBehaviour Front()
    {
        FrontBehaviour front;
        front.accounts["alice"] = {"pw", 7001, "node-a"};
        // Leaves roomUserID unset, unlike the second grant, so the reply must fall back on the
        // account's id 7001.
        TestRoomGrant weekly;
        weekly.userRight = 3;
        weekly.verifyMode = 2;
        weekly.token = "t-101";
        weekly.roomSrvNodeID = "srv-101";
        weekly.servers = {{"TCP:127.0.0.1:9000;", "RoomSrv"}, {"UDP:127.0.0.2:9001", "Spare"}};
        TestRoomGrant empty;
        empty.roomUserID = 55;
        empty.token = "t-102";
        front.grants = {{101, weekly}, {102, empty}};
        return front;
    }

    // Logs in as `user` with `password` when a user is given, then asks for `room`.
    Received RoomLogin(CodecClient& client, const std::string& user, const std::string& password, uint32_t room)
    {
        // An empty user skips the login, which is how a test asks for a room without being logged
        // in.
        if (!user.empty())
        {
            client.Send(30000, "1.2", [&](tinyxml2::XMLElement* cmd) {
                XmlMsg_AddValString(cmd, "UserName", user.c_str());
                XmlMsg_AddValString(cmd, "UserPassword", password.c_str());
            });
            // A refused login is answered with 30001 too, so a wrong password still goes on to the
            // room request; only a different or absent message returns an empty Received.
            if (client.Next().id != 30001)
                return {};
        }
        client.Send(30004, "1.2", [&](tinyxml2::XMLElement* cmd) {
            XmlMsg_AddValInt(cmd, "RoomID", room);
            XmlMsg_AddValString(cmd, "RoomNodeID", "room-node-9");
            XmlMsg_AddValInt(cmd, "RoomAppID", 12u);
        });
        return client.Next();
    }

    // The server is started with this object's factory, so it is declared first and destroyed
    // after the server.
    FrameworkHome home;
    LoginTestServer server;
};

// Checks one grant from three sides: the fields of the reply, the room record the client's own
// reader makes of the same bytes, and what the server logged about the request.
TEST_F(FrontRoomLoginTest, GrantsTheRoomToALoggedInUser)
{
    CodecClient client(home.Factory(), server.AddressLink(), 22);
    ASSERT_TRUE(client.Created());
    Received reply = RoomLogin(client, "alice", "pw", 101);
    ASSERT_EQ(reply.id, 30005);
    EXPECT_STREQ(XmlMsg_GetCmdVer(reply.cmd), "1.2");
    EXPECT_EQ(reply.Int("Result"), 0);
    EXPECT_EQ(reply.Text("RoomNodeID"), "room-node-9");
    EXPECT_EQ(reply.Int("RoomID"), 101);
    EXPECT_EQ(reply.Int("UserRight"), 3);
    EXPECT_EQ(reply.Int("RoomVerifyMode"), 2);
    EXPECT_EQ(reply.Int("RoomUserID"), 7001); // the account's id when the grant names none
    EXPECT_EQ(reply.Text("RoomSrvNodeID"), "srv-101");
    EXPECT_EQ(reply.Text("Token"), "t-101");
    std::vector<std::string> servers;
    // Collects the Server elements in document order, so the comparison also fixes their order,
    // which is that of the grant.
    for (auto* server = reply.cmd->FirstChildElement("Server"); server; server = server->NextSiblingElement("Server"))
        servers.push_back(std::string(XmlMsg_GetValString(server, "SrvAddr", nullptr, 0)) + " " +
                          XmlMsg_GetValString(server, "SrvName", nullptr, 0));
    EXPECT_EQ(servers, (std::vector<std::string>{"TCP:127.0.0.1:9000; RoomSrv", "UDP:127.0.0.2:9001 Spare"}));

    // The client's reader fills its room record from it.
    conftest::RecordingReadCallback read;
    ConfMsgCodec codec;
    ProcessMsg(&codec, reply.payload.data(), static_cast<uint32_t>(reply.payload.size()), &read);
    // The whole list of calls is compared: the payload must lead to exactly one callback, with
    // result 0.
    ASSERT_EQ(read.calls, std::vector<std::string>{"OnFrontRoomLoginRep 0"});
    EXPECT_EQ(read.room.dwRoomID, 101u);
    EXPECT_EQ(read.room.strRoomNodeID, "room-node-9");
    EXPECT_EQ(read.room.bUserRight, 3);
    EXPECT_EQ(read.room.nVerifyMode, 2);
    EXPECT_EQ(read.room.dwRoomUserID, 7001u);
    EXPECT_EQ(read.room.strRoomSrvNodeID, "srv-101");
    EXPECT_EQ(read.room.strToken, "t-101");
    ASSERT_EQ(read.room.lsService.size(), 2u);
    EXPECT_EQ(read.room.lsService.back().strSrvAddr, "UDP:127.0.0.2:9001");

    const LoginServerLog log = server.Log();
    ASSERT_EQ(log.roomLogins.size(), 1u);
    EXPECT_EQ(log.roomLogins[0].roomID, 101u);
    EXPECT_EQ(log.roomLogins[0].roomNodeID, "room-node-9");
    EXPECT_EQ(log.roomLogins[0].roomAppID, 12u);
    // RoomLogin sends only the room, its node id and the application, so the log must show no
    // preference.
    EXPECT_FALSE(log.roomLogins[0].preferServer);
    EXPECT_EQ(log.roomLogins[0].user, "alice");
}

TEST_F(FrontRoomLoginTest, AnEmptyServerListIsGrantedAsItStands)
{
    CodecClient client(home.Factory(), server.AddressLink(), 22);
    Received reply = RoomLogin(client, "alice", "pw", 102);
    ASSERT_EQ(reply.id, 30005);
    EXPECT_EQ(reply.Int("Result"), 0);
    // This grant names its own user id, which goes before the account's 7001.
    EXPECT_EQ(reply.Int("RoomUserID"), 55);
    // A grant without servers is still a success; the reply simply holds no Server element.
    EXPECT_EQ(reply.cmd->FirstChildElement("Server"), nullptr);
}

TEST_F(FrontRoomLoginTest, RefusesWithoutAUserLoginAnUnknownRoomOrOnRequest)
{
    struct Case
    {
        const char* what;
        std::string user, password;
        uint32_t room;
        bool refuse;
        int32_t result;
    };
    // The second case sends a login that fails and then asks for the room on the same connection,
    // and must get the same result as no login at all.
    const Case cases[] = {
        {"no user login", "", "", 101, false, kResultNotLoggedIn},
        {"a failed user login", "alice", "wrong", 101, false, kResultNotLoggedIn},
        {"a room without a grant", "alice", "pw", 103, false, kResultNoSuchRoom},
        {"refused on request", "alice", "pw", 101, true, 30300},
    };
    for (const Case& c : cases)
    {
        // Starts from a new behaviour and, below, a new client in each pass, so neither a refusal
        // nor a login carries over to the next case.
        FrontBehaviour front = Front();
        if (c.refuse)
            front.roomLogin = Answer::Refuse;
        server.SetFront(front);
        CodecClient client(home.Factory(), server.AddressLink(), 22);
        Received reply = RoomLogin(client, c.user, c.password, c.room);
        ASSERT_EQ(reply.id, 30005) << c.what;
        EXPECT_EQ(reply.Int("Result"), c.result) << c.what;
        // "(absent)" is what Text gives for a value the message lacks, so a refusal must not carry
        // a token, not even an empty one.
        EXPECT_EQ(reply.Text("Token"), "(absent)") << c.what;
        EXPECT_EQ(reply.cmd->FirstChildElement("Server"), nullptr) << c.what;
    }
}

TEST_F(FrontRoomLoginTest, SilentAndMalformedOnRequest)
{
    FrontBehaviour front = Front();
    front.roomLogin = Answer::Malformed;
    server.SetFront(front);
    CodecClient client(home.Factory(), server.AddressLink(), 22);
    Received first = RoomLogin(client, "alice", "pw", 101);
    // The event tells that bytes did arrive; together with the null cmd it separates a payload
    // that could not be decoded from no answer.
    EXPECT_EQ(first.event, static_cast<uint32_t>(SESSION_EVENT_DATA));
    EXPECT_EQ(first.cmd, nullptr); // the client's codec refuses both payloads
    // One request in this mode brings two payloads, so the second is taken here and cannot be
    // mistaken for a later answer.
    Received second = client.Next();
    EXPECT_EQ(second.event, static_cast<uint32_t>(SESSION_EVENT_DATA));
    EXPECT_EQ(second.cmd, nullptr);

    // Silence: the logout that follows is the first thing answered.
    front.roomLogin = Answer::Silent;
    // Applies to the connection already open: the client stays logged in and only the server's
    // answer changes.
    server.SetFront(front);
    client.Send(30004, "1.2", [](tinyxml2::XMLElement* cmd) { XmlMsg_AddValInt(cmd, "RoomID", 101u); });
    client.Send(30008, "1.2", [](tinyxml2::XMLElement* cmd) { XmlMsg_AddValInt(cmd, "RoomID", 101u); });
    // Both requests went out on one connection in this order, so an answer to the room login would
    // be read here first, as 30005.
    EXPECT_EQ(client.Next().id, 30009);
}

// No user login comes first: the logout is answered with result 0 all the same.
TEST_F(FrontRoomLoginTest, RoomLogoutIsAnsweredAndKept)
{
    CodecClient client(home.Factory(), server.AddressLink(), 22);
    ASSERT_TRUE(client.Created());
    client.Send(30008, "1.2", [](tinyxml2::XMLElement* cmd) {
        XmlMsg_AddValInt(cmd, "RoomID", 0xFFFFFFFFu); // written "-1" by the client
        XmlMsg_AddValString(cmd, "RoomNodeID", "room-node-9");
    });
    Received reply = client.Next();
    ASSERT_EQ(reply.id, 30009);
    EXPECT_EQ(reply.Int("Result"), 0);
    // The id travels as "-1" and must be logged as 0xFFFFFFFF again. Comparing the whole list also
    // shows that the logout was logged exactly once.
    EXPECT_EQ(server.Log().roomLogouts, (std::vector<std::pair<uint32_t, std::string>>{{0xFFFFFFFFu, "room-node-9"}}));
}

} // namespace
