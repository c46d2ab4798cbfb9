// Sessions in reliable-UDP mode: two accepted sessions of type 0 on real loopback UDP sockets
// of the network library talk through their KCP states. The test plays the manager around
// them: it routes each socket's datagrams to its session from a thread of its own, services both sessions every few
// milliseconds, and records the flush requests the sessions raise.
#include "FreePort.h"
#include "LoopbackFixture.h"

#include "sessionmanager/kcp/kcp.h"
#include "sessionmanager/sessiondefine.h"
#include "wbase/WClock.h"
#include "wnetwork/wnetdefine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

class KcpSessionTest : public LoopbackFixture
{
protected:
    void SetUp() override
    {
        LoopbackFixture::SetUp();
        m_pair = &Unconnected();
        m_net = m_pair->Config().GetNetwork();
        ASSERT_NE(m_net, nullptr);
        WBASE_NOTIFY sockNotify{};
        sockNotify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        sockNotify.pfnNotify = &KcpSessionTest::OnSockEvent;
        sockNotify.nMsgID = 202;
        sockNotify.pUserData = this;
        const uint16_t portC = FreeLoopbackPort(SOCK_DGRAM), portS = FreeLoopbackPort(SOCK_DGRAM);
        m_sockC = m_net->CreateUdpSock(Loopback(), portC, false, &sockNotify, nullptr);
        m_sockS = m_net->CreateUdpSock(Loopback(), portS, false, &sockNotify, nullptr);
        ASSERT_NE(m_sockC, 0u);
        ASSERT_NE(m_sockS, 0u);

        WBASE_NOTIFY flush{};
        flush.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        flush.pfnNotify = &KcpSessionTest::OnFlush;
        flush.nMsgID = 200;
        flush.pUserData = this;
        Client().SetKcpFlushNotify(&flush);
        Server().SetKcpFlushNotify(&flush);

        // Both ends accepted over UDP with session type 0 (or the type a test sets): reliable UDP.
        ASSERT_TRUE(Client().Accept(SessionLoopback::kServerID, 3, m_sessionType, 0, &m_pair->Client().notify, false,
                                    m_sockC, Loopback(), portC, Loopback(), portS, 7));
        ASSERT_TRUE(Server().Accept(SessionLoopback::kClientID, 3, m_sessionType, 0, &m_pair->Server().notify, false,
                                    m_sockS, Loopback(), portS, Loopback(), portC, 7));
        m_ready = true;
        m_service = std::thread([this] {
            while (!m_quit)
            {
                Client().UpdateKcp();
                Server().UpdateKcp();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        m_delivery = std::thread([this] { DeliverUntilQuit(); });
    }

    void TearDown() override
    {
        m_quit = true;
        m_signal.notify_all();
        if (m_service.joinable())
            m_service.join();
        if (m_delivery.joinable())
            m_delivery.join();
        // Closing a socket waits for the worker's callback in progress, so once both are closed
        // no callback touches the sessions that the fixture then frees.
        m_ready = false;
        if (m_net)
        {
            m_net->CloseUdpSock(m_sockC);
            m_net->CloseUdpSock(m_sockS);
        }
        LoopbackFixture::TearDown();
    }

    // Stops delivering datagrams to the sessions and waits for a delivery in progress.
    void HoldDelivery()
    {
        m_ready = false;
        while (m_inCallback.load() != 0)
            std::this_thread::yield();
    }

    CWSession& Client() { return m_pair->Client().session; }
    CWSession& Server() { return m_pair->Server().session; }

    // Like the manager, the network's callback only hands the socket on: the sessions are
    // driven from a thread of the test's own, never from inside the network's worker.
    static bool OnSockEvent(uint32_t, void*, uint64_t p2, uint32_t, void* user)
    {
        auto* self = static_cast<KcpSessionTest*>(user);
        {
            std::lock_guard<std::mutex> guard(self->m_signalLock);
            self->m_signalled.push_back(static_cast<uint32_t>(p2));
        }
        self->m_signal.notify_one();
        return true;
    }

    void DeliverUntilQuit()
    {
        while (!m_quit)
        {
            std::vector<uint32_t> socks;
            {
                std::unique_lock<std::mutex> guard(m_signalLock);
                m_signal.wait_for(guard, std::chrono::milliseconds(5), [this] { return m_quit || !m_signalled.empty(); });
                socks.swap(m_signalled);
            }
            for (const uint32_t sock : socks)
                Deliver(sock);
        }
    }

    void Deliver(uint32_t sock)
    {
        while (WNET_EVENT* ev = m_net->PopupUdpMsg(sock, 0))
        {
            bool release = true;
            m_inCallback.fetch_add(1);
            if (m_ready && ev->nEventType == WNET_EVENT_UDP_RECV_DATA)
                (sock == m_sockC ? Client() : Server()).OnUdpRecvComplete(sock, ev, &release);
            m_inCallback.fetch_sub(1);
            if (release)
                m_net->FreeUdpEvent(0, ev);
        }
    }

    static bool OnFlush(uint32_t msg, void* p1, uint64_t, uint32_t, void* user)
    {
        auto* self = static_cast<KcpSessionTest*>(user);
        if (msg == 200 && reinterpret_cast<uintptr_t>(p1) == SESSION_EVENT_KCP_FLUSH)
            self->m_flushRequests.fetch_add(1);
        return true;
    }

    std::vector<uint8_t> Bytes(size_t n, int seed)
    {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = static_cast<uint8_t>(i * 13 + static_cast<size_t>(seed));
        return v;
    }

    uint8_t m_sessionType = 0;
    SessionLoopback* m_pair = nullptr;
    IWNetwork* m_net = nullptr;
    uint32_t m_sockC = 0, m_sockS = 0;
    std::atomic<bool> m_ready{false};
    std::atomic<int> m_inCallback{0};
    std::atomic<bool> m_quit{false};
    std::atomic<int> m_flushRequests{0};
    std::thread m_service;
    std::mutex m_signalLock;
    std::condition_variable m_signal;
    std::vector<uint32_t> m_signalled;
    std::thread m_delivery;
};

TEST_F(KcpSessionTest, MessagesArriveWholeAndInOrderAsDataEvents)
{
    EXPECT_TRUE(Client().HasKcp());
    EXPECT_TRUE(Server().HasKcp());
    std::vector<uint8_t> expected;
    for (int i = 0; i < 40; ++i)
    {
        // From one byte to several KCP segments, up to the largest message.
        const size_t n = i == 39 ? 65536 : static_cast<size_t>(1 + i * 701);
        const std::vector<uint8_t> m = Bytes(n, i);
        ASSERT_EQ(m_pair->Send(m_pair->Client(), m.data(), static_cast<uint32_t>(m.size())), S_OK) << i;
        expected.insert(expected.end(), m.begin(), m.end());
    }
    ASSERT_TRUE(m_pair->WaitEvent(m_pair->Server(), SESSION_EVENT_DATA, 40));
    EXPECT_EQ(m_pair->Server().Count(SESSION_EVENT_DATA), 40u);
    EXPECT_EQ(m_pair->Server().stream, expected);
    EXPECT_TRUE(m_pair->WaitFor([&] { return Client().GetKcpPendingBytes() == 0; }));

    // And back the other way.
    const std::vector<uint8_t> reply = Bytes(3000, 99);
    ASSERT_EQ(m_pair->Send(m_pair->Server(), reply.data(), static_cast<uint32_t>(reply.size())), S_OK);
    ASSERT_TRUE(m_pair->WaitEvent(m_pair->Client(), SESSION_EVENT_DATA));
    EXPECT_EQ(m_pair->Client().stream, reply);
}

// Sent data leaves with the send, not at the next turn of the KCP clock: with the session
// layer's clocks stopped no turn comes, yet the message arrives. The acknowledgement keeps to
// the turns, so the sender holds the bytes until the clock moves again.
TEST_F(KcpSessionTest, SentDataLeavesWithoutWaitingForATurn)
{
    struct StoppedClock
    {
        StoppedClock() { WBASELIB::FreezeClockForTesting(true); }
        ~StoppedClock() { WBASELIB::FreezeClockForTesting(false); }
    };
    std::optional<StoppedClock> stopped(std::in_place);
    // A turn that fell due before the clock stopped has run by now; none comes after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::vector<uint8_t> m = Bytes(5000, 7); // four segments
    ASSERT_EQ(m_pair->Send(m_pair->Client(), m.data(), static_cast<uint32_t>(m.size())), S_OK);
    ASSERT_TRUE(m_pair->WaitEvent(m_pair->Server(), SESSION_EVENT_DATA));
    EXPECT_EQ(m_pair->Server().stream, m);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(Client().GetKcpPendingBytes(), m.size());

    stopped.reset();
    EXPECT_TRUE(m_pair->WaitFor([&] { return Client().GetKcpPendingBytes() == 0; }));
}

TEST_F(KcpSessionTest, EmptyAndOversizedMessagesAreRefused)
{
    const std::vector<uint8_t> big = Bytes(65537, 1);
    EXPECT_EQ(m_pair->Send(m_pair->Client(), big.data(), 0), E_FAIL);
    EXPECT_EQ(m_pair->Send(m_pair->Client(), big.data(), 65537), E_FAIL);
    EXPECT_EQ(Client().GetKcpPendingBytes(), 0u);
    // The session still works after the refusals.
    ASSERT_EQ(m_pair->Send(m_pair->Client(), big.data(), 10), S_OK);
    ASSERT_TRUE(m_pair->WaitEvent(m_pair->Server(), SESSION_EVENT_DATA));
    EXPECT_EQ(m_pair->Server().stream, std::vector<uint8_t>(big.begin(), big.begin() + 10));
}

TEST_F(KcpSessionTest, GateClosesOverTheAckLimitAndOneSendReadyFollows)
{
    const uint32_t limit = 4096;
    ASSERT_EQ(Client().SetSessionOption(SESSION_OPT_ACK_LIMIT, &limit, sizeof(limit)), S_OK);
    const std::vector<uint8_t> m = Bytes(3000, 5);
    HRESULT hr = S_OK;
    int sent = 0;
    // Hold the datagrams back so that nothing is acknowledged meanwhile.
    HoldDelivery();
    for (int i = 0; i < 10 && hr == S_OK; ++i)
    {
        hr = Client().SendData(m.data(), static_cast<uint32_t>(m.size()));
        sent += hr == S_OK ? 1 : 0;
    }
    EXPECT_EQ(hr, SESSION_E_PENDING);
    EXPECT_EQ(sent, 2); // 3000 is within the limit, 6000 is over it
    m_ready = true;
    // The datagrams held back meanwhile are resent on their timeouts.
    ASSERT_TRUE(m_pair->WaitEvent(m_pair->Client(), SESSION_EVENT_SEND_READY));
    ASSERT_TRUE(m_pair->WaitEvent(m_pair->Server(), SESSION_EVENT_DATA, 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    m_pair->Drain(m_pair->Client());
    EXPECT_EQ(m_pair->Client().Count(SESSION_EVENT_SEND_READY), 1u);
}

// Type 2 has no ack gate, but the KCP state's send queue is finite: a full queue refuses with
// 0x8000000A, as a closed gate does, not with a failure, and one SEND_READY follows once it
// drains; every message it took arrives.
class KcpType2SessionTest : public KcpSessionTest
{
protected:
    void SetUp() override
    {
        m_sessionType = 2;
        KcpSessionTest::SetUp();
    }
};

TEST_F(KcpType2SessionTest, AFullSendQueueRefusesWithPendingAndSendReadyFollows)
{
    // Held datagrams are never acknowledged: the window stays full and one-byte messages, one
    // segment each, pile up in the queue.
    HoldDelivery();
    const uint8_t one = 0x5A;
    HRESULT hr = S_OK;
    uint32_t sent = 0;
    while (hr == S_OK && sent < 4 * sessionlayer::CKcp::kSendQueueLimit)
    {
        hr = Client().SendData(&one, 1);
        sent += hr == S_OK ? 1 : 0;
    }
    EXPECT_EQ(hr, SESSION_E_PENDING);
    EXPECT_GE(sent, sessionlayer::CKcp::kSendQueueLimit);
    m_ready = true;
    ASSERT_TRUE(m_pair->WaitEvent(m_pair->Client(), SESSION_EVENT_SEND_READY));
    ASSERT_EQ(Client().SendData(&one, 1), S_OK);
    ASSERT_TRUE(m_pair->WaitEvent(m_pair->Server(), SESSION_EVENT_DATA, sent + 1, 30000));
    EXPECT_EQ(m_pair->Server().stream, std::vector<uint8_t>(sent + 1, one));
}

TEST_F(KcpSessionTest, SendRequestsAFlushAndResetReleasesTheState)
{
    // Wait out the interval since the last service so the send asks for a flush.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const int before = m_flushRequests.load();
    m_quit = true; // stop the servicing so the last update stays old
    m_service.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint8_t one = 1;
    ASSERT_EQ(m_pair->Send(m_pair->Client(), &one, 1), S_OK);
    EXPECT_EQ(m_flushRequests.load(), before + 1);
    HoldDelivery();
    Client().Reset();
    EXPECT_FALSE(Client().HasKcp());
    EXPECT_EQ(Client().GetKcpPendingBytes(), 0u);
}

} // namespace
