// A room wired by the preset across the login site and the room server, entered the way the
// client does it through its own codec: user login, room login at the front server, then the
// meeting login at the server and with the token the front server granted.
#include "testbed/room/RoomPreset.h"
#include "testbed/room/RoomTestServer.h"

#include "../sessionmanager/FrameworkHome.h"
#include "CodecClient.h"

#include <gtest/gtest.h>

namespace {

using namespace testbed::room;
using testbedtest::CodecClient;
using testbedtest::Received;

constexpr uint16_t kFrontApp = 22;
using testbedtest::kRoomApp;

class RoomPresetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.Start("kes-testbed-preset"));
        ASSERT_TRUE(login.Start(home.Factory(), 21, kFrontApp));
        ASSERT_TRUE(room.Start(home.Factory(), kRoomApp));
    }
    void TearDown() override
    {
        room.Stop();
        login.Stop();
    }

    void Serve(const RoomPreset& preset)
    {
        testbed::conf::FrontBehaviour front;
        front.accounts["alice"] = {"pw", 7001, "node-a"};
        AddToFront(preset, front);
        login.SetFront(front);
        room.SetRoom(preset.room);
    }

    // The front half of the entry: what the room login granted.
    Received FrontEntry(uint32_t roomID)
    {
        CodecClient front(home.Factory(), login.AddressLink(), kFrontApp);
        front.Send(30000, "1.2", [](tinyxml2::XMLElement* cmd) {
            XmlMsg_AddValString(cmd, "UserName", "alice");
            XmlMsg_AddValString(cmd, "UserPassword", "pw");
        });
        if (front.Next().id != 30001)
            return {};
        front.Send(30004, "1.2", [&](tinyxml2::XMLElement* cmd) {
            XmlMsg_AddValInt(cmd, "RoomID", roomID);
            XmlMsg_AddValString(cmd, "RoomNodeID", "room-node-1");
            XmlMsg_AddValInt(cmd, "RoomAppID", kRoomApp);
        });
        return front.Next();
    }

    FrameworkHome home;
    testbed::conf::LoginTestServer login;
    RoomTestServer room;
};

TEST_F(RoomPresetTest, TheTokenTheFrontGrantsAdmitsAtTheRoomServer)
{
    std::vector<uint32_t> registered;
    RoomPresetInput input;
    input.roomServerLink = room.AddressLink();
    input.password = "s3cret";
    input.services.media = ServiceEndpoint{31, "TCP:127.0.0.1:4000;", "", [&](uint32_t code) { registered.push_back(code); }};
    input.services.files = ServiceEndpoint{4, "TCP:127.0.0.1:4004;", "", nullptr};
    const RoomPreset preset = MakeRoomPreset(input);
    Serve(preset);

    Received grant = FrontEntry(101);
    ASSERT_EQ(grant.id, 30005);
    ASSERT_EQ(grant.Int("Result"), 0);
    const std::string token = grant.Text("Token");
    EXPECT_EQ(token.size(), 32u);
    tinyxml2::XMLElement* server = grant.cmd->FirstChildElement("Server");
    ASSERT_NE(server, nullptr);
    EXPECT_STREQ(XmlMsg_GetValString(server, "SrvAddr", nullptr, 0), room.AddressLink().c_str());

    CodecClient client(home.Factory(), XmlMsg_GetValString(server, "SrvAddr", nullptr, 0), kRoomApp);
    ASSERT_TRUE(client.Created());
    auto meetingLogin = [&](const char* password) {
        client.Send(6501, "1.2", [&](tinyxml2::XMLElement* cmd) {
            XmlMsg_AddValInt(cmd, "RoomID", 101u);
            XmlMsg_AddValInt(cmd, "UserID", static_cast<uint32_t>(grant.Int("RoomUserID")));
            XmlMsg_AddValString(cmd, "Token", token.c_str());
            XmlMsg_AddValString(cmd, "RoomPassword", password);
        });
        client.Next(); // 6617
        return client.Next();
    };
    EXPECT_EQ(meetingLogin("").Int("Result"), kResultNeedRoomPassword);
    Received reply = meetingLogin("s3cret");
    ASSERT_EQ(reply.Int("Result"), 0);
    EXPECT_EQ(room.Log().admitted, std::vector<uint32_t>{7001});

    // The media server was told the check code before the room handed it out.
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(preset.checkCodes.at("AVServer"), registered[0]);
    tinyxml2::XMLElement* av = reply.cmd->FirstChildElement("AVServer");
    int32_t code = 0;
    XmlMsg_GetValInt(av, "CheckCode", &code);
    EXPECT_EQ(static_cast<uint32_t>(code), registered[0]);
    EXPECT_STREQ(XmlMsg_GetValString(av, "Addr", nullptr, 0), "TCP:127.0.0.1:4000;");
    tinyxml2::XMLElement* files = reply.cmd->FirstChildElement("FilesServer");
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(XmlMsg_GetValString(files, "CheckCode", nullptr, 0), nullptr); // files carry none
    for (const char* absent : {"VNCServer", "WBDoc", "WebDoc"})
        EXPECT_EQ(reply.cmd->FirstChildElement(absent), nullptr) << absent;
    // The default room has no departments, and lists its node.
    EXPECT_EQ(reply.cmd->FirstChildElement("DeptInfo")->FirstChildElement("Dept"), nullptr);
    EXPECT_NE(reply.cmd->FirstChildElement("NodeInfo")->FirstChildElement("Node"), nullptr);
}

TEST_F(RoomPresetTest, EveryPresetHasItsOwnToken)
{
    RoomPresetInput input;
    input.roomServerLink = room.AddressLink();
    const RoomPreset first = MakeRoomPreset(input);
    const RoomPreset second = MakeRoomPreset(input);
    EXPECT_NE(first.grant.token, second.grant.token);
    EXPECT_EQ(first.grant.token, first.room.token);

    // A token of an earlier preset does not open the room of a later one.
    Serve(second);
    CodecClient client(home.Factory(), room.AddressLink(), kRoomApp);
    client.Send(6501, "1.2", [&](tinyxml2::XMLElement* cmd) {
        XmlMsg_AddValInt(cmd, "RoomID", 101u);
        XmlMsg_AddValString(cmd, "Token", first.grant.token.c_str());
    });
    client.Next();
    EXPECT_EQ(client.Next().Int("Result"), kResultBadToken);
}

} // namespace
