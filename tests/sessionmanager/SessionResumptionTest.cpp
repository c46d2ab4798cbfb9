// Resumption end to end with real components: the connecting side's reconnector re-opens the
// session after the path breaks, and the reliable stream goes on from the last acknowledged
// packet in both directions with nothing lost or repeated. Also the bytes a peer sends right
// behind its reply, which a connecting session takes as its first data.
#include "FastDialerClock.h"
#include "ScriptedAcceptor.h"
#include "testbed/common/TcpRelay.h"
#include "TwoComponents.h"

#include "sessionmanager/packets/sessionpacket.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testbed::common::TcpRelay;

class SessionResumption : public TwoComponents
{
protected:
    // The connecting side's reconnectors read this clock until TearDown stops the components:
    // a relay torn down at the end of a test starts one more reconnect.
    void UseFastReconnects(uint32_t scale)
    {
        m_clock = std::make_unique<FastDialerClock>(scale);
        m_connector.Impl().GetDialerFactory().SetReconnectClockForTesting(m_clock.get());
    }
    void TearDown() override
    {
        TwoComponents::TearDown();
        m_clock.reset();
    }

    size_t Count(Side& side, uint16_t session, uint32_t code)
    {
        std::lock_guard<std::mutex> guard(side.mutex);
        const auto& codes = side.events[session];
        return static_cast<size_t>(std::count(codes.begin(), codes.end(), code));
    }
    // Sends the next messages of a numbered stream until the session pushes back.
    void SendSome(Side& side, uint16_t session, uint32_t* next, uint32_t count, uint32_t maxLen)
    {
        for (int i = 0; i < 8 && *next < count; ++i)
        {
            const auto message = NumberedMessage(*next, maxLen);
            const HRESULT hr = side.manager->SendData(session, message.data(), static_cast<int32_t>(message.size()));
            if (hr == SESSION_E_PENDING)
                return;
            ASSERT_EQ(hr, S_OK) << "message " << *next;
            ++*next;
        }
    }

    static std::string LinkTo(uint16_t port) { return "TCP:127.0.0.1:" + std::to_string(port) + ";"; }

private:
    std::unique_ptr<FastDialerClock> m_clock;
};

// Two components talk through a relay that is killed twenty times while data flows both
// ways; every kill costs a reconnect, and both streams arrive whole and in order.
TEST_F(SessionResumption, RelayKilledTwentyTimesLosesNothing)
{
    constexpr int kKills = 20;
    constexpr uint32_t kMessages = 3000;
    constexpr uint32_t kMaxLen = 2000;
    UseFastReconnects(10);
    const std::string link = Listen(true);
    ASSERT_FALSE(link.empty());
    TcpRelay relay(inet_addr("127.0.0.1"), PortOf(link));
    ASSERT_NE(relay.Port(), 0);

    const uint16_t up =
        m_connector.manager->CreateSession(LinkTo(relay.Port()).c_str(), 0, kAppID, &m_connector.notify);
    ASSERT_NE(up, 0);
    ASSERT_TRUE(WaitFor([&] {
        return HasEvent(m_connector, up, SESSION_EVENT_CREATED) && SessionWith(m_acceptor, SESSION_EVENT_ACCEPTED);
    }));
    const uint16_t down = SessionWith(m_acceptor, SESSION_EVENT_ACCEPTED);

    const std::vector<uint8_t> expected = NumberedStream(kMessages, kMaxLen);
    uint32_t nextUp = 0;
    uint32_t nextDown = 0;
    int kills = 0;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline)
    {
        // Each side may run one share ahead of the breaks, so that every break finds data in
        // flight both ways. (A side with nothing to resend after a reconnect lets its peer
        // wait for the next heartbeat: correct, but five seconds a break.)
        const uint32_t allowed =
            kills >= kKills ? kMessages : std::min(kMessages, (kills + 2) * kMessages / (kKills + 2));
        SendSome(m_connector, up, &nextUp, allowed, kMaxLen);
        SendSome(m_acceptor, down, &nextDown, allowed, kMaxLen);
        if (HasFatalFailure())
            return;
        Drain(m_connector);
        Drain(m_acceptor);
        const size_t gotUp = ReceivedBytes(m_acceptor, down);
        const size_t gotDown = ReceivedBytes(m_connector, up);
        if (gotUp == expected.size() && gotDown == expected.size())
            break;
        // The next break comes once the last one is mended on both sides and both streams
        // have moved on by another share.
        const size_t share = expected.size() / (kKills + 2);
        if (kills < kKills && std::min(gotUp, gotDown) >= share * (kills + 1) &&
            Count(m_connector, up, SESSION_EVENT_RECONNECTED) == static_cast<size_t>(kills) &&
            Count(m_acceptor, down, SESSION_EVENT_RECONNECTED) == static_cast<size_t>(kills))
        {
            relay.Kill();
            ++kills;
        }
        std::this_thread::sleep_for(200us);
    }
    EXPECT_EQ(kills, kKills);
    EXPECT_EQ(nextUp, kMessages);
    EXPECT_EQ(nextDown, kMessages);
    // Compared whole: a lost, repeated or reordered byte anywhere shows.
    EXPECT_TRUE(Received(m_acceptor, down) == expected) << ReceivedBytes(m_acceptor, down) << " of "
                                                        << expected.size() << " bytes upstream";
    EXPECT_TRUE(Received(m_connector, up) == expected) << ReceivedBytes(m_connector, up) << " of "
                                                       << expected.size() << " bytes downstream";
    EXPECT_EQ(Count(m_connector, up, SESSION_EVENT_RECONNECTED), static_cast<size_t>(kKills));
    EXPECT_EQ(Count(m_connector, up, SESSION_EVENT_CLOSED), 0u);
    EXPECT_EQ(Count(m_acceptor, down, SESSION_EVENT_CLOSED), 0u);
    EXPECT_GE(relay.Accepted(), kKills + 1);
}

// A peer gone for good: attempts are refused until the session's reconnect period is over,
// then the session closes.
TEST_F(SessionResumption, PeerGoneForGoodClosesTheSessionAfterTheReconnectPeriod)
{
    UseFastReconnects(100);
    const std::string link = Listen(true);
    ASSERT_FALSE(link.empty());
    auto relay = std::make_unique<TcpRelay>(inet_addr("127.0.0.1"), PortOf(link));
    const uint16_t up =
        m_connector.manager->CreateSession(LinkTo(relay->Port()).c_str(), 0, kAppID, &m_connector.notify);
    ASSERT_NE(up, 0);
    ASSERT_TRUE(WaitFor([&] { return HasEvent(m_connector, up, SESSION_EVENT_CREATED); }));
    // A reliable session tries for three times its time-out: 45 s here, 450 ms on this clock.
    ASSERT_EQ(m_connector.manager->SetSessionTimeout(up, 15000), S_OK);
    const auto start = std::chrono::steady_clock::now();
    relay.reset();
    ASSERT_TRUE(WaitFor([&] { return HasEvent(m_connector, up, SESSION_EVENT_CLOSED); }, 10000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms) << "not before the period is over";
    std::lock_guard<std::mutex> guard(m_connector.mutex);
    EXPECT_EQ(m_connector.events[up],
              (std::vector<uint32_t>{SESSION_EVENT_CREATED, SESSION_EVENT_RECONNECTING, SESSION_EVENT_CLOSED}));
}

// The peer resends right behind its reply to the reconnect request, in the same read: the
// session takes those bytes as the first of its new connection.
TEST_F(SessionResumption, DataBehindTheReconnectReplyReachesTheApplication)
{
    ScriptedAcceptor::Options options = ScriptedAcceptor::With(ScriptedAcceptor::Mode::kAccept);
    options.lastRecvSeq = 0xFFFF; // it has received nothing
    ScriptedAcceptor peer(true, options);
    const uint16_t id = m_connector.manager->CreateSession(peer.Item().c_str(), 0, kAppID, &m_connector.notify);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(WaitFor([&] { return HasEvent(m_connector, id, SESSION_EVENT_CREATED); }));

    const char payload[] = "resent";
    std::vector<uint8_t> data(SESSION_DATA_HEAD_RELIABLE + sizeof(payload) - 1);
    WriteSessionHead(data.data(), static_cast<uint16_t>(data.size()), id, SESSION_PACKET_DATA,
                     SESSION_PROTOCOL_VERSION);
    data[5] = 0; // sequence number 0: the first packet of the stream
    data[6] = 0;
    std::copy_n(payload, sizeof(payload) - 1, data.begin() + SESSION_DATA_HEAD_RELIABLE);
    peer.SetReconnectTrailing(data);
    peer.DropConnections();

    ASSERT_TRUE(WaitFor([&] { return ReceivedBytes(m_connector, id) >= sizeof(payload) - 1; }, 10000));
    EXPECT_EQ(Received(m_connector, id), std::vector<uint8_t>(payload, payload + sizeof(payload) - 1));
    ASSERT_EQ(peer.Rerequests().size(), 1u);
    EXPECT_EQ(peer.Rerequests()[0].srcSessionId, id);
    std::lock_guard<std::mutex> guard(m_connector.mutex);
    EXPECT_EQ(m_connector.events[id],
              (std::vector<uint32_t>{SESSION_EVENT_CREATED, SESSION_EVENT_RECONNECTING, SESSION_EVENT_RECONNECTED,
                                     SESSION_EVENT_DATA}));
}

// The same for the first connection: an acceptor that starts sending as soon as it accepted.
TEST_F(SessionResumption, DataBehindTheSessionReplyReachesTheApplication)
{
    ScriptedAcceptor::Options options = ScriptedAcceptor::With(ScriptedAcceptor::Mode::kAccept);
    const std::string payload = "first words";
    options.firstData.assign(payload.begin(), payload.end());
    ScriptedAcceptor peer(true, options);
    const uint16_t id = m_connector.manager->CreateSession(peer.Item().c_str(), 0, kAppID, &m_connector.notify);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(WaitFor([&] { return ReceivedBytes(m_connector, id) >= payload.size(); }, 10000));
    EXPECT_EQ(Received(m_connector, id), options.firstData);
    std::lock_guard<std::mutex> guard(m_connector.mutex);
    EXPECT_EQ(m_connector.events[id], (std::vector<uint32_t>{SESSION_EVENT_CREATED, SESSION_EVENT_DATA}));
}

} // namespace
