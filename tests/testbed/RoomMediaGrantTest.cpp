// The media server follows the room's word, with no grant of its own at login: a participant's
// video reaches a receiver that asks for it only once the room grants it (the participant's video
// state 2), and stops reaching it when the room takes it back, even from a sender that goes on
// sending. Room clients speak through the client's codec; the media sessions are bare ones that
// speak the media server's control commands and frames as a client's media processor does.
#include "testbed/media/MediaTestServer.h"
#include "testbed/room/RoomMediaGrants.h"
#include "testbed/room/RoomTestServer.h"

#include "../sessionmanager/FrameworkHome.h"
#include "BareClient.h"
#include "CodecClient.h"
#include "MeetingLogin.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace testbed;
using testbedtest::BareClient;
using testbedtest::CodecClient;
using testbedtest::MeetingLogin;
using testbedtest::Received;

using testbedtest::kRoomApp;
constexpr uint16_t kMediaApp = 31;
constexpr const char* kRoomGrantGuid = "{00000000-0000-0000-0000-0000000000a1}";
constexpr uint32_t kRoomGrantCheckCode = 4242;
using testbedtest::kAlice;
using testbedtest::kBob;
constexpr const char* kChairPassword = "chair pw";

// The "val" of a control command's child, empty when absent or not a command.
std::string Field(const std::string& xml, const char* name)
{
    tinyxml2::XMLDocument doc;
    if (doc.Parse(xml.c_str(), xml.size()) != tinyxml2::XML_SUCCESS || !doc.RootElement())
        return {};
    const tinyxml2::XMLElement* child = doc.RootElement()->FirstChildElement(name);
    const char* value = child ? child->Attribute("val") : nullptr;
    return value ? value : "";
}

void PutU32Be(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

class RoomMediaGrantTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.Start("kes-testbed-roommedia"));
        ASSERT_TRUE(room.Start(home.Factory(), kRoomApp));
        ASSERT_TRUE(media.Start(home.Factory(), kMediaApp));
        room::MeetingRoom meeting;
        meeting.roomID = 101;
        meeting.token = "tok-101";
        room.SetRoom(meeting);
        room.SetChairPassword(kChairPassword);
        room.SetMediaGrantHook(room::GrantsFollowedBy(media.Control()));
        for (uint32_t user : {kAlice, kBob})
            media.RegisterLogin(kRoomGrantGuid, std::to_string(user), kRoomGrantCheckCode);
    }
    void TearDown() override
    {
        room.SetMediaGrantHook(nullptr);
        room.Stop();
        media.Stop();
    }

    // A room client of that user, admitted and ready.
    std::unique_ptr<CodecClient> Enter(uint32_t userID)
    {
        auto client = std::make_unique<CodecClient>(home.Factory(), room.AddressLink(), kRoomApp);
        MeetingLogin login;
        login.userID = userID;
        login.Send(*client);
        client->Send(6517, nullptr);
        EXPECT_TRUE(NextCommand(*client, 6602));
        return client;
    }
    static bool NextCommand(CodecClient& client, uint16_t id)
    {
        for (;;)
        {
            Received received = client.Next();
            if (received.event == 0 || received.id == id)
                return received.event != 0;
        }
    }
    // The participant's video channel 0 and its state (2: sending, 0: off), announced as a
    // client does when the chair grants the camera or its user stops broadcasting it.
    static void VideoState(CodecClient& client, uint32_t userID, int state)
    {
        client.Send(6508, nullptr, [&](tinyxml2::XMLElement* cmd) {
            XmlMsg_AddValInt(cmd, "UserID", userID);
            tinyxml2::XMLElement* video = cmd->GetDocument()->NewElement("Video");
            cmd->InsertEndChild(video);
            XmlMsg_AddValInt(video, "Operation", 1);
            XmlMsg_AddValInt(video, "ID", 0);
            XmlMsg_AddValString(video, "Name", "Camera");
        });
        client.Send(6509, nullptr, [&](tinyxml2::XMLElement* cmd) {
            XmlMsg_AddValInt(cmd, "UserID", userID);
            tinyxml2::XMLElement* video = cmd->GetDocument()->NewElement("Video");
            cmd->InsertEndChild(video);
            XmlMsg_AddValInt(video, "ID", 0);
            XmlMsg_AddValInt(video, "State", state);
        });
    }

    // A media session of the server's application.
    std::unique_ptr<BareClient> MediaSession()
    {
        auto session = std::make_unique<BareClient>(home.Factory());
        session->Open(media.TcpLink(), kMediaApp);
        EXPECT_EQ(session->Next().first, static_cast<uint32_t>(SESSION_EVENT_CREATED));
        return session;
    }
    static void SendText(BareClient& session, const std::string& text)
    {
        session.Send(std::vector<uint8_t>(text.begin(), text.end()));
    }
    // The next control command of that id the session got, as text; empty when none came.
    static std::string NextControl(BareClient& session, uint16_t id)
    {
        const std::string tag = "id=\"" + std::to_string(id) + "\"";
        for (;;)
        {
            auto [event, bytes] = session.Next();
            if (event == 0)
                return {};
            const std::string text(bytes.begin(), bytes.end());
            if (event == SESSION_EVENT_DATA && text.find(tag) != std::string::npos)
                return text;
        }
    }
    // The user's control session, logged in as its media processor does.
    std::unique_ptr<BareClient> ControlSession(uint32_t userID)
    {
        std::unique_ptr<BareClient> control = MediaSession();
        SendText(*control, "<cmd id=\"8701\"><Guid val=\"" + std::string(kRoomGrantGuid) +
                               "\"/><FrontUserID val=\"" + std::to_string(userID) +
                               "\"/><CheckCode val=\"" + std::to_string(kRoomGrantCheckCode) +
                               "\"/><ClientVersion val=\"nc\"/></cmd>");
        EXPECT_EQ(Field(NextControl(*control, 8702), "Result"), "0");
        return control;
    }
    // A binary login frame (1 send, 2 receive) with the channel; the reply's result byte.
    static int MediaLogin(BareClient& session, uint8_t kind, uint32_t channel, uint32_t code)
    {
        std::vector<uint8_t> frame{kind, 0};
        PutU32Be(frame, channel);
        PutU32Be(frame, code);
        session.Send(frame);
        auto [event, reply] = session.Next();
        return event == SESSION_EVENT_DATA && reply.size() >= 2 ? reply[1] : -1;
    }
    // Sends one media frame from the sender and waits until the server has it.
    void SendMedia(BareClient& sender, uint8_t byte)
    {
        sender.Send({5, byte});
        ASSERT_TRUE(media.WaitFor([&](const std::map<uint16_t, media::MediaSessionRecord>& sessions) {
            for (const auto& [id, record] : sessions)
                if (record.sender && !record.media.empty() && record.media.back() == std::vector<uint8_t>{byte})
                    return true;
            return false;
        }));
    }

    FrameworkHome home;
    room::RoomTestServer room;
    media::MediaTestServer media;
};

TEST_F(RoomMediaGrantTest, AParticipantsVideoReachesItsReceiversWhileTheRoomGrantsIt)
{
    std::unique_ptr<CodecClient> alice = Enter(kAlice);
    std::unique_ptr<CodecClient> bob = Enter(kBob);
    // Bob chairs: the grants are his to give.
    bob->Send(6511, nullptr, [](tinyxml2::XMLElement* cmd) {
        XmlMsg_AddValInt(cmd, "ChairRight", 1);
        XmlMsg_AddValString(cmd, "ChairPwd", kChairPassword);
    });
    ASSERT_TRUE(NextCommand(*bob, 6611));
    std::unique_ptr<BareClient> aliceControl = ControlSession(kAlice);
    std::unique_ptr<BareClient> bobControl = ControlSession(kBob);

    // Bob asks for alice's camera and is handed its channel.
    SendText(
        *bobControl,
        "<cmd id=\"8703\"><Recv val=\"1\"/><MediaType val=\"2\"/><Guid val=\"" +
            std::string(kRoomGrantGuid) +
            "\"/><MediaID val=\"0\"/><FrontUserID val=\"7002\"/><SrcUserID val=\"7001\"/></cmd>");
    const std::string handed = NextControl(*bobControl, 8704);
    const uint32_t channel = static_cast<uint32_t>(std::stoul(Field(handed, "ChannelID")));
    const uint32_t code = static_cast<uint32_t>(std::stoll(Field(handed, "ChannelCheckCode")));
    std::unique_ptr<BareClient> receiver = MediaSession();
    ASSERT_EQ(MediaLogin(*receiver, 2, channel, code), 0);

    // Before the room's grant, alice cannot send on it, not even with the channel bob was handed.
    std::unique_ptr<BareClient> sender = MediaSession();
    ASSERT_EQ(MediaLogin(*sender, 1, channel, code), 0);
    SendMedia(*sender, 'a');
    EXPECT_EQ(media.Forwarded(), 0u);

    // The room grants alice's video: her media processor is told to send it on that channel, and
    // what she sends reaches bob.
    VideoState(*bob, kAlice, 2);
    const std::string grant = NextControl(*aliceControl, 8705);
    EXPECT_EQ(Field(grant, "Send"), "1");
    EXPECT_EQ(Field(grant, "MediaType"), "2");
    EXPECT_EQ(Field(grant, "MediaID"), "0");
    EXPECT_EQ(Field(grant, "ChannelID"), std::to_string(channel));
    SendMedia(*sender, 'b');
    auto [event, frame] = receiver->Next();
    EXPECT_EQ(event, static_cast<uint32_t>(SESSION_EVENT_DATA));
    EXPECT_EQ(frame, (std::vector<uint8_t>{5, 'b'}));
    EXPECT_EQ(media.Forwarded(), 1u);

    // The room takes it back: alice is told to stop, and what she still sends reaches nobody.
    VideoState(*alice, kAlice, 0);
    EXPECT_EQ(Field(NextControl(*aliceControl, 8705), "Send"), "0");
    SendMedia(*sender, 'c');
    EXPECT_EQ(media.Forwarded(), 1u);

    // Granted again, then alice leaves the room: her source closes with her departure.
    VideoState(*bob, kAlice, 2);
    EXPECT_EQ(Field(NextControl(*aliceControl, 8705), "Send"), "1");
    alice.reset();
    EXPECT_EQ(Field(NextControl(*aliceControl, 8705), "Send"), "0");
}

} // namespace
