// The TCP manager's own duties: ids and capacity, worker placement, the idle sweep, and
// serving descriptors beyond the select() limit.
#include "TcpTestFixture.h"

#include <fcntl.h>
#include <sys/resource.h>

using namespace transporttest;
using WNET_NETWORK::CGlobalConfig;

// Sweeps are driven by hand: the test moves the clock offset and calls OnTimer itself. With the
// default time-out the socket outlives a sweep at 899000 and falls to one at 900500, so the two
// offsets bracket the limit.
TEST_F(TcpTest, IdleSweepClosesASocketOnlyOnceItsTimeOutHasPassed)
{
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    const uint32_t timer = m_tcp->GetTimerId();
    ASSERT_NE(timer, 0u);

    WBASELIB::SetClockOffsetForTesting(899000);
    m_tcp->OnTimer(timer);
    EXPECT_FALSE(PeerClosed(peer.Get(), 50));
    WBASELIB::SetClockOffsetForTesting(900500);
    // The clock is already past the limit here, so the timer id alone keeps this call from closing
    // the socket.
    m_tcp->OnTimer(timer + 1); // someone else's timer
    EXPECT_FALSE(PeerClosed(peer.Get(), 50));

    m_tcp->OnTimer(timer);
    ASSERT_TRUE(WaitCode(id, WNET_EVENT_TCP_CLOSED));
    EXPECT_TRUE(PeerClosed(peer.Get()));
    // The socket stays in the table after its close, so a further sweep meets it again and must
    // not report it twice. The pause gives a stray second event time to show up.
    m_tcp->OnTimer(timer);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(CountCode(Pump(id), WNET_EVENT_TCP_CLOSED), 1u);
    EXPECT_EQ(m_sink.Count(WNET_EVENT_TCP_CLOSED, id), 1u);
    // The sweep never frees: the owner closes.
    EXPECT_EQ(m_tcp->GetActiveCount(), 1u);
    EXPECT_EQ(m_tcp->CloseSock(id), WNET_OK);
}

TEST_F(TcpTest, SocketThatNeverTimesOutSurvivesEverySweep)
{
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    SetIntOpt(id, WNET_SOCKOPT_TIMEOUT, -1);
    // The offset is larger than a signed 32-bit number can hold (2147483647), hence the explicit
    // int64_t.
    WBASELIB::SetClockOffsetForTesting(int64_t{4000000000});
    m_tcp->OnTimer(m_tcp->GetTimerId());
    EXPECT_FALSE(PeerClosed(peer.Get(), 50));
    EXPECT_EQ(m_tcp->Send(id, "alive", 5), WNET_OK);
    EXPECT_EQ(RecvBytes(peer.Get(), 5), "alive");
}

TEST_F(TcpTest, SweptPendingConnectFailsAndRaisesNoLaterConnected)
{
    StalledListener stalled;
    // A wait of 0 returns the id while the connect is still pending, which is the state this sweep
    // has to meet.
    const uint32_t id = m_tcp->CreateTcpSock(Loopback(), stalled.Port(), 0, &m_target, nullptr);
    ASSERT_NE(id, 0u);
    // A time-out of 0 makes the socket due at once, so the clock need not be moved.
    SetIntOpt(id, WNET_SOCKOPT_TIMEOUT, 0);
    m_tcp->OnTimer(m_tcp->GetTimerId());
    ASSERT_TRUE(WaitCode(id, WNET_EVENT_TCP_CONNECT_FAILED));

    // The shut-down descriptor now reads as writable and hung up; the swept socket must stay
    // quiet all the same, also once the listener makes room again.
    stalled.Drain(2, 300);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<Event>& events = Pump(id);
    // Pump returns everything taken since the start, including the failure WaitCode already took,
    // so a size of 1 means nothing followed it.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, WNET_EVENT_TCP_CONNECT_FAILED);
    EXPECT_EQ(m_sink.Count(WNET_EVENT_TCP_CONNECTED), 0u);
}

TEST_F(TcpTest, UndeliveredCloseIsRaisedAgainBySweepsWithTheSameCode)
{
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    // Refusing starts after ConnectPair, so the first notification turned away is the one for the
    // close.
    m_sink.SetAccept(false);
    peer.Reset();
    ASSERT_TRUE(WaitCode(id, WNET_EVENT_TCP_CLOSED));
    // The event is queued before its notification is sent (and refused): the sweeps start only
    // once that has happened, or the first notification could come after them.
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count(WNET_EVENT_TCP_CLOSED, id) == 1; }));
    WBASELIB::SetClockOffsetForTesting(1000000);
    m_tcp->OnTimer(m_tcp->GetTimerId()); // still refused: queued once more
    m_sink.SetAccept(true);
    m_tcp->OnTimer(m_tcp->GetTimerId()); // delivered
    m_tcp->OnTimer(m_tcp->GetTimerId()); // nothing left to say
    const std::vector<Event>& events = Pump(id);
    // One event comes from the peer's close, one from the refused sweep and one from the delivered
    // sweep; the last sweep adds none, which makes 3. Each queued event also had its own
    // notification, refused or not, so the sink counts 3 as well.
    EXPECT_EQ(CountCode(events, WNET_EVENT_TCP_CLOSED), 3u);
    EXPECT_EQ(CountCode(events, WNET_EVENT_TCP_CONNECT_FAILED), 0u);
    EXPECT_EQ(m_sink.Count(WNET_EVENT_TCP_CLOSED, id), 3u);
}

class SmallTcpTest : public TcpTest
{
protected:
    // SetUp passes this to Start as the capacity, so a fourth socket finds no room.
    uint32_t MaxSockets() const override { return 3; }
};

TEST_F(SmallTcpTest, IdsRunFrom256AndAClosedIdComesBackWhenTheTableIsFull)
{
    uint16_t port = 0;
    Fd listener = Listener(&port);
    std::vector<uint32_t> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(m_tcp->CreateTcpSock(Loopback(), port, 0, &m_target, nullptr));
    EXPECT_EQ(ids, (std::vector<uint32_t>{256, 257, 258}));
    EXPECT_EQ(m_tcp->CreateTcpSock(Loopback(), port, 0, &m_target, nullptr), 0u);

    EXPECT_EQ(m_tcp->CloseSock(257), WNET_OK);
    // The table holds 256 and 258, so 257 is the one free id and has to be reused.
    EXPECT_EQ(m_tcp->CreateTcpSock(Loopback(), port, 0, &m_target, nullptr), 257u);

    // Ids outside 256..258 answer BAD_SOCK; an id within the range whose socket is gone answers
    // FAILED, as the second close of 256 shows.
    EXPECT_EQ(m_tcp->CloseSock(255), WNET_ERR_BAD_SOCK);
    EXPECT_EQ(m_tcp->CloseSock(259), WNET_ERR_BAD_SOCK);
    EXPECT_EQ(m_tcp->CloseSock(256), WNET_OK);
    EXPECT_EQ(m_tcp->CloseSock(256), WNET_ERR_FAILED);
    NetLogCapture& log = Log();
    // A null is also the answer when a live socket has no event waiting, so the log line is what
    // tells a missing socket apart.
    EXPECT_EQ(m_tcp->PopupMsg(256, 0), nullptr);
    EXPECT_TRUE(log.WaitFor("PopupMsg Failed,Not Found Sock 256"));

    m_tcp->Stop();
    EXPECT_EQ(m_tcp->CreateTcpSock(Loopback(), port, 0, &m_target, nullptr), 0u);
    // 257 was still open when the manager stopped; a stopped manager answers FAILED for it, and
    // after the restart ids begin at 256 again.
    EXPECT_EQ(m_tcp->CloseSock(257), WNET_ERR_FAILED);
    EXPECT_EQ(m_tcp->Send(257, "x", 1), WNET_ERR_FAILED);
    ASSERT_EQ(m_tcp->Start(CGlobalConfig::GetMemoryAllocator(), 3), WNET_OK);
    EXPECT_EQ(m_tcp->CreateTcpSock(Loopback(), port, 0, &m_target, nullptr), 256u);
}

TEST_F(TcpTest, StartRefusesMissingArguments)
{
    // A separate manager that never gets started: after both refused starts its calls must still
    // answer with plain failures.
    WNET_NETWORK::CEventTcpManager manager;
    EXPECT_EQ(manager.Start(nullptr, 10), WNET_ERR_INVALID_ARG);
    EXPECT_EQ(manager.Start(CGlobalConfig::GetMemoryAllocator(), 0), WNET_ERR_INVALID_ARG);
    EXPECT_EQ(manager.CreateTcpSock(Loopback(), 80, 0, &m_target, nullptr), 0u);
    EXPECT_EQ(manager.PauseRecv(256, true), WNET_ERR_FAILED);
    EXPECT_EQ(manager.PopupMsg(256, 0), nullptr);
}

class WideTcpTest : public TcpTest
{
protected:
    uint32_t MaxSockets() const override { return 1000; }
};

TEST_F(WideTcpTest, SixtyThreeSocketsShareAWorkerThread)
{
    // 1000 sockets at 63 per worker need 15.87 workers, rounded up to 16. The count is fixed by
    // the capacity, before any socket exists.
    EXPECT_EQ(m_tcp->GetWorkThreadCount(), 16u);
    uint16_t port = 0;
    Fd listener = Listener(&port, 128);
    // Ids run from 256 to 319. Id 318 is offset 62, the last place of worker 0; id 319 is offset
    // 63, the first of worker 1. A worker starts running when it gets a socket, so worker 2 stays
    // idle.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(m_tcp->CreateTcpSock(Loopback(), port, 0, &m_target, nullptr), 256u + i);
    EXPECT_EQ(m_tcp->GetWorkThread(0)->GetSockCount(), 63u);
    EXPECT_EQ(m_tcp->GetWorkThread(1)->GetSockCount(), 1u);
    EXPECT_TRUE(m_tcp->GetWorkThread(1)->IsRunning());
    EXPECT_FALSE(m_tcp->GetWorkThread(2)->IsRunning());
    // Thread 15 would serve ids 1201..1255.
    EXPECT_FALSE(m_tcp->GetWorkThread(15)->IsRunning());
    EXPECT_EQ(m_tcp->GetWorkThread(16), nullptr);
}

TEST_F(WideTcpTest, ServesDescriptorsBeyondTheSelectLimit)
{
    rlimit limit = {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < 4096)
    {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0) << "cannot raise the descriptor limit";
    }
    // The hard limit may be below 4096, so the value reached is checked: the ballast up to 1100
    // and the 160 connection ends must fit under it.
    ASSERT_GE(limit.rlim_cur, 2048u);
    // Push the descriptor numbers past 1024.
    std::vector<Fd> ballast;
    // open returns the lowest free number, so once one reaches 1100 the numbers below are taken
    // and later sockets land above. The ballast must stay open to the end of the test, or low
    // numbers would be handed out again.
    while (ballast.empty() || ballast.back().Get() < 1100)
        ballast.emplace_back(open("/dev/null", O_RDONLY | O_CLOEXEC));

    StartListenManager();
    uint16_t port = 0;
    const uint32_t listenId = ListenOnFreePort(&m_target, &port);
    ASSERT_NE(listenId, 0u);

    // Both ends of every connection belong to the library: 2 x 80 descriptors above 1100.
    constexpr int kConnections = 80;
    std::vector<uint32_t> clients;
    for (int i = 0; i < kConnections; ++i)
    {
        const uint32_t id = m_tcp->CreateTcpSock(Loopback(), port, 3000, &m_target, nullptr);
        ASSERT_NE(id, 0u);
        clients.push_back(id);
        const std::string hello = "hello " + std::to_string(i);
        // The client has to speak first, because an accepted connection is announced with its
        // first data.
        ASSERT_EQ(m_tcp->Send(id, hello.data(), static_cast<uint32_t>(hello.size())), WNET_OK);
    }
    std::vector<Event> accepted;
    ASSERT_TRUE(WaitUntil(
        [&] {
            Drain([&] { return m_listen->PopupMsg(listenId, 0); }, &accepted);
            return accepted.size() == kConnections;
        },
        10000));
    for (const Event& a : accepted)
    {
        // 7 is the length of the shortest greeting, "hello 0".
        ASSERT_TRUE(WaitData(a.id, 7));
        const std::string greeting = Joined(Pump(a.id), WNET_EVENT_TCP_RECV_DATA);
        ASSERT_EQ(greeting.rfind("hello ", 0), 0u) << greeting;
        // The number is carried over from the greeting ("hello 12" gives "answer 12"), so
        // connections may be announced in a different order from the connects and each client can
        // still check for its own answer.
        const std::string answer = "answer" + greeting.substr(5);
        ASSERT_EQ(m_tcp->Send(a.id, answer.data(), static_cast<uint32_t>(answer.size())), WNET_OK);
    }
    for (int i = 0; i < kConnections; ++i)
    {
        const std::string answer = "answer " + std::to_string(i);
        ASSERT_TRUE(WaitData(clients[i], answer.size())) << i;
        EXPECT_EQ(Joined(Pump(clients[i]), WNET_EVENT_TCP_RECV_DATA), answer);
    }
    // The 160 sockets share one table: workers 0 and 1 take 126 of them and the other 34 fall to
    // worker 2.
    EXPECT_TRUE(m_tcp->GetWorkThread(2)->IsRunning());
}

TEST_F(TcpTest, StopCancelsTheSweepTimer)
{
    auto* timers = CGlobalConfig::GetTimerManager();
    EXPECT_EQ(timers->CountTimers(), 1u);
    m_tcp->Stop();
    // The timer may go a little after Stop returns, so its removal is waited for, while Start has
    // it registered by the time it returns.
    EXPECT_TRUE(WaitUntil([&] { return timers->CountTimers() == 0; }));
    ASSERT_EQ(m_tcp->Start(CGlobalConfig::GetMemoryAllocator(), 10), WNET_OK);
    EXPECT_EQ(timers->CountTimers(), 1u);
}
