// The media server's control side grants a source that is sent only while received: the first
// subscriber's request sends its user the grant, the last one's leave (unsubscribing, or its
// control session closing) withdraws it, and nothing in between reaches the source's user. It
// follows the room's grants: each reaches its user at once and after every later login, and a
// source the room took back is closed to its sender.
// Driven with the commands' own bytes; what the side sends is read from its send hook.
#include "testbed/media/MediaControlSide.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using testbed::media::MediaControlBehaviour;
using testbed::media::MediaControlSide;
using testbed::media::StreamAdmission;

constexpr const char* kGuid = "{00000000-0000-0000-0000-000000000007}";
constexpr uint32_t kCheckCode = 77;
constexpr const char* kSource = "9001";
constexpr uint8_t kVideo = 2;
constexpr uint16_t kSourceSession = 1;

class MediaControlGrantTest : public ::testing::Test
{
protected:
    MediaControlGrantTest()
        : side(StreamAdmission{nullptr, nullptr,
                               [this](uint16_t session, const std::string& bytes) {
                                   std::lock_guard<std::mutex> guard(m_mutex);
                                   m_sent.push_back({session, bytes});
                                   return true;
                               },
                               "TCP:127.0.0.1:1;"})
    {
    }

    void Command(uint16_t session, const std::string& xml)
    {
        side.HandleCommand(session, reinterpret_cast<const uint8_t*>(xml.data()), static_cast<uint32_t>(xml.size()));
    }
    void Login(uint16_t session, const std::string& user)
    {
        side.RegisterLogin(kGuid, user, kCheckCode);
        Command(session, "<cmd id=\"8701\"><Guid val=\"" + std::string(kGuid) + "\"/><FrontUserID val=\"" + user +
                             "\"/><CheckCode val=\"" + std::to_string(kCheckCode) + "\"/></cmd>");
    }
    void Receive(uint16_t session, const std::string& mediaId, bool recv, uint16_t id = 8703)
    {
        Command(session, "<cmd id=\"" + std::to_string(id) + "\"><Guid val=\"" + kGuid + "\"/><SrcUserID val=\"" +
                             kSource + "\"/><MediaType val=\"" + std::to_string(kVideo) + "\"/><MediaID val=\"" +
                             mediaId + "\"/><Recv val=\"" + (recv ? "1" : "0") + "\"/></cmd>");
    }
    // The grants (8705, or 8721 in stream-server mode) the source's user was sent, as their
    // "Send" values in order.
    std::string GrantsToSource(const char* id = "8705")
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::string sends;
        for (const auto& [session, bytes] : m_sent)
        {
            if (session != kSourceSession || bytes.find("id=\"" + std::string(id) + "\"") == std::string::npos)
                continue;
            sends += bytes.find("<Send val=\"1\"/>") != std::string::npos ? "1" : "0";
        }
        return sends;
    }

    MediaControlSide side;

private:
    std::mutex m_mutex;
    std::vector<std::pair<uint16_t, std::string>> m_sent;
};

TEST_F(MediaControlGrantTest, TheSourceIsGrantedFromItsFirstReceiverToItsLast)
{
    EXPECT_FALSE(side.GrantWhileReceived(kSource, kVideo, "0")) << "no control session yet";
    Login(kSourceSession, kSource);
    ASSERT_TRUE(side.GrantWhileReceived(kSource, kVideo, "0"));
    EXPECT_EQ(GrantsToSource(), "") << "granted with nobody receiving";

    Login(2, "1002");
    Login(3, "1003");
    Receive(2, "0", true);
    EXPECT_EQ(GrantsToSource(), "1");
    // The grant names the channel the receiver was handed, so the relay joins the two.
    const auto subscription = side.SubscriptionOf("1002", kSource, kVideo, "0");
    const auto grant = side.GrantOf(kSource, kVideo, "0");
    ASSERT_TRUE(subscription && grant);
    EXPECT_EQ(grant->channelId, subscription->channelId);

    // More receivers, and a repeated request, grant nothing more.
    Receive(3, "0", true);
    Receive(2, "0", true);
    EXPECT_EQ(side.ReceiverCount(kSource, kVideo, "0"), 2u);
    EXPECT_EQ(GrantsToSource(), "1");

    // One leaves by unsubscribing, the last by losing its control session: then withdrawn.
    Receive(2, "0", false);
    EXPECT_EQ(GrantsToSource(), "1");
    side.OnSessionClosed(3);
    EXPECT_EQ(side.ReceiverCount(kSource, kVideo, "0"), 0u);
    EXPECT_EQ(GrantsToSource(), "10");

    // A new first receiver grants it again.
    Receive(2, "0", true);
    EXPECT_EQ(GrantsToSource(), "101");
}

TEST_F(MediaControlGrantTest, OnlyTheLastLoginOfAReceiverTakesItsSubscriptionsAlong)
{
    Login(kSourceSession, kSource);
    ASSERT_TRUE(side.GrantWhileReceived(kSource, kVideo, "0"));
    Login(2, "1002");
    Receive(2, "0", true);
    // The receiver logs in again on a new session before the old one's close arrives.
    Login(4, "1002");
    side.OnSessionClosed(2);
    EXPECT_EQ(side.ReceiverCount(kSource, kVideo, "0"), 1u);
    EXPECT_EQ(GrantsToSource(), "1");
    side.OnSessionClosed(4);
    EXPECT_EQ(GrantsToSource(), "10");
}

TEST_F(MediaControlGrantTest, AGrantMadeWhileReceivedIsSentAtOnceAndOtherSourcesAreLeftAlone)
{
    Login(kSourceSession, kSource);
    Login(2, "1002");
    Receive(2, "0", true);
    Receive(2, "1", true);
    ASSERT_TRUE(side.GrantWhileReceived(kSource, kVideo, "0"));
    EXPECT_EQ(GrantsToSource(), "1") << "a receiver was already there";
    // Channel 1 was never granted this way: its receivers come and go without a grant.
    Receive(2, "1", false);
    Receive(2, "0", false);
    EXPECT_EQ(GrantsToSource(), "10");
}

TEST_F(MediaControlGrantTest, InStreamServerModeTheGrantIsTheStreamSelection)
{
    MediaControlBehaviour behaviour;
    behaviour.cpVersion = "2.0";
    side.SetBehaviour(behaviour);
    Login(kSourceSession, kSource);
    ASSERT_TRUE(side.GrantWhileReceived(kSource, kVideo, "0"));
    Login(2, "1002");
    Receive(2, "0", true, 8715);
    Receive(2, "0", false, 8715);
    EXPECT_EQ(GrantsToSource("8721"), "10");
    EXPECT_EQ(GrantsToSource("8705"), "");
}

TEST_F(MediaControlGrantTest, TheRoomsGrantReachesItsUserAtOnceAndAfterEveryLoginUntilTakenBack)
{
    side.FollowRoomGrant(kSource, kVideo, "0", true);
    EXPECT_EQ(GrantsToSource(), "") << "no control session yet";
    Login(kSourceSession, kSource);
    EXPECT_EQ(GrantsToSource(), "1");
    const auto grant = side.GrantOf(kSource, kVideo, "0");
    ASSERT_TRUE(grant);
    const std::string channel = "channel:" + std::to_string(grant->channelId);
    EXPECT_FALSE(side.SendingClosed(channel));
    EXPECT_FALSE(side.SendingClosed("stream:" + grant->streamId));

    // The same word again changes nothing; a new login (which forgets grants) is granted anew.
    side.FollowRoomGrant(kSource, kVideo, "0", true);
    EXPECT_EQ(GrantsToSource(), "1");
    Login(kSourceSession, kSource);
    EXPECT_EQ(GrantsToSource(), "11");

    side.FollowRoomGrant(kSource, kVideo, "0", false);
    EXPECT_EQ(GrantsToSource(), "110");
    EXPECT_TRUE(side.SendingClosed(channel));
    Login(kSourceSession, kSource);
    EXPECT_EQ(GrantsToSource(), "110") << "taken back: not given at the next login";

    // Taken back while its user has no control session: closed all the same.
    side.FollowRoomGrant(kSource, kVideo, "0", true);
    side.OnSessionClosed(kSourceSession);
    side.FollowRoomGrant(kSource, kVideo, "0", false);
    EXPECT_TRUE(side.SendingClosed(channel));
    EXPECT_FALSE(side.SendingClosed("channel:99")) << "a channel nobody handed out here";
}

} // namespace
