// Reliable-UDP sessions between two components in one process: a session of type 2 over a KCP
// address carries data both ways whole and in order, directly on loopback and through a relay
// that loses and delays datagrams, where only the KCP retransmissions driven by the
// components' own threads can bring everything across.
#include "LossyRelay.h"
#include "TwoComponents.h"

#include <atomic>
#include <thread>

namespace {

// The address link of a UDP listen, as a KCP address.
std::string AsKcp(const std::string& udpLink) { return "KCP" + udpLink.substr(3); }

std::string RelayLink(const kcptest::LossyRelay& relay)
{
    return "KCP:127.0.0.1:" + std::to_string(ntohs(relay.Addr().sin_port)) + ";";
}

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A session of type 2 has no ack gate: its KCP state refuses a message (0x8000000A) while 2048
// segments wait to be sent, and the user tries again later, as here.
HRESULT SendPaced(ISessionManager2* manager, uint16_t session, const std::vector<uint8_t>& message)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;)
    {
        const HRESULT hr = manager->SendData(session, message.data(), static_cast<int32_t>(message.size()));
        if (hr != SESSION_E_PENDING || std::chrono::steady_clock::now() > deadline)
            return hr;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class KcpComponents : public TwoComponents
{
protected:
    // Opens a session of type 2 (reliable UDP on both sides) and waits until both know it.
    // The accepting side makes its session on the first datagram after the reply, so the
    // connector greets at once instead of waiting for its first heartbeat.
    void Open(const std::string& link, int timeoutMs)
    {
        m_client = m_connector.manager->CreateSession(link.c_str(), 2, kAppID, &m_connector.notify);
        ASSERT_NE(m_client, 0);
        ASSERT_TRUE(WaitFor([&] { return HasEvent(m_connector, m_client, SESSION_EVENT_CREATED); }, timeoutMs));
        ASSERT_EQ(m_connector.manager->SendData(m_client, kGreeting.data(), static_cast<int32_t>(kGreeting.size())),
                  S_OK);
        ASSERT_TRUE(WaitFor(
            [&] {
                m_server = SessionWith(m_acceptor, SESSION_EVENT_ACCEPTED);
                return m_server != 0 && ReceivedBytes(m_acceptor, m_server) >= kGreeting.size();
            },
            timeoutMs));
    }

    // Both sides send their numbered messages at once; every one arrives once, whole and in
    // order, as its own data event.
    void ExchangeAndCheck(uint32_t messages, uint32_t maxLen, int timeoutMs)
    {
        std::atomic<bool> serverFailed{false};
        std::thread serverSends([&] {
            for (uint32_t i = 0; i < messages && !serverFailed; ++i)
                serverFailed = SendPaced(m_acceptor.manager, m_server, NumberedMessage(i + 1000, maxLen)) != S_OK;
        });
        // The connector's side sends from here and drains both sides in its pauses.
        bool clientFailed = false;
        for (uint32_t i = 0; i < messages && !clientFailed; ++i)
        {
            const auto message = NumberedMessage(i, maxLen);
            HRESULT hr = E_FAIL;
            EXPECT_TRUE(WaitFor(
                [&] {
                    hr = m_connector.manager->SendData(m_client, message.data(), static_cast<int32_t>(message.size()));
                    return hr != SESSION_E_PENDING;
                },
                20000));
            clientFailed = hr != S_OK;
            EXPECT_EQ(hr, S_OK) << i;
        }
        serverSends.join();
        ASSERT_FALSE(serverFailed);
        ASSERT_FALSE(clientFailed);

        std::vector<uint8_t> toServer = kGreeting;
        const std::vector<uint8_t> stream = NumberedStream(messages, maxLen);
        toServer.insert(toServer.end(), stream.begin(), stream.end());
        std::vector<uint8_t> toClient;
        for (uint32_t i = 0; i < messages; ++i)
        {
            const auto message = NumberedMessage(i + 1000, maxLen);
            toClient.insert(toClient.end(), message.begin(), message.end());
        }
        ASSERT_TRUE(WaitFor(
            [&] {
                return ReceivedBytes(m_acceptor, m_server) >= toServer.size() &&
                       ReceivedBytes(m_connector, m_client) >= toClient.size();
            },
            timeoutMs))
            << ReceivedBytes(m_acceptor, m_server) << " of " << toServer.size() << ", "
            << ReceivedBytes(m_connector, m_client) << " of " << toClient.size();
        EXPECT_TRUE(Received(m_acceptor, m_server) == toServer);
        EXPECT_TRUE(Received(m_connector, m_client) == toClient);
        std::lock_guard<std::mutex> guard(m_acceptor.mutex);
        EXPECT_EQ(m_acceptor.data[m_server].size(), messages + 1) << "message boundaries are kept";
    }

    const std::vector<uint8_t> kGreeting{'h', 'i'};

    uint16_t m_client = 0;
    uint16_t m_server = 0;
};

TEST_F(KcpComponents, DataBothWaysInOrderAndCompleteOverLoopback)
{
    const std::string link = AsKcp(Listen(false));
    ASSERT_NO_FATAL_FAILURE(Open(link, 20000));
    // Up to 9000 bytes: most messages take several KCP segments.
    ASSERT_NO_FATAL_FAILURE(ExchangeAndCheck(1500, 9000, 30000));

    SESSION_INFO info{};
    ASSERT_EQ(m_acceptor.manager->GetSessionInfo(m_server, &info), S_OK);
    EXPECT_EQ(info.dwTcp, 0u);
    EXPECT_EQ(info.dwState, SESSION_STATE_CONNECTED);

    EXPECT_EQ(m_connector.manager->CloseSession(m_client), S_OK);
    EXPECT_TRUE(WaitFor([&] { return HasEvent(m_acceptor, m_server, SESSION_EVENT_CLOSED); }));
    EXPECT_EQ(m_acceptor.manager->CloseSession(m_server), S_OK);
}

// 5 % of the datagrams lost and each delayed by 20 ms: plain UDP would lose messages, the
// KCP sessions resend them from the components' threads until all is through.
TEST_F(KcpComponents, DataBothWaysInOrderThroughALossyRelay)
{
    const std::string link = Listen(false);
    kcptest::LossyRelay relay(Loopback(PortOf(link)), 0.05, 20, 4242);
    ASSERT_NO_FATAL_FAILURE(Open(RelayLink(relay), 30000));
    ASSERT_NO_FATAL_FAILURE(ExchangeAndCheck(300, 6000, 40000));
    EXPECT_GT(relay.Dropped(), 0u) << "the relay must have lost datagrams for this test to mean anything";
}

// Stopping a component while its peer keeps sending over KCP: the flush thread and the
// manager's periodic pass never meet a session that is being taken apart.
TEST_F(KcpComponents, StopWhileTheSessionCarriesData)
{
    const std::string link = AsKcp(Listen(false));
    ASSERT_NO_FATAL_FAILURE(Open(link, 20000));
    std::atomic<bool> quit{false};
    std::thread both([&] {
        const auto message = NumberedMessage(3, 3000);
        while (!quit)
        {
            m_connector.manager->SendData(m_client, message.data(), static_cast<int32_t>(message.size()));
            m_acceptor.manager->SendData(m_server, message.data(), static_cast<int32_t>(message.size()));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    ASSERT_TRUE(WaitFor([&] { return ReceivedBytes(m_acceptor, m_server) > 30000; }));
    EXPECT_EQ(m_acceptor.manager->Stop(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_acceptor.manager->SendData(m_server, reinterpret_cast<const uint8_t*>("x"), 1), E_FAIL);
    quit = true;
    both.join();
    EXPECT_EQ(m_connector.manager->Stop(), S_OK);
}

// A flush request may name a session that is gone: nothing happens.
TEST_F(KcpComponents, FlushOfAnUnknownSessionIsIgnored)
{
    m_acceptor.Impl().FlushKcpSession(0);
    m_acceptor.Impl().FlushKcpSession(65535);
    EXPECT_EQ(m_acceptor.Impl().GetSessionCount(), 0u);
}

} // namespace
