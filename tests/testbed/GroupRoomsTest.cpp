// The room test server's group rooms spoken to through the client's own codec: the chair's
// requests and the pushes they make, the group room's own login, the group state told to the main
// room, and what a participant who is not the chair, or a malformed request, gets done (nothing).
#include "testbed/room/RoomTestServer.h"

#include "../sessionmanager/FrameworkHome.h"
#include "CodecClient.h"
#include "MeetingLogin.h"

#include <gtest/gtest.h>

namespace {

using namespace testbed::room;
using testbedtest::CodecClient;
using testbedtest::Received;

using testbedtest::kRoomApp;
constexpr uint32_t kMainRoom = 101;
using testbedtest::kAlice; // the chair
using testbedtest::kBob;

void Login(CodecClient& client, uint32_t roomID, uint32_t userID, const std::string& token)
{
    client.Send(6501, "1.2", [&](tinyxml2::XMLElement* cmd) {
        XmlMsg_AddValInt(cmd, "RoomID", roomID);
        XmlMsg_AddValInt(cmd, "UserID", userID);
        XmlMsg_AddValString(cmd, "Token", token.c_str());
    });
}

void AddUser(tinyxml2::XMLElement* parent, uint32_t id, int right)
{
    tinyxml2::XMLElement* user = parent->GetDocument()->NewElement("User");
    parent->InsertEndChild(user);
    XmlMsg_AddValInt(user, "ID", id);
    if (right >= 0)
        XmlMsg_AddValInt(user, "Right", right);
}

class GroupRoomsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.Start("kes-testbed-group"));
        ASSERT_TRUE(server.Start(home.Factory(), kRoomApp));
        MeetingRoom room;
        room.roomID = kMainRoom;
        room.token = "tok-101";
        room.room = {{"Name", "Weekly"}};
        room.services["AVServer"] = {{"AppID", "31"}, {"CheckCode", "1"}, {"Addr", "TCP:127.0.0.1:4000;"}};
        server.SetRoom(room);
        ParticipantRecord chair;
        chair.userID = kAlice;
        chair.name = "alice";
        chair.right = kRightChair;
        server.SetParticipant(chair);
    }
    void TearDown() override { server.Stop(); }

    CodecClient Client() { return CodecClient(home.Factory(), server.AddressLink(), kRoomApp); }
    // Logs in to the main room and takes the progress and the reply.
    void Enter(CodecClient& client, uint32_t user)
    {
        Login(client, kMainRoom, user, "tok-101");
        ASSERT_EQ(client.Next().id, 6617);
        ASSERT_EQ(client.Next().Int("Result"), 0);
    }
    void CreateRoom(CodecClient& chair, const char* theme)
    {
        chair.Send(6523, nullptr, [&](tinyxml2::XMLElement* cmd) {
            tinyxml2::XMLElement* info = cmd->GetDocument()->NewElement("RoomInfo");
            cmd->InsertEndChild(info);
            XmlMsg_AddValString(info, "Theme", theme);
            XmlMsg_AddValInt(info, "MaxUserCount", 5);
            XmlMsg_AddValInt(info, "EnableJoin", 1);
            XmlMsg_AddValInt(info, "EnableLeave", 0);
            AddUser(info, kBob, 2);
        });
    }

    FrameworkHome home;
    RoomTestServer server;
};

TEST_F(GroupRoomsTest, TheChairsRequestsMakeTheirPushesAndTheGroupRoomAdmitsWithItsToken)
{
    CodecClient alice = Client();
    CodecClient bob = Client();
    Enter(alice, kAlice);
    Enter(bob, kBob);

    CreateRoom(alice, "Breakout");
    Received list = bob.Next();
    ASSERT_EQ(list.id, 6623);
    tinyxml2::XMLElement* info = list.cmd->FirstChildElement("RoomInfo");
    ASSERT_NE(info, nullptr);
    int32_t groupID = 0;
    XmlMsg_GetValInt(info, "RoomID", &groupID);
    EXPECT_NE(groupID, static_cast<int32_t>(kMainRoom));
    EXPECT_STREQ(XmlMsg_GetValString(info, "Theme", nullptr, 0), "Breakout");
    int32_t value = 0;
    XmlMsg_GetValInt(info, "Creator", &value);
    EXPECT_EQ(value, static_cast<int32_t>(kAlice));
    XmlMsg_GetValInt(info, "EnableLeave", &value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(alice.Next().id, 6623);

    alice.Send(6524, nullptr, [&](tinyxml2::XMLElement* cmd) {
        XmlMsg_AddValInt(cmd, "RoomID", groupID);
        AddUser(cmd, kBob, 2);
    });
    Received sent = bob.Next();
    ASSERT_EQ(sent.id, 6624);
    EXPECT_EQ(sent.Int("RoomID"), groupID);
    EXPECT_EQ(sent.Int("SrcUserID"), static_cast<int32_t>(kAlice));
    EXPECT_EQ(sent.Int("Right"), 2);
    EXPECT_EQ(sent.Text("SrvAddr"), server.AddressLink());
    EXPECT_EQ(sent.Text("RoomSrvNodeID"), "group-srv-" + std::to_string(groupID));
    const std::string token = sent.Text("Token");
    EXPECT_EQ(token, server.Groups().Room(groupID)->token);

    // Another token, or the main room's, does not open the group room.
    CodecClient stranger = Client();
    Login(stranger, groupID, kBob, "tok-101");
    stranger.Next();
    EXPECT_EQ(stranger.Next().Int("Result"), kResultBadToken);

    CodecClient group = Client();
    Login(group, groupID, kBob, token);
    ASSERT_EQ(group.Next().id, 6617);
    Received reply = group.Next();
    ASSERT_EQ(reply.id, 6601);
    ASSERT_EQ(reply.Int("Result"), 0);
    EXPECT_STREQ(XmlMsg_GetValString(reply.cmd->FirstChildElement("RoomInfo"), "Name", nullptr, 0), "Breakout");
    EXPECT_EQ(server.Groups().Log().admitted, (std::vector<std::pair<uint32_t, uint32_t>>{{groupID, kBob}}));
    // The main room keeps bob's main session.
    EXPECT_EQ(server.Participants().size(), 2u);

    // Bob's group state reaches the main room once both take its pushes.
    bob.Send(6517, nullptr);
    ASSERT_EQ(bob.Next().id, 6602);
    alice.Send(6517, nullptr);
    ASSERT_EQ(alice.Next().id, 6602);
    ASSERT_EQ(bob.Next().id, 6602);
    bob.Send(6509, nullptr, [](tinyxml2::XMLElement* cmd) {
        XmlMsg_AddValInt(cmd, "UserID", kBob);
        XmlMsg_AddValInt(cmd, "GroupState", 2);
    });
    Received state = alice.Next();
    ASSERT_EQ(state.id, 6609);
    EXPECT_EQ(state.Int("UserID"), static_cast<int32_t>(kBob));
    EXPECT_EQ(state.Int("GroupState"), 2);
    EXPECT_EQ(bob.Next().id, 6609);

    // The call back reaches bob where he is: in the group room.
    alice.Send(6526, nullptr, [](tinyxml2::XMLElement* cmd) { XmlMsg_AddValInt(cmd, "UserID", kBob); });
    Received back = group.Next();
    ASSERT_EQ(back.id, 6626);
    EXPECT_EQ(back.Int("SrcUserID"), static_cast<int32_t>(kAlice));

    alice.Send(6525, nullptr, [&](tinyxml2::XMLElement* cmd) { XmlMsg_AddValInt(cmd, "RoomID", groupID); });
    for (CodecClient* client : {&alice, &bob})
    {
        Received closed = client->Next();
        ASSERT_EQ(closed.id, 6625);
        EXPECT_EQ(closed.Int("RoomID"), groupID);
    }
    EXPECT_FALSE(server.Groups().Room(groupID));
    EXPECT_TRUE(server.Groups().Members().empty());
    EXPECT_EQ(server.Groups().Log().refused, 0u);
}

TEST_F(GroupRoomsTest, RequestsFromOthersThanTheChairAndMalformedOnesDoNothing)
{
    CodecClient alice = Client();
    CodecClient bob = Client();
    Enter(alice, kAlice);
    Enter(bob, kBob);
    const std::vector<uint32_t> ids = server.Groups().Create(kAlice, {GroupRoomSpec{}});
    ASSERT_EQ(ids.size(), 1u);
    alice.Next();
    bob.Next();

    CreateRoom(bob, "Bob's own");
    bob.Send(6524, nullptr, [&](tinyxml2::XMLElement* cmd) {
        XmlMsg_AddValInt(cmd, "RoomID", ids[0]);
        AddUser(cmd, kBob, 3);
    });
    bob.Send(6525, nullptr, [&](tinyxml2::XMLElement* cmd) { XmlMsg_AddValInt(cmd, "RoomID", ids[0]); });
    bob.Send(6526, nullptr, [](tinyxml2::XMLElement* cmd) { XmlMsg_AddValInt(cmd, "UserID", kAlice); });
    // A group state that names another participant: the room's own rules refuse it.
    bob.Send(6509, nullptr, [](tinyxml2::XMLElement* cmd) {
        XmlMsg_AddValInt(cmd, "UserID", kAlice);
        XmlMsg_AddValInt(cmd, "GroupState", 2);
    });
    // The chair's malformed requests: a user without a right, an unknown room, a room id that is no number.
    alice.Send(6524, nullptr, [&](tinyxml2::XMLElement* cmd) {
        XmlMsg_AddValInt(cmd, "RoomID", ids[0]);
        AddUser(cmd, kBob, -1);
    });
    alice.Send(6524, nullptr, [&](tinyxml2::XMLElement* cmd) {
        XmlMsg_AddValInt(cmd, "RoomID", ids[0] + 100);
        AddUser(cmd, kBob, 2);
    });
    alice.Send(6525, nullptr, [](tinyxml2::XMLElement* cmd) { XmlMsg_AddValString(cmd, "RoomID", "x1"); });
    alice.Send(6523, nullptr);
    // Two sessions: every request is in the log (and so handled) before anything is counted.
    ASSERT_TRUE(server.WaitFor([](const RoomServerLog& log) {
        return log.Of(6523).size() == 2 && log.Of(6524).size() == 3 && log.Of(6525).size() == 2 &&
               log.Of(6526).size() == 1 && log.Of(6509).size() == 1;
    }));
    EXPECT_EQ(server.Groups().Log().refused, 8u);
    EXPECT_EQ(server.Log().refused.size(), 1u);
    EXPECT_TRUE(server.Groups().Room(ids[0]));
    EXPECT_FALSE(server.Groups().Room(ids[0] + 1));
    // Nothing was pushed to either: the next thing each hears is a push the test makes.
    server.Push(0, testbed::conf::Command(6614).Pack());
    EXPECT_EQ(alice.Next().id, 6614);
    EXPECT_EQ(bob.Next().id, 6614);
}

} // namespace
