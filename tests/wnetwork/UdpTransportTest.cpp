// UDP sockets through the UDP manager on loopback: the three send modes, size and queue
// limits, the SOCKS5 relay header, multicast, ids and close events.
#include "UdpTestFixture.h"

#include "proxysupport/FakeProxy.h"
#include "wnetwork/globalconfig.h"

#include <sys/resource.h>

using namespace transporttest;
using WNET_NETWORK::CEventUdpSock;
using WNET_NETWORK::CGlobalConfig;

namespace {

// How the socket under test sends: Inline uses neither a send thread nor the pacer, OwnThread sets
// the third argument of CreateUdpSock, and Paced switches pacing on through InitPacedCtr before
// the socket is made.
enum class SendMode
{
    Inline,
    OwnThread,
    Paced,
};

// Label for SCOPED_TRACE. Paced falls under default, so a new enumerator would also be reported as
// "paced" until it gets its own case.
const char* ModeName(SendMode mode)
{
    switch (mode)
    {
    case SendMode::Inline:
        return "inline";
    case SendMode::OwnThread:
        return "own thread";
    default:
        return "paced";
    }
}

// Adds user and system time of the whole process, worker threads included, so the difference of
// two calls exposes a busy loop on a thread the test does not own. For example 1 s and 250000 µs
// give 1.25.
double CpuSeconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

// One manager serves all three rounds, so each round sets the pacing state again, creates its own
// socket and closes it before the next mode starts.
TEST_F(UdpTest, DatagramsTravelBothWaysInEverySendMode)
{
    for (SendMode mode : {SendMode::Inline, SendMode::OwnThread, SendMode::Paced})
    {
        SCOPED_TRACE(ModeName(mode));
        // Must come before CreateUdpSock, because a socket gets its pacer at creation. At 100
        // Mbit/s, 12500 bytes pass in a millisecond, so the 39900 bytes sent below are held back
        // for only a few milliseconds.
        m_udp->InitPacedCtr(mode == SendMode::Paced, 100000000);
        uint16_t port = 0;
        int tag = 0;
        uint32_t id = 0;
        // A port found unused may be taken by another process before the bind, so creation is
        // tried with up to 20 fresh ports. Id 0 means that creation failed.
        for (int attempt = 0; attempt < 20 && id == 0; ++attempt)
        {
            port = UnusedUdpPort();
            id = m_udp->CreateUdpSock(Loopback(), port, mode == SendMode::OwnThread, &m_target, &tag);
        }
        ASSERT_NE(id, 0u);
        PlainUdp peer;

        constexpr int kCount = 200;
        for (int i = 0; i < kCount; ++i)
        {
            // Lengths run from 100 to 299 bytes, so no two payloads are alike and a lost, repeated
            // or swapped datagram shows up at its index.
            const std::string payload = Pattern(100 + i, i);
            ASSERT_EQ(m_udp->SendTo(id, payload.data(), static_cast<uint32_t>(payload.size()),
                                    Loopback(), peer.Port()),
                      WNET_OK);
        }
        for (int i = 0; i < kCount; ++i)
        {
            std::string got;
            uint16_t from = 0;
            // The datagrams are expected in sending order, so a send thread or pacer that
            // reordered its queue would fail here. The source port must be the bound one in each
            // mode.
            ASSERT_TRUE(peer.Recv(&got, 2000, &from)) << i;
            EXPECT_EQ(from, port);
            EXPECT_TRUE(got == Pattern(100 + i, i)) << i;
        }

        ASSERT_TRUE(peer.SendTo(port, "reply one"));
        ASSERT_TRUE(peer.SendTo(port, "reply two"));
        // Waiting for both events first guarantees that the indexes 0 and 1 used below exist.
        ASSERT_TRUE(WaitCount(id, WNET_EVENT_UDP_RECV_DATA, 2));
        const std::vector<Event>& events = Pump(id);
        EXPECT_EQ(events[0].data, "reply one");
        EXPECT_EQ(events[1].data, "reply two");
        EXPECT_EQ(events[0].id, id);
        EXPECT_EQ(events[0].remoteIP, Loopback());
        EXPECT_EQ(events[0].remotePort, peer.Port());
        EXPECT_EQ(events[0].localIP, Loopback());
        EXPECT_EQ(events[0].localPort, port);
        // The user pointer given to CreateUdpSock comes back unchanged with the event.
        EXPECT_EQ(events[0].user, &tag);
        EXPECT_EQ(m_udp->CloseSock(id), WNET_OK);
    }
}

TEST_F(UdpTest, DatagramSizeAndArgumentLimits)
{
    uint16_t port = 0;
    const uint32_t id = Create(false, &port);
    ASSERT_NE(id, 0u);
    PlainUdp peer;
    // 1440 bytes is the largest payload accepted for a direct send, and it must arrive whole. One
    // byte more is refused.
    const std::string max = Pattern(1440);
    EXPECT_EQ(m_udp->SendTo(id, max.data(), 1440, Loopback(), peer.Port()), WNET_OK);
    std::string got;
    ASSERT_TRUE(peer.Recv(&got));
    EXPECT_TRUE(got == max);
    const std::string over = Pattern(1441);
    EXPECT_EQ(m_udp->SendTo(id, over.data(), 1441, Loopback(), peer.Port()), WNET_ERR_INVALID_ARG);
    // From here each call breaks exactly one rule: null data, zero length, destination address 0,
    // destination port 0. All of them are refused with the same code as an oversized datagram.
    EXPECT_EQ(m_udp->SendTo(id, nullptr, 10, Loopback(), peer.Port()), WNET_ERR_INVALID_ARG);
    EXPECT_EQ(m_udp->SendTo(id, "x", 0, Loopback(), peer.Port()), WNET_ERR_INVALID_ARG);
    EXPECT_EQ(m_udp->SendTo(id, "x", 1, 0, peer.Port()), WNET_ERR_INVALID_ARG);
    EXPECT_EQ(m_udp->SendTo(id, "x", 1, Loopback(), 0), WNET_ERR_INVALID_ARG);

    // A datagram longer than the receive buffer is not delivered cut short.
    ASSERT_TRUE(peer.SendTo(port, Pattern(3000)));
    // This second datagram shows that the socket goes on receiving after it has dropped the long
    // one.
    ASSERT_TRUE(peer.SendTo(port, "after"));
    ASSERT_TRUE(WaitCount(id, WNET_EVENT_UDP_RECV_DATA, 1));
    // Gives a wrongly delivered second event time to arrive, otherwise the exact count below could
    // pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<Event>& events = Pump(id);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, "after");
}

TEST_F(UdpTest, CreateRefusesPortZeroAndProxiesThatCarryNoDatagrams)
{
    EXPECT_EQ(m_udp->CreateUdpSock(Loopback(), 0, false, &m_target, nullptr), 0u);
    // A socket without a notification target is refused too, even with a usable port.
    EXPECT_EQ(m_udp->CreateUdpSock(Loopback(), UnusedUdpPort(), false, nullptr, nullptr), 0u);
    WNET_PROXY_CONFIG proxy = {};
    proxy.nProxyType = WNET_PROXY_HTTP;
    std::strcpy(proxy.szProxyIP, "127.0.0.1");
    proxy.wProxyPort = 3128;
    // The proxy setting is global and is consulted when a socket is created, so it has to be in
    // place before each of the refused calls.
    CGlobalConfig::SetProxyConfig(&proxy);
    EXPECT_EQ(m_udp->CreateUdpSock(Loopback(), UnusedUdpPort(), false, &m_target, nullptr), 0u);
    proxy.nProxyType = WNET_PROXY_SOCKS4;
    CGlobalConfig::SetProxyConfig(&proxy);
    EXPECT_EQ(m_udp->CreateUdpSock(Loopback(), UnusedUdpPort(), false, &m_target, nullptr), 0u);
    // Clears the global setting again. With the SOCKS4 record still in force the creation below
    // would be refused as well.
    CGlobalConfig::SetProxyConfig(nullptr);
    EXPECT_NE(Create(), 0u);
    // A port in use fails at bind.
    PlainUdp taken;
    // PlainUdp keeps its port bound while it lives, so this creation must return 0.
    EXPECT_EQ(m_udp->CreateUdpSock(Loopback(), taken.Port(), false, &m_target, nullptr), 0u);
    // Only the one successful creation counts; the refused ones leave no open socket behind.
    EXPECT_EQ(m_udp->GetOpenCount(), 1u);
}

// A notification marks the change from an empty to a non-empty queue, not each datagram. A
// receiver therefore has to pop until nothing is left, or it will not hear of later arrivals.
TEST_F(UdpTest, EventsAreNotifiedWhenTheQueueStopsBeingEmpty)
{
    uint16_t port = 0;
    const uint32_t id = Create(false, &port);
    ASSERT_NE(id, 0u);
    PlainUdp peer;
    for (const char* text : {"a", "b", "c"})
        ASSERT_TRUE(peer.SendTo(port, text));
    // Watches the sink without popping, so that the queue stays non-empty while the other
    // datagrams come in.
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count(WNET_EVENT_UDP_RECV_DATA, id) >= 1; }, 20000));
    // The later datagrams land in a queue that is not empty: no further notification.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m_sink.Count(WNET_EVENT_UDP_RECV_DATA, id), 1u);
    // This wait pops the three datagrams and leaves the queue empty, which is what makes "d" raise
    // a second notification.
    ASSERT_TRUE(WaitCount(id, WNET_EVENT_UDP_RECV_DATA, 3));
    ASSERT_TRUE(peer.SendTo(port, "d"));
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count(WNET_EVENT_UDP_RECV_DATA, id) == 2; }));

    // A new target hears at once of what is already queued.
    ASSERT_TRUE(peer.SendTo(port, "e"));
    // Nothing has been popped since "d", so "e" joins a queue that is not empty when the target is
    // changed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    NotifySink other;
    const WBASE_NOTIFY target = other.Target();
    ASSERT_EQ(m_udp->SetSockNotify(id, &target), WNET_OK);
    // Two datagrams are queued but the new target gets a single note, and it has it by the time
    // SetSockNotify returns, hence no wait.
    ASSERT_EQ(other.Notes().size(), 1u);
    EXPECT_EQ(other.Notes()[0].code, WNET_EVENT_UDP_RECV_DATA);
    EXPECT_EQ(m_udp->SetSockNotify(id, nullptr), WNET_ERR_INVALID_ARG);
    // The socket now notifies the local sink, so it is closed while that object still exists.
    EXPECT_EQ(m_udp->CloseSock(id), WNET_OK);
}

TEST_F(UdpTest, SocketOptions)
{
    const uint32_t id = Create();
    ASSERT_NE(id, 0u);
    NetLogCapture& log = Log();
    // The default queue limit is 524288 bytes, which is 512 KiB. Without pacing a smaller value is
    // taken as given, so the log shows 1000 both as the asked and as the corrected size.
    EXPECT_EQ(GetIntOpt(id, WNET_SOCKOPT_SENDQUEUE_LIMIT), 524288);
    SetIntOpt(id, WNET_SOCKOPT_SENDQUEUE_LIMIT, 1000);
    EXPECT_EQ(GetIntOpt(id, WNET_SOCKOPT_SENDQUEUE_LIMIT), 1000);
    ASSERT_TRUE(log.WaitFor("app size:1000,Correction size:1000."));

    // The kernel's defaults as set at creation: no broadcast, TTL 64, no multicast loop.
    EXPECT_EQ(GetIntOpt(id, WNET_SOCKOPT_BROADCAST), 0);
    EXPECT_EQ(GetIntOpt(id, WNET_SOCKOPT_MULTICAST_TTL), 64);
    EXPECT_EQ(GetIntOpt(id, WNET_SOCKOPT_MULTICAST_LOOP), 0);
    SetIntOpt(id, WNET_SOCKOPT_MULTICAST_TTL, 3);
    EXPECT_EQ(GetIntOpt(id, WNET_SOCKOPT_MULTICAST_TTL), 3);
    // Only the sign is checked, because the kernel decides the actual size.
    EXPECT_GT(GetIntOpt(id, WNET_SOCKOPT_RCVBUF), 0);

    // The length is passed by pointer and is both input and output: it tells the room at value and
    // can come back changed.
    int value = 1, length = 4;
    for (uint32_t option : {0x2001u, 0x2002u, 0x2006u, 0x2009u})
    {
        EXPECT_EQ(m_udp->SetSockOpt(id, option, &value, &length), WNET_ERR_NOT_SUPPORTED) << option;
        EXPECT_EQ(m_udp->GetSockOpt(id, option, &value, &length), WNET_ERR_NOT_SUPPORTED) << option;
    }
    // A null length fails with WNET_ERR_FAILED, which sets it apart from an option that is not
    // supported.
    EXPECT_EQ(m_udp->SetSockOpt(id, WNET_SOCKOPT_SENDQUEUE_LIMIT, &value, nullptr), WNET_ERR_FAILED);
    EXPECT_EQ(m_udp->GetSockOpt(id, WNET_SOCKOPT_SENDQUEUE_LIMIT, &value, nullptr), WNET_ERR_FAILED);
    // Two bytes cannot hold the int. The call fails but writes the needed size, 4, back to length,
    // so a caller can learn it and try again.
    length = 2;
    EXPECT_EQ(m_udp->GetSockOpt(id, WNET_SOCKOPT_SENDQUEUE_LIMIT, &value, &length), WNET_ERR_FAILED);
    EXPECT_EQ(length, 4);
}

TEST_F(UdpTest, CreationLogsTheBufferSizesTheKernelGranted)
{
    // The log is fetched before the socket is created, because the line looked for is written
    // during creation.
    NetLogCapture& log = Log();
    const uint32_t id = Create();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(log.WaitFor("buffers,asked = 1048576,sndbuf = "));
    // The granted sizes are the kernel's, whatever its caps.
    const std::string line = log.All().substr(log.All().find("buffers,asked"));
    const int rcvbuf = GetIntOpt(id, WNET_SOCKOPT_RCVBUF);
    // The closing dot belongs to the search text: without it a value of 212992 would also match a
    // logged 2129920.
    EXPECT_NE(line.find("rcvbuf = " + std::to_string(rcvbuf) + "."), std::string::npos) << line;
}

// The minimum depends on both the pacing rate and the async flag. The second socket, made under
// the same rate without the flag, keeps its small limit.
TEST_F(UdpTest, PacedAsyncSocketRaisesASmallQueueLimitToTheRate)
{
    NetLogCapture& log = Log();
    // Set before both creations, so that both sockets come into being with pacing on.
    m_udp->InitPacedCtr(true, 8000000);
    const uint32_t async = Create(true);
    const uint32_t plain = Create(false);
    ASSERT_NE(async, 0u);
    ASSERT_NE(plain, 0u);
    SetIntOpt(async, WNET_SOCKOPT_SENDQUEUE_LIMIT, 1000);
    // 8 Mbit/s is 1000 bytes a millisecond, so the corrected limit of 400000 bytes equals 400 ms
    // of sending at that rate.
    EXPECT_EQ(GetIntOpt(async, WNET_SOCKOPT_SENDQUEUE_LIMIT), 400000);
    SetIntOpt(plain, WNET_SOCKOPT_SENDQUEUE_LIMIT, 1000);
    EXPECT_EQ(GetIntOpt(plain, WNET_SOCKOPT_SENDQUEUE_LIMIT), 1000);
    EXPECT_TRUE(log.WaitFor("app size:1000,Correction size:400000."));
}

TEST_F(UdpTest, IdsAreHandedOutRoundRobin)
{
    // A new manager replaces the one from the fixture, so that numbering starts at 1 and the
    // capacity can be set to five. Before Start it hands out no socket.
    m_udp.reset(new WNET_NETWORK::CEventUdpManager());
    ASSERT_EQ(m_udp->CreateUdpSock(Loopback(), UnusedUdpPort(), false, &m_target, nullptr), 0u);
    ASSERT_EQ(m_udp->Start(CGlobalConfig::GetMemoryAllocator(), CGlobalConfig::GetTimerManager(), 5),
              WNET_OK);
    EXPECT_EQ(Create(), 1u);
    EXPECT_EQ(Create(), 2u);
    EXPECT_EQ(m_udp->CloseSock(1), WNET_OK);
    // Id 1 is free again, yet the search goes on from the last id handed out. An id just closed is
    // thus not given to another socket while higher ones are free.
    EXPECT_EQ(Create(), 3u);
    EXPECT_EQ(Create(), 4u);
    EXPECT_EQ(Create(), 5u);
    // The search wraps and finds the id released first.
    EXPECT_EQ(Create(), 1u);
    // All five ids are in use, so creation returns 0.
    EXPECT_EQ(Create(), 0u);
    // Ids outside 1 to 5 answer WNET_ERR_BAD_SOCK, while an id in range with no open socket
    // answers WNET_ERR_FAILED, as the second close of 3 shows.
    EXPECT_EQ(m_udp->CloseSock(0), WNET_ERR_BAD_SOCK);
    EXPECT_EQ(m_udp->CloseSock(6), WNET_ERR_BAD_SOCK);
    EXPECT_EQ(m_udp->CloseSock(3), WNET_OK);
    EXPECT_EQ(m_udp->CloseSock(3), WNET_ERR_FAILED);
    EXPECT_EQ(m_udp->PopupMsg(3, 0), nullptr);
    EXPECT_EQ(m_udp->SendTo(3, "x", 1, Loopback(), 9), WNET_ERR_FAILED);

    m_udp->Stop();
    // Socket 1 was open until Stop, which ended it: its id now answers like a closed one.
    EXPECT_EQ(m_udp->CloseSock(1), WNET_ERR_FAILED);
    EXPECT_EQ(m_udp->PopupMsg(1, 0), nullptr);
    EXPECT_EQ(Create(), 0u);
    ASSERT_EQ(m_udp->Start(CGlobalConfig::GetMemoryAllocator(), CGlobalConfig::GetTimerManager(), 5),
              WNET_OK);
    // Restarting also resets the search. The last id handed out before Stop was 1, so a search
    // that merely went on would give 2.
    EXPECT_EQ(Create(), 1u);
}

// Allocator, timer manager and a socket count above zero are all required. Each call leaves out
// one of them and keeps the other two valid, so each refusal has one possible cause.
TEST_F(UdpTest, StartRefusesMissingServices)
{
    WNET_NETWORK::CEventUdpManager manager;
    EXPECT_EQ(manager.Start(nullptr, CGlobalConfig::GetTimerManager(), 10), WNET_ERR_INVALID_ARG);
    EXPECT_EQ(manager.Start(CGlobalConfig::GetMemoryAllocator(), nullptr, 10), WNET_ERR_INVALID_ARG);
    EXPECT_EQ(manager.Start(CGlobalConfig::GetMemoryAllocator(), CGlobalConfig::GetTimerManager(), 0),
              WNET_ERR_INVALID_ARG);
}

TEST_F(UdpTest, SocketsArePlacedOnWorkersAndSendThreadsById)
{
    // With pacing on, the sockets created below are attached to send threads, whose counts are
    // checked.
    m_udp->InitPacedCtr(true, 100000000);
    std::vector<uint32_t> ids;
    for (int i = 0; i < 64; ++i)
        ids.push_back(Create());
    // Confirms that the ids are 1 to 64 in order; the split into 32 odd and 32 even ids rests on
    // this.
    ASSERT_EQ(ids.back(), 64u);
    EXPECT_EQ(m_udp->GetWorkThreadCount(), 2u);
    // The first worker holds 63 sockets, and the 64th brings a second worker into use.
    EXPECT_EQ(m_udp->GetWorkThread(0)->GetSockCount(), 63u);
    EXPECT_EQ(m_udp->GetWorkThread(1)->GetSockCount(), 1u);
    // Odd ids on send thread 0, even ids on send thread 1.
    EXPECT_EQ(m_udp->GetSendThread(0)->GetSockCount(), 32u);
    EXPECT_EQ(m_udp->GetSendThread(1)->GetSockCount(), 32u);
    // Closes the 32 even ids, which empties send thread 1 and leaves the 32 odd ids on send thread
    // 0.
    for (uint32_t id = 2; id <= 64; id += 2)
        ASSERT_EQ(m_udp->CloseSock(id), WNET_OK);
    // Its last socket gone, a send thread stops; a new one starts it again.
    EXPECT_FALSE(m_udp->GetSendThread(1)->IsRunning());
    EXPECT_TRUE(m_udp->GetSendThread(0)->IsRunning());
    // The search continues after 64 and does not go back to the freed id 2.
    EXPECT_EQ(Create(), 65u);
    EXPECT_TRUE(m_udp->GetSendThread(0)->IsRunning());
}

// InitPacedCtr changes the manager's setting for later creations and leaves existing sockets
// alone. One socket from before and one from after the call send the same load to one peer, which
// tells them apart by source port.
TEST_F(UdpTest, PacingAppliesOnlyToSocketsCreatedAfterwards)
{
    const uint32_t before = Create();
    ASSERT_NE(before, 0u);
    m_udp->InitPacedCtr(true, 2000000);
    uint16_t pacedPort = 0;
    const uint32_t after = Create(false, &pacedPort);
    ASSERT_NE(after, 0u);
    EXPECT_FALSE(m_udp->GetSock(before)->HasPacer());
    EXPECT_TRUE(m_udp->GetSock(after)->HasPacer());
    PlainUdp peer;
    // 2 Mbit/s is 250 bytes a millisecond: the paced socket lets a 1000-byte datagram through
    // about every 4 ms (fifty take 200 ms), the unpaced one sends everything at once.
    const std::string payload = Pattern(1000);
    for (int i = 0; i < 50; ++i)
    {
        // SendTo returns WNET_OK for the paced socket as soon as the datagram is queued. At 50000
        // bytes in all, the queue stays far below the default limit of 524288.
        ASSERT_EQ(m_udp->SendTo(before, payload.data(), 1000, Loopback(), peer.Port()), WNET_OK);
        ASSERT_EQ(m_udp->SendTo(after, payload.data(), 1000, Loopback(), peer.Port()), WNET_OK);
    }
    const auto start = std::chrono::steady_clock::now();
    int unpaced = 0, paced = 0, pacedEarly = 0;
    std::string got;
    uint16_t from = 0;
    // Ends when both counts are full, or when nothing has come for 2 seconds, so a lost datagram
    // leads to a failed count and not to a hang.
    while ((unpaced < 50 || paced < 50) && peer.Recv(&got, 2000, &from))
    {
        if (from != pacedPort)
        {
            ++unpaced;
            continue;
        }
        ++paced;
        if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(40))
            ++pacedEarly;
    }
    EXPECT_EQ(unpaced, 50);
    EXPECT_EQ(paced, 50);
    // In 40 ms about ten may pass: far from all fifty.
    EXPECT_LT(pacedEarly, 35);
}

TEST_F(UdpTest, UndeliveredCloseIsRaisedAgainByTheTimerOnly)
{
    uint16_t port = 0;
    const uint32_t id = Create(false, &port);
    ASSERT_NE(id, 0u);
    CEventUdpSock* sock = m_udp->GetSock(id);
    ASSERT_NE(sock, nullptr);
    // From here the sink refuses notifications, so the close event counts as not delivered and is
    // kept for another try.
    m_sink.SetAccept(false);
    // The worker's reaction to a failed receive.
    sock->OnClose();
    EXPECT_TRUE(sock->IsClosed());
    // A tick with a timer id other than the manager's own must do nothing: the count stays at the
    // one event raised by OnClose.
    m_udp->OnTimer(m_udp->GetTimerId() + 1);
    EXPECT_EQ(CountCode(Pump(id), WNET_EVENT_UDP_CLOSED), 1u);
    m_udp->OnTimer(m_udp->GetTimerId()); // refused again
    m_sink.SetAccept(true);
    m_udp->OnTimer(m_udp->GetTimerId()); // delivered
    m_udp->OnTimer(m_udp->GetTimerId()); // nothing left to say
    const std::vector<Event>& events = Pump(id);
    // One event from OnClose and one from each of the first two ticks with the right id make
    // three. Pump keeps the events of earlier calls, so this is the total.
    ASSERT_EQ(CountCode(events, WNET_EVENT_UDP_CLOSED), 3u);
    EXPECT_EQ(events[0].localIP, Loopback());
    EXPECT_EQ(events[0].localPort, port);
    // The sink counts refused calls as well as accepted ones, so it reaches the same total.
    EXPECT_EQ(m_sink.Count(WNET_EVENT_UDP_CLOSED, id), 3u);
    EXPECT_EQ(m_udp->CloseSock(id), WNET_OK);
}

TEST_F(UdpTest, ShutDownSocketIsNeitherPolledNorReadInALoop)
{
    uint16_t port = 0;
    const uint32_t id = Create(false, &port);
    ASSERT_NE(id, 0u);
    m_udp->GetSock(id)->OnClose();
    ASSERT_TRUE(WaitCount(id, WNET_EVENT_UDP_CLOSED, 1));
    // A shut-down descriptor reads as ready for ever: neither the worker nor a late pop may
    // keep reading it.
    WBASELIB::SetClockOffsetForTesting(10000);
    // The loop below lasts about 20 times 20 ms, or 0.4 s. A thread spinning on the descriptor
    // would burn about that much processor time, well above the limit of 0.25 s.
    const double cpu0 = CpuSeconds();
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(m_udp->PopupMsg(id, 0), nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_LT(CpuSeconds() - cpu0, 0.25);
    // The shut-down socket still counts on its worker, as it has not been closed through the
    // manager.
    EXPECT_EQ(m_udp->GetWorkThread(0)->GetSockCount(), 1u);
}

TEST_F(UdpTest, ClosedSocketAcceptsNothing)
{
    uint16_t port = 0;
    const uint32_t id = Create(false, &port);
    ASSERT_NE(id, 0u);
    // The test closes the socket object directly, behind the manager's back. The manager still has
    // the id on its books, so the CloseSock at the end succeeds.
    CEventUdpSock* sock = m_udp->GetSock(id);
    PlainUdp peer;
    ASSERT_TRUE(peer.SendTo(port, "queued"));
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count(WNET_EVENT_UDP_RECV_DATA, id) == 1; }));
    sock->Close();
    // The datagram that was waiting before Close is no longer handed out.
    EXPECT_EQ(sock->PopupMsg(0), nullptr);
    EXPECT_EQ(sock->SendTo("x", 1, Loopback(), peer.Port()), WNET_ERR_NO_ALLOCATOR);
    EXPECT_EQ(sock->JoinMulticast(inet_addr("239.1.2.3")), WNET_ERR_NO_MANAGER);
    EXPECT_EQ(m_udp->CloseSock(id), WNET_OK);
}

TEST_F(UdpTest, MulticastStaysOnThisHost)
{
    // Both sockets on all interfaces: the group is joined on the interface that routes it, and
    // with TTL 0 and loop on the datagram is delivered on this host only.
    const uint16_t port = UnusedUdpPort();
    const uint32_t receiver = m_udp->CreateUdpSock(0, port, false, &m_target, nullptr);
    const uint32_t sender = m_udp->CreateUdpSock(0, UnusedUdpPort(), false, &m_target, nullptr);
    ASSERT_NE(receiver, 0u);
    ASSERT_NE(sender, 0u);
    const uint32_t group = inet_addr("239.255.42.99");
    const uint32_t joined = m_udp->JoinMulticast(receiver, group);
    // Whether a group can be joined depends on the host, so a refusal skips the test and does not
    // fail it.
    if (joined != WNET_OK)
        GTEST_SKIP() << "the kernel refuses multicast membership here (" << joined << ")";
    SetIntOpt(sender, WNET_SOCKOPT_MULTICAST_TTL, 0);
    SetIntOpt(sender, WNET_SOCKOPT_MULTICAST_LOOP, 1);
    const uint32_t sent = m_udp->SendTo(sender, "to the group", 12, group, port);
    // A failed send skips at once; otherwise the datagram has one second to arrive before the host
    // is taken to have no multicast route.
    if (sent != WNET_OK || !WaitCount(receiver, WNET_EVENT_UDP_RECV_DATA, 1, 1000))
        GTEST_SKIP() << "no route for multicast on this host";
    EXPECT_EQ(Pump(receiver)[0].data, "to the group");

    EXPECT_EQ(m_udp->LeaveMulticast(receiver, group), WNET_OK);
    // The membership ended with the first call, so leaving a second time is a socket error.
    EXPECT_EQ(m_udp->LeaveMulticast(receiver, group), WNET_ERR_SOCKET);
    ASSERT_EQ(m_udp->SendTo(sender, "after leaving", 13, group, port), WNET_OK);
    // Allows time for a datagram that should not come. Pump still returns the first event, so a
    // total of one means that nothing was added.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(Pump(receiver).size() == 1);
    EXPECT_EQ(m_udp->JoinMulticast(99, group), WNET_ERR_FAILED);
}

// The relay side of a SOCKS5 UDP association, scripted: the test plays the relay itself.
class UdpRelayTest : public UdpTest
{
protected:
    // The order matters: creating the socket performs the SOCKS5 exchange, so the scripted proxy
    // must be listening and the global setting in place by then. The relay is already active when
    // Create returns.
    void SetUp() override
    {
        UdpTest::SetUp();
        const uint16_t relayPort = m_relay.Port();
        m_proxy = std::make_unique<proxytest::FakeProxy>(std::vector<proxytest::FakeProxy::Script>{
            [relayPort](proxytest::FakeConnection& c) {
                // Version, method count and two methods make four bytes. The answer 5, 0 picks "no
                // authentication", so no login step follows.
                c.ReadExact(4); // greeting
                c.Send(proxytest::Bytes({5, 0}));
                // Four fixed bytes, an IPv4 address of four and a port of two make ten.
                c.ReadExact(10); // UDP ASSOCIATE
                // Version 5, success, reserved, address type IPv4, then the relay's address and
                // port with the high byte first: port 4321, which is 0x10E1, goes out as 0x10,
                // 0xE1.
                c.Send(proxytest::Bytes({5, 0, 0, 1, 127, 0, 0, 1, relayPort >> 8, relayPort & 0xFF}));
                // A SOCKS5 UDP association lasts as long as its TCP connection, so the script
                // holds the connection until the other side closes it.
                c.WaitForClose();
            }});
        WNET_PROXY_CONFIG proxy = {};
        proxy.nProxyType = WNET_PROXY_SOCKS5;
        std::strcpy(proxy.szProxyIP, "127.0.0.1");
        proxy.wProxyPort = m_proxy->Port();
        CGlobalConfig::SetProxyConfig(&proxy);
        m_id = Create(false, &m_port);
        ASSERT_NE(m_id, 0u);
        ASSERT_TRUE(m_udp->GetSock(m_id)->IsRelayActive());
    }
    // The proxy goes last, because its script waits for the control connection to be closed from
    // the other side.
    void TearDown() override
    {
        UdpTest::TearDown();
        m_proxy.reset();
    }

    // Builds the ten-byte SOCKS5 UDP header: two reserved bytes, fragment number, address type,
    // address, port. The address is copied as it lies in memory, so it must already be in network
    // order; the port is in host order and is split here.
    static std::string Header(uint8_t type, uint32_t ip, uint16_t port, uint8_t fragment = 0)
    {
        // The length is given explicitly, since a plain C string would end at the first zero byte.
        std::string header("\0\0", 2);
        header.push_back(static_cast<char>(fragment));
        header.push_back(static_cast<char>(type));
        header.append(reinterpret_cast<const char*>(&ip), 4);
        header.push_back(static_cast<char>(port >> 8));
        header.push_back(static_cast<char>(port & 0xFF));
        return header;
    }

    PlainUdp m_relay;
    std::unique_ptr<proxytest::FakeProxy> m_proxy;
    uint32_t m_id = 0;
    uint16_t m_port = 0;
};

TEST_F(UdpRelayTest, UnicastGoesToTheRelayWithAHeaderNamingTheDestination)
{
    // Nothing needs to listen at this address: the datagram goes to the relay, and the destination
    // only appears in the header.
    const uint32_t destination = inet_addr("10.1.2.3");
    ASSERT_EQ(m_udp->SendTo(m_id, "payload", 7, destination, 4321), WNET_OK);
    std::string got;
    uint16_t from = 0;
    ASSERT_TRUE(m_relay.Recv(&got, 2000, &from));
    EXPECT_EQ(from, m_port);
    EXPECT_EQ(got, Header(1, destination, 4321) + "payload");

    // Through the relay the header takes ten bytes of the 1440.
    const std::string max = Pattern(1430);
    // 1430 bytes and the ten of the header make exactly 1440; with 1431 the total would be 1441.
    EXPECT_EQ(m_udp->SendTo(m_id, max.data(), 1430, destination, 4321), WNET_OK);
    EXPECT_EQ(m_udp->SendTo(m_id, max.data(), 1431, destination, 4321), WNET_ERR_INVALID_ARG);
}

TEST_F(UdpRelayTest, BroadcastAndMulticastBypassTheRelay)
{
    SetIntOpt(m_id, WNET_SOCKOPT_MULTICAST_LOOP, 1);
    // Neither reaches the relay; both go out unwrapped (or fail outright in a sandbox).
    m_udp->SendTo(m_id, "group", 5, inet_addr("239.255.42.98"), 4321);
    m_udp->SendTo(m_id, "everyone", 8, 0xFFFFFFFFu, 4321);
    std::string got;
    // A datagram sent to the relay over loopback would show up within these 200 ms, and the
    // message then prints it.
    EXPECT_FALSE(m_relay.Recv(&got, 200)) << got;
}

TEST_F(UdpRelayTest, RelayedDatagramsAreUnwrappedAndBadOnesDropped)
{
    const uint32_t sender = inet_addr("192.0.2.7");
    // Address type 3 announces a domain name, a form that is dropped here even though the rest of
    // the header is filled in.
    ASSERT_TRUE(m_relay.SendTo(m_port, Header(3, sender, 53) + "domain form"));
    // Five bytes are less than the ten-byte header, so this one has to be dropped before its
    // address is read.
    ASSERT_TRUE(m_relay.SendTo(m_port, std::string("\0\0\0\x01\x7f", 5)));
    // A fragment is part of a datagram only; nothing here puts fragments together.
    ASSERT_TRUE(m_relay.SendTo(m_port, Header(1, sender, 5353, 1) + "fragment"));
    ASSERT_TRUE(m_relay.SendTo(m_port, Header(1, sender, 5353) + "relayed"));
    // Anyone else's datagrams are taken as they are.
    PlainUdp other;
    ASSERT_TRUE(other.SendTo(m_port, "direct"));
    // Of the five datagrams sent, only "relayed" and "direct" may come through.
    ASSERT_TRUE(WaitCount(m_id, WNET_EVENT_UDP_RECV_DATA, 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<Event>& events = Pump(m_id);
    ASSERT_EQ(events.size(), 2u);
    // The two come from different senders, so their order is not assumed.
    const Event& relayed = events[0].data == "relayed" ? events[0] : events[1];
    const Event& direct = events[0].data == "relayed" ? events[1] : events[0];
    EXPECT_EQ(relayed.data, "relayed");
    // The event names the address and port from the header, not those of the relay that passed the
    // datagram on.
    EXPECT_EQ(relayed.remoteIP, sender);
    EXPECT_EQ(relayed.remotePort, 5353);
    EXPECT_EQ(direct.data, "direct");
    EXPECT_EQ(direct.remotePort, other.Port());
}

TEST_F(UdpTest, TimerRaisesUndeliveredClosesAndIsCancelledByStop)
{
    // Time moves only through Advance, so the 30 and 120 seconds below pass without waiting.
    WBASELIB::WManualClock clock(1000);
    WBASELIB::WTimerManager timers(clock, 10000, 10000);
    ASSERT_TRUE(timers.Start(true));
    // Held by pointer so that the manager can be destroyed while the timer manager lives on.
    auto manager = std::make_unique<WNET_NETWORK::CEventUdpManager>();
    ASSERT_EQ(manager->Start(CGlobalConfig::GetMemoryAllocator(), &timers, 10), WNET_OK);
    // Start registers exactly one timer, whatever the number of sockets.
    EXPECT_EQ(timers.CountTimers(), 1u);

    uint32_t id = 0;
    for (int attempt = 0; attempt < 20 && id == 0; ++attempt)
        id = manager->CreateUdpSock(Loopback(), UnusedUdpPort(), false, &m_target, nullptr);
    ASSERT_NE(id, 0u);
    m_sink.SetAccept(false);
    manager->GetSock(id)->OnClose();
    // OnClose notifies before it returns. The sink refuses, which leaves the close for the timer
    // to raise again.
    EXPECT_EQ(m_sink.Count(WNET_EVENT_UDP_CLOSED, id), 1u);
    clock.Advance(30000);
    timers.Pump();
    // 30 seconds and one pump lead to exactly one more attempt.
    EXPECT_EQ(m_sink.Count(WNET_EVENT_UDP_CLOSED, id), 2u);

    manager->Stop();
    timers.Pump();
    EXPECT_EQ(timers.CountTimers(), 0u);
    // No tick may reach the manager once it is gone.
    manager.reset();
    // The last attempt was refused too, so a timer still alive would have a reason to notify
    // during these 120 seconds; the count must stay at two.
    clock.Advance(120000);
    timers.Pump();
    EXPECT_EQ(m_sink.Count(WNET_EVENT_UDP_CLOSED, id), 2u);
    timers.Stop();
}
