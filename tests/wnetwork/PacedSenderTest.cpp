// The pacing budget, the paced send threads, and the rate a paced socket achieves.
#include "UdpTestFixture.h"

#include "wbase/WClock.h"
#include "wnetwork/udp/pacedSender.h"
#include "wnetwork/udp/pacedsenderthread.h"

#include <algorithm>

using namespace transporttest;
using WBASELIB::GetMicroseconds;
using WNET_NETWORK::PacedSender;

TEST(PacedSenderTest, DisabledPacerPassesEverythingAndChargesNothing)
{
    PacedSender pacer;
    // The line goes to standard error: a benchmark's JSON on standard output stays whole.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    pacer.setBitrate(false, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "setBitrate bPacedCtr = 0,m_dwBitrate = 1,m_dwCheckInterval = 2000\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    pacer.SetWindowForTesting(GetMicroseconds(), 0);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(pacer.CanSend(1400));
    EXPECT_EQ(pacer.GetWindowBytes(), 0u);
}

TEST(PacedSenderTest, BudgetIsComparedWithWhatWasChargedBefore)
{
    PacedSender pacer;
    testing::internal::CaptureStderr();
    pacer.setBitrate(true, 8000000); // one byte a microsecond
    testing::internal::GetCapturedStderr();

    // 1000 us into the window about 1000 bytes are allowed.
    pacer.SetWindowForTesting(GetMicroseconds() - 1000, 1000);
    EXPECT_TRUE(pacer.CanSend(500));
    EXPECT_EQ(pacer.GetWindowBytes(), 1500u);
    pacer.SetWindowForTesting(GetMicroseconds() - 1000, 1300);
    EXPECT_FALSE(pacer.CanSend(500));
    EXPECT_EQ(pacer.GetWindowBytes(), 1300u);
}

TEST(PacedSenderTest, FirstDatagramOfAWindowAlwaysPasses)
{
    PacedSender pacer;
    testing::internal::CaptureStderr();
    pacer.setBitrate(true, 1);
    testing::internal::GetCapturedStderr();
    pacer.SetWindowForTesting(GetMicroseconds(), 0);
    EXPECT_TRUE(pacer.CanSend(1400));
    EXPECT_FALSE(pacer.CanSend(1400));
}

// The simulated microsecond clock of the pacer tests: the pacer is judged on the time it is
// told, not on how fast a loaded machine runs the loop.
std::atomic<uint64_t> g_simulatedMicros{0};
uint64_t SimulatedMicros() { return g_simulatedMicros.load(); }

TEST(PacedSenderTest, ExpiredWindowJudgesAgainstTheOldOneThenCarriesItsBalance)
{
    PacedSender pacer;
    g_simulatedMicros = 10000000;
    pacer.SetClockForTesting(&SimulatedMicros);
    testing::internal::CaptureStderr();
    pacer.setBitrate(true, 8000); // a byte a millisecond
    testing::internal::GetCapturedStderr();
    pacer.SetWindowForTesting(g_simulatedMicros - 2000, 100);
    EXPECT_FALSE(pacer.CanSend(500)); // 2 bytes allowed, 100 charged
    EXPECT_EQ(pacer.GetWindowBytes(), 0u);
    // The new window starts 98 bytes in debt: nothing leaves until 98 ms have paid it.
    g_simulatedMicros += 97000;
    EXPECT_FALSE(pacer.CanSend(500));
    g_simulatedMicros += 1000;
    EXPECT_TRUE(pacer.CanSend(500));
    // A long pause: the product of time and rate must not wrap, and what it saved is capped at
    // one datagram.
    pacer.setBitrate(true, 4294967295u);
    pacer.SetWindowForTesting(0, 1u << 30);
    EXPECT_TRUE(pacer.CanSend(500));
    pacer.SetClockForTesting(nullptr);
}

TEST(PacedSenderTest, RefundGivesBackOnlyWhatWasCharged)
{
    PacedSender pacer;
    testing::internal::CaptureStderr();
    pacer.setBitrate(true, 8000);
    testing::internal::GetCapturedStderr();
    const struct
    {
        uint64_t charged;
        uint32_t refund;
        uint64_t after;
    } cases[] = {{400, 500, 400}, {900, 500, 400}, {500, 500, 500}};
    for (const auto& c : cases)
    {
        pacer.SetWindowForTesting(GetMicroseconds(), c.charged);
        pacer.Refund(c.refund);
        EXPECT_EQ(pacer.GetWindowBytes(), c.after) << c.charged << " - " << c.refund;
    }
}

class SendThreadTest : public NetworkTest
{
protected:
    // A socket outside any manager: it is created, but no worker or send thread drains it.
    std::unique_ptr<WNET_NETWORK::CEventUdpSock> MakeSock(uint32_t id, bool asyncSend)
    {
        auto sock = std::make_unique<WNET_NETWORK::CEventUdpSock>();
        sock->SetSockId(id);
        sock->SetAllocator(&m_packets, &m_pacer);
        const WBASE_NOTIFY target = m_sink.Target();
        for (int attempt = 0; attempt < 20; ++attempt)
            if (sock->Create(Loopback(), UnusedUdpPort(), asyncSend, &target, nullptr) == WNET_OK)
                return sock;
        return nullptr;
    }
    void SetUp() override
    {
        NetworkTest::SetUp();
        m_packets.SetMemoryAllocator(WNET_NETWORK::CGlobalConfig::GetMemoryAllocator());
        testing::internal::CaptureStderr();
        m_pacer.setBitrate(true, 100000000);
        testing::internal::GetCapturedStderr();
    }
    void TearDown() override
    {
        m_thread.reset();
        NetworkTest::TearDown();
    }

    NotifySink m_sink;
    WNET_NETWORK::CUdpPackAllocator m_packets;
    PacedSender m_pacer;
    std::unique_ptr<WNET_NETWORK::CEpolSendThread> m_thread =
        std::make_unique<WNET_NETWORK::CEpolSendThread>();
};

TEST_F(SendThreadTest, RunsWhileItHasSocketsAndSleepsOnlyForOrdinaryOnes)
{
    auto fast = MakeSock(1, true);
    auto ordinary = MakeSock(2, false);
    ASSERT_TRUE(fast && ordinary);
    EXPECT_FALSE(m_thread->IsRunning());
    m_thread->AddSock(fast.get());
    EXPECT_TRUE(m_thread->IsRunning());
    EXPECT_EQ(m_thread->GetSleepUs(), 0u);
    m_thread->AddSock(ordinary.get());
    EXPECT_EQ(m_thread->GetSleepUs(), 200u);
    m_thread->RemoveSock(fast.get());
    EXPECT_TRUE(m_thread->IsRunning());
    m_thread->RemoveSock(ordinary.get());
    EXPECT_FALSE(m_thread->IsRunning());
    m_thread->AddSock(ordinary.get());
    EXPECT_TRUE(m_thread->IsRunning());
    m_thread->RemoveSock(ordinary.get());
}

TEST_F(SendThreadTest, QueueLimitCountsWhatWaitsForThePacer)
{
    auto sock = MakeSock(3, false);
    ASSERT_TRUE(sock);
    int limit = 1000, length = 4;
    ASSERT_EQ(sock->SetSockOpt(WNET_SOCKOPT_SENDQUEUE_LIMIT, &limit, &length), WNET_OK);
    PlainUdp peer;
    // Nothing drains the queue while the budget is spent.
    testing::internal::CaptureStderr();
    m_pacer.setBitrate(true, 1);
    testing::internal::GetCapturedStderr();
    m_pacer.SetWindowForTesting(GetMicroseconds(), 1);
    const std::string payload = Pattern(500);
    EXPECT_EQ(sock->SendTo(payload.data(), 500, Loopback(), peer.Port()), WNET_OK);
    EXPECT_EQ(sock->SendTo(payload.data(), 500, Loopback(), peer.Port()), WNET_OK);
    // At the limit, not over it: still queued, and now one datagram over.
    EXPECT_EQ(sock->SendTo(payload.data(), 500, Loopback(), peer.Port()), WNET_OK);
    EXPECT_EQ(sock->SendTo(payload.data(), 500, Loopback(), peer.Port()), WNET_ERR_WOULD_BLOCK);
    std::string got;
    EXPECT_FALSE(peer.Recv(&got, 50));

    // Pacing off: the send thread's pass drains everything.
    testing::internal::CaptureStderr();
    m_pacer.setBitrate(false, 1);
    testing::internal::GetCapturedStderr();
    sock->SendQueued();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(peer.Recv(&got, 500)) << i;
    EXPECT_EQ(sock->SendTo(payload.data(), 500, Loopback(), peer.Port()), WNET_OK);
}

TEST(PacedRateTest, AchievedRateStaysWithinTheBudgetsBound)
{
    constexpr uint32_t kBitrate = 4000000; // 500 bytes a millisecond
    constexpr uint32_t kDatagram = 250;
    constexpr uint64_t kStepMicros = 100;
    constexpr uint64_t kRunMicros = 300000;
    PacedSender pacer;
    g_simulatedMicros = 1000000;
    pacer.SetClockForTesting(&SimulatedMicros);
    pacer.setBitrate(true, kBitrate);
    // A sender with an endless queue asks at every step until it is refused.
    std::vector<uint64_t> sent;
    for (uint64_t t = 0; t < kRunMicros; t += kStepMicros)
    {
        g_simulatedMicros = 1000000 + t;
        while (pacer.CanSend(kDatagram))
            sent.push_back(t);
    }
    ASSERT_GT(sent.size(), 1u);
    const double seconds = static_cast<double>(kRunMicros) / 1e6;
    const double achieved = static_cast<double>(sent.size()) * kDatagram / seconds; // bytes per second
    const double budget = kBitrate / 8.0;
    EXPECT_GT(achieved, 0.9 * budget) << "achieved " << achieved;
    EXPECT_LT(achieved, 1.1 * budget) << "achieved " << achieved;

    // No burst: a 10 ms span touches at most six windows, and a window passes at most what its
    // time allows, the datagram that finds it expired and the first one of the next.
    const size_t perWindow = 2000ull * kBitrate / 8000000 / kDatagram + 2;
    size_t first = 0;
    for (size_t last = 0; last < sent.size(); ++last)
    {
        while (sent[last] - sent[first] > 10000)
            ++first;
        ASSERT_LE(last - first + 1, 6 * perWindow) << "burst ending at " << last;
    }
}

// The configured rate is the rate that leaves, also where a datagram takes longer than a window
// to earn: a sender with an endless queue of 1000-byte datagrams, asking every 200 us as the
// send thread does, for 5 simulated seconds.
TEST(PacedRateTest, AchievedRateMatchesTheConfiguredRateAtSmallAndLargeRates)
{
    constexpr uint32_t kDatagram = 1000;
    constexpr uint64_t kStepMicros = 200;
    constexpr uint64_t kRunMicros = 5000000;
    for (uint32_t bitrate : {256000u, 1000000u, 4000000u, 16000000u, 64000000u})
    {
        PacedSender pacer;
        g_simulatedMicros = 1000000;
        pacer.SetClockForTesting(&SimulatedMicros);
        testing::internal::CaptureStderr();
        pacer.setBitrate(true, bitrate);
        testing::internal::GetCapturedStderr();
        uint64_t sent = 0;
        for (uint64_t t = 0; t < kRunMicros; t += kStepMicros)
        {
            g_simulatedMicros = 1000000 + t;
            while (pacer.CanSend(kDatagram))
                ++sent;
        }
        const double achieved = static_cast<double>(sent) * kDatagram * 8 / (kRunMicros / 1e6);
        EXPECT_GT(achieved, 0.9 * bitrate) << bitrate;
        EXPECT_LT(achieved, 1.1 * bitrate) << bitrate;
    }
}
