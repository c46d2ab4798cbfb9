// Server selector: the ranking order, and rankings decided by fake ICMP and session pings.
#include "FakeBuffers.h"
#include "LogCapture.h"
#include "PingNetwork.h"

#include "sessionmanager/packets/msgwriter.h"
#include "sessionmanager/dialers/serverselector.h"
#include "sessionmanager/packets/sessionpacket.h"

#include "wbase/WClock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// inet_addr returns the address in network byte order, the form in which these tests fill and
// compare dwIP.
uint32_t IP(const char* text) { return inet_addr(text); }

ServerAddrInner Addr(const char* ip, uint16_t port, uint16_t type, uint32_t ping = 60000, uint8_t fromDomain = 0)
{
    // The values go in by position, so reordering the fields of ServerAddrInner would shift them
    // here, without a compile error wherever the types still fit.
    return ServerAddrInner{IP(ip), port, type, ping, 1, 0, fromDomain, 0};
}

std::vector<uint16_t> Types(const std::vector<ServerAddrInner>& list)
{
    std::vector<uint16_t> out;
    for (const auto& item : list)
        out.push_back(item.wAddrType);
    return out;
}

TEST(ServerSelectorOrder, TransportOrderAtEqualValues)
{
    // Address, port and ping are the same throughout, so only the transport type can decide the
    // order.
    std::vector<ServerAddrInner> list{Addr("10.0.0.1", 80, SERVER_ADDR_HTTP, 50), Addr("10.0.0.1", 80, SERVER_ADDR_TCP, 50),
                                      Addr("10.0.0.1", 80, SERVER_ADDR_KCP, 50), Addr("10.0.0.1", 80, SERVER_ADDR_UDP, 50)};
    std::sort(list.begin(), list.end(), &CServerSelector::CompareServerAddr);
    EXPECT_EQ(Types(list), (std::vector<uint16_t>{SERVER_ADDR_UDP, SERVER_ADDR_KCP, SERVER_ADDR_TCP, SERVER_ADDR_HTTP}));
}

TEST(ServerSelectorOrder, PreferredThenUsableThenType)
{
    // The preferred address is worse in the other respects: HTTP, 1999 ms and marked as failed.
    // The failed address has the best type and 1 ms, so its last place shows that being usable
    // outweighs both.
    ServerAddrInner preferred = Addr("10.0.0.9", 80, SERVER_ADDR_HTTP, 1999);
    preferred.bPreferAddr = 1;
    preferred.bAbleConnected = 0;
    ServerAddrInner failed = Addr("10.0.0.2", 80, SERVER_ADDR_UDP, 1);
    failed.bAbleConnected = 0;
    ServerAddrInner usable = Addr("10.0.0.3", 80, SERVER_ADDR_TCP, 900);
    std::vector<ServerAddrInner> list{failed, usable, preferred};
    std::sort(list.begin(), list.end(), &CServerSelector::CompareServerAddr);
    EXPECT_EQ(list[0].dwIP, preferred.dwIP);
    EXPECT_EQ(list[1].dwIP, usable.dwIP);
    EXPECT_EQ(list[2].dwIP, failed.dwIP);
}

TEST(ServerSelectorOrder, HostNameCountsAtHalfItsTime)
{
    const ServerAddrInner dotted = Addr("10.0.0.1", 80, SERVER_ADDR_TCP, 80);
    // The final 1 marks an address that came from a host name. Its 150 ms count like 75 and beat
    // the dotted 80; 170 ms count like 85 and lose, whichever side of the comparison they stand
    // on.
    EXPECT_TRUE(CServerSelector::CompareServerAddr(Addr("10.0.0.2", 80, SERVER_ADDR_TCP, 150, 1), dotted));
    EXPECT_FALSE(CServerSelector::CompareServerAddr(Addr("10.0.0.2", 80, SERVER_ADDR_TCP, 170, 1), dotted));
    EXPECT_TRUE(CServerSelector::CompareServerAddr(dotted, Addr("10.0.0.2", 80, SERVER_ADDR_TCP, 170, 1)));
    // Equal keys order neither way.
    EXPECT_FALSE(CServerSelector::CompareServerAddr(Addr("10.0.0.2", 80, SERVER_ADDR_TCP, 40, 1),
                                                    Addr("10.0.0.3", 80, SERVER_ADDR_TCP, 20)));
}

// Puts a real selector and message writer on a fake network, so that a test decides when a ping is
// answered and how far the clock moves. The selector's thread runs only after StartSelector, which
// leaves room to set up the network first. Ranking blocks its caller: RankAsync is for rankings
// that need an answer or a clock step while they wait, Rank for those that can finish by
// themselves.
class SelectorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(writer.Init(&network, &memory));
    }
    void StartSelector()
    {
        ASSERT_TRUE(selector.Init(&network, &writer, &pool));
        ASSERT_TRUE(selector.Start());
    }
    void TearDown() override
    {
        // Stop comes before the writer is shut down, because the selector was given that writer.
        // It also runs for tests that never started the selector or have stopped it already. The
        // clock offset outlives the fixture and would shift the next test's times if it stayed.
        selector.Stop();
        writer.Uninit();
        WBASELIB::SetClockOffsetForTesting(0);
    }
    // Steps add up, since each starts from the offset already set. The waits in these tests, such
    // as wait_for, still run in real time, so a ping time-out can be reached without sitting
    // through it.
    void Advance(int64_t ms) { WBASELIB::SetClockOffsetForTesting(WBASELIB::GetClockOffsetForTesting() + ms); }

    std::future<std::vector<ServerAddrItem>> RankAsync(ServerAddrList in, bool waitAll)
    {
        // The list is captured by value because the ranking may run after RankAsync has returned
        // and its parameter is gone.
        return std::async(std::launch::async, [this, in, waitAll] {
            std::vector<ServerAddrItem> out;
            selector.SortServerAddr(in, out, waitAll);
            return out;
        });
    }
    std::vector<ServerAddrItem> Rank(const ServerAddrList& in, bool waitAll)
    {
        std::vector<ServerAddrItem> out;
        selector.SortServerAddr(in, out, waitAll);
        return out;
    }
    // What the network sent, once n datagrams went out (or the wait is over).
    std::vector<FakeNetwork::Sent> WaitForSent(size_t n)
    {
        // Batches are gathered over several rounds because the datagrams may leave one by one.
        // After about a second the method returns what it has, so callers check the size
        // themselves.
        std::vector<FakeNetwork::Sent> sent;
        for (int i = 0; i < 500 && sent.size() < n; ++i)
        {
            for (auto& one : network.TakeSent())
                sent.push_back(std::move(one));
            std::this_thread::sleep_for(2ms);
        }
        return sent;
    }
    void WaitForProbes(size_t n)
    {
        // Waits up to about a second for n probes and then demands exactly n, so a surplus probe
        // fails the test too. Probes that were answered no longer count, but unanswered ones from
        // earlier rankings do.
        for (int i = 0; i < 500 && network.ProbesWaiting() < n; ++i)
            std::this_thread::sleep_for(2ms);
        ASSERT_EQ(network.ProbesWaiting(), n);
    }
    // The selector reads an answer on its own thread: the clock may only move once it has,
    // or the answer is taken for one that came after its ping's time-out.
    void WaitForAnswerTaken(uint32_t ip)
    {
        for (int i = 0; i < 5000 && network.ResultsTaken(ip) == 0; ++i)
            std::this_thread::sleep_for(2ms);
        ASSERT_GT(network.ResultsTaken(ip), 0);
    }

    // The selector is declared last and so destroyed first, while the network, writer and pool it
    // was given still exist.
    PingNetwork network;
    FakeAllocator memory;
    CMsgWriter writer;
    WBASELIB::WElementAllocator<WBASE_MSG> pool{100};
    CServerSelector selector;
};

TEST_F(SelectorFixture, InitRefusesNullArguments)
{
    EXPECT_FALSE(selector.Init(nullptr, &writer, &pool));
    EXPECT_FALSE(selector.Init(&network, nullptr, &pool));
    EXPECT_FALSE(selector.Init(&network, &writer, nullptr));
}

TEST_F(SelectorFixture, WithoutThreadOrNetworkTheListIsLeftAlone)
{
    // The entry already in the list is a marker: if the size is still 1, the call returned without
    // touching the result. The first call comes before Init, the second after Init but without
    // Start.
    std::vector<ServerAddrItem> out{ServerAddrItem{1, 1, 1}};
    selector.SortServerAddr({Addr("10.0.0.1", 80, SERVER_ADDR_TCP)}, out, false);
    EXPECT_EQ(out.size(), 1u) << "no network";
    ASSERT_TRUE(selector.Init(&network, &writer, &pool));
    const auto start = std::chrono::steady_clock::now();
    selector.SortServerAddr({Addr("10.0.0.1", 80, SERVER_ADDR_TCP)}, out, false);
    EXPECT_EQ(out.size(), 1u) << "no thread to decide";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(SelectorFixture, FastAnswerDecidesAndSilentAddressIsLeftOut)
{
    StartSelector();
    auto ranked = RankAsync({Addr("10.0.0.1", 80, SERVER_ADDR_TCP), Addr("10.0.0.2", 80, SERVER_ADDR_TCP)}, false);
    WaitForProbes(2);
    std::this_thread::sleep_for(30ms); // B has waited longer than A's answer took
    network.AnswerIcmp(IP("10.0.0.1"), 20);
    ASSERT_EQ(ranked.wait_for(2s), std::future_status::ready) << "decided long before the ping time-out";
    const auto out = ranked.get();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].dwIP, IP("10.0.0.1"));
    EXPECT_EQ(out[0].wPort, 80);
    EXPECT_EQ(out[0].wAddrType, SERVER_ADDR_TCP);
}

TEST_F(SelectorFixture, WaitAllGivesSilentAddressTheTimeOutValue)
{
    StartSelector();
    // The silent address is passed first, so finding it second in the result shows that the values
    // decided and not the order of the input.
    auto ranked = RankAsync({Addr("10.0.0.2", 80, SERVER_ADDR_TCP), Addr("10.0.0.1", 80, SERVER_ADDR_TCP)}, true);
    WaitForProbes(2);
    network.AnswerIcmp(IP("10.0.0.1"), 20);
    EXPECT_EQ(ranked.wait_for(300ms), std::future_status::timeout) << "waitAll waits for the silent address";
    WaitForAnswerTaken(IP("10.0.0.1"));
    // Takes the selector's clock to the end of the silent ping, which then gets the time-out value
    // and lets the ranking finish.
    Advance(CServerSelector::kPingTimeoutMs);
    ASSERT_EQ(ranked.wait_for(2s), std::future_status::ready);
    const auto out = ranked.get();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].dwIP, IP("10.0.0.1"));
    EXPECT_EQ(out[1].dwIP, IP("10.0.0.2"));
}

// A cached address and a new one that never answers: without waitAll the ranking is decided
// once the silent address has waited as long as the cached value, so the selector's thread
// sleeps no longer than that, not until the ping's time-out, and the silent address is left
// out; with waitAll it waits for the time-out and offers the silent address at that value.
TEST_F(SelectorFixture, ACachedBestValueDecidesWithoutWaitingForTheSilentAddressTimeOut)
{
    StartSelector();
    auto cached = RankAsync({Addr("10.0.0.1", 80, SERVER_ADDR_TCP)}, true);
    WaitForProbes(1);
    network.AnswerIcmp(IP("10.0.0.1"), 40);
    ASSERT_EQ(cached.wait_for(2s), std::future_status::ready);
    ASSERT_EQ(cached.get().size(), 1u);

    const struct
    {
        bool waitAll;
        const char* silent;
        uint32_t decidedAfterMs; // on the selector's clock; the thread sleeps no longer
        size_t offered;
    } cases[] = {
        // First the one that waits for the time-out, so no ping of the other is out meanwhile.
        {true, "10.0.0.4", CServerSelector::kPingTimeoutMs, 2},
        {false, "10.0.0.3", 40, 1},
    };
    size_t probes = 0; // the fake keeps every unanswered probe
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.waitAll ? "waitAll" : "best value");
        auto ranked =
            RankAsync({Addr("10.0.0.1", 80, SERVER_ADDR_TCP), Addr(c.silent, 80, SERVER_ADDR_TCP)}, c.waitAll);
        ASSERT_NO_FATAL_FAILURE(WaitForProbes(++probes));
        EXPECT_LE(selector.NextCheckInMs(), c.decidedAfterMs);
        Advance(c.decidedAfterMs);
        ASSERT_EQ(ranked.wait_for(5s), std::future_status::ready);
        const auto out = ranked.get();
        ASSERT_EQ(out.size(), c.offered);
        EXPECT_EQ(out[0].dwIP, IP("10.0.0.1"));
        if (c.offered == 2)
        {
            EXPECT_EQ(out[1].dwIP, IP(c.silent));
        }
    }
}

TEST_F(SelectorFixture, CacheServesLaterRankingsAndOtherPortsOfAnIP)
{
    StartSelector();
    auto ranked = RankAsync({Addr("10.0.0.1", 80, SERVER_ADDR_TCP), Addr("10.0.0.2", 80, SERVER_ADDR_UDP)}, true);
    WaitForProbes(2);
    network.AnswerIcmp(IP("10.0.0.1"), 10);
    network.AnswerIcmp(IP("10.0.0.2"), 300);
    ASSERT_EQ(ranked.wait_for(2s), std::future_status::ready);
    ASSERT_EQ(ranked.get().size(), 2u);

    // All cached, and a new port of a known IP: no probe at all, decided at the first check.
    const auto start = std::chrono::steady_clock::now();
    const auto out = Rank({Addr("10.0.0.1", 80, SERVER_ADDR_TCP), Addr("10.0.0.1", 8080, SERVER_ADDR_TCP),
                           Addr("10.0.0.2", 80, SERVER_ADDR_UDP)},
                          false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    // Still the single ping from the first ranking. Port 8080 was never measured, yet it needs no
    // ping because the value known for the IP serves it.
    EXPECT_EQ(network.PingsAdded(IP("10.0.0.1")), 1);
    EXPECT_EQ(network.PingsAdded(IP("10.0.0.2")), 1);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].wAddrType, SERVER_ADDR_UDP) << "UDP goes first whatever its time";
    EXPECT_EQ(out[1].dwIP, IP("10.0.0.1"));
    EXPECT_EQ(out[2].dwIP, IP("10.0.0.1"));

    // An hour later the cache entries are gone and the IPs are probed again.
    LogCapture log;
    Advance(CServerSelector::kPingCacheMs);
    auto again = RankAsync({Addr("10.0.0.1", 80, SERVER_ADDR_TCP)}, false);
    // Both earlier probes were answered, so the one waiting now can only be the new probe of
    // 10.0.0.1.
    WaitForProbes(1);
    EXPECT_EQ(network.PingsAdded(IP("10.0.0.1")), 2);
    EXPECT_GE(log.Count("Ping cache value timeout,IP 10.0.0.1,Port = 80,AddrType = 1,Value = 10"), 1u);
    network.AnswerIcmp(IP("10.0.0.1"), 5);
    ASSERT_EQ(again.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(again.get().size(), 1u);
}

TEST_F(SelectorFixture, LateAnswerChangesNothing)
{
    StartSelector();
    const ServerAddrList both{Addr("10.0.0.1", 80, SERVER_ADDR_TCP), Addr("10.0.0.2", 80, SERVER_ADDR_TCP)};
    auto ranked = RankAsync(both, true);
    WaitForProbes(2);
    network.AnswerIcmp(IP("10.0.0.2"), 100);
    WaitForAnswerTaken(IP("10.0.0.2"));
    Advance(CServerSelector::kPingTimeoutMs);
    ASSERT_EQ(ranked.wait_for(2s), std::future_status::ready);
    ASSERT_EQ(ranked.get()[0].dwIP, IP("10.0.0.2"));
    // 10.0.0.1's ping ended with the time-out value; a late echo must not replace it.
    network.AnswerIcmp(IP("10.0.0.1"), 5);
    std::this_thread::sleep_for(150ms);
    const auto out = Rank(both, false);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].dwIP, IP("10.0.0.2"));
    // The time-out value is cached like a real answer, so the second ranking offers the silent
    // address without another ping.
    EXPECT_EQ(network.PingsAdded(IP("10.0.0.1")), 1);
}

TEST_F(SelectorFixture, FailedAddressSortsLastUntilItConnectsAgain)
{
    StartSelector();
    auto ranked = RankAsync({Addr("10.0.0.1", 80, SERVER_ADDR_TCP), Addr("10.0.0.2", 80, SERVER_ADDR_TCP)}, true);
    WaitForProbes(2);
    network.AnswerIcmp(IP("10.0.0.1"), 10);
    network.AnswerIcmp(IP("10.0.0.2"), 50);
    ASSERT_EQ(ranked.wait_for(2s), std::future_status::ready);
    ASSERT_EQ(ranked.get()[0].dwIP, IP("10.0.0.1"));

    LogCapture log;
    selector.UpdateAbleConnected(ServerAddrItem{IP("10.0.0.1"), 80, SERVER_ADDR_TCP}, false);
    EXPECT_EQ(log.Count("UpdateAbleConnected IP 10.0.0.1,bAbleConnected = 0,Ping Value = 10."), 1u);
    auto out = Rank({Addr("10.0.0.1", 80, SERVER_ADDR_TCP), Addr("10.0.0.2", 80, SERVER_ADDR_TCP)}, false);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].dwIP, IP("10.0.0.2"));

    selector.SetPreferAddr(IP("10.0.0.1"));
    EXPECT_EQ(log.Count("SetPreferAddr : 10.0.0.1."), 1u);
    out = Rank({Addr("10.0.0.1", 80, SERVER_ADDR_TCP), Addr("10.0.0.2", 80, SERVER_ADDR_TCP)}, false);
    EXPECT_EQ(out[0].dwIP, IP("10.0.0.1")) << "the preferred address goes first even after a failure";
    // Zero takes the preference away, so the rankings that follow depend on the connection flag
    // and the times again.
    selector.SetPreferAddr(0);

    selector.UpdateAbleConnected(ServerAddrItem{IP("10.0.0.1"), 80, SERVER_ADDR_TCP}, true);
    out = Rank({Addr("10.0.0.1", 80, SERVER_ADDR_TCP), Addr("10.0.0.2", 80, SERVER_ADDR_TCP)}, false);
    EXPECT_EQ(out[0].dwIP, IP("10.0.0.1"));
    // An unchanged flag logs nothing.
    selector.UpdateAbleConnected(ServerAddrItem{IP("10.0.0.1"), 80, SERVER_ADDR_TCP}, true);
    // The two lines are the change to failed and the change back; the repeated call adds none.
    EXPECT_EQ(log.Count("UpdateAbleConnected"), 2u);
}

TEST_F(SelectorFixture, HostNameAddressesDecideAmongThemselves)
{
    StartSelector();
    // The dotted address answers first, but a host-name address exists: the decision waits
    // for the host-name address's own answer.
    auto ranked = RankAsync({Addr("10.0.0.1", 80, SERVER_ADDR_TCP), Addr("10.0.0.2", 80, SERVER_ADDR_TCP, 60000, 1)},
                            false);
    WaitForProbes(2);
    // By the time the 1 ms answer arrives, the host-name address has waited longer than that
    // answer is worth. Without the rule for host names the ranking would end here, and the 300 ms
    // wait below would find it ready.
    std::this_thread::sleep_for(20ms);
    network.AnswerIcmp(IP("10.0.0.1"), 1);
    EXPECT_EQ(ranked.wait_for(300ms), std::future_status::timeout);
    network.AnswerIcmp(IP("10.0.0.2"), 150);
    ASSERT_EQ(ranked.wait_for(2s), std::future_status::ready);
    const auto out = ranked.get();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].dwIP, IP("10.0.0.1")) << "1 ms dotted (key 2) beats 150 ms from a name";
}

TEST_F(SelectorFixture, SessionPingsOverThePingSocket)
{
    // These fields must be set before StartSelector, because the ping socket is opened while the
    // selector starts.
    network.pingAvailable = false;
    network.pingPort = 3002;
    StartSelector();
    // The search begins at 3000 and goes up by one until a port opens, which the fake allows at
    // 3002.
    EXPECT_EQ(network.triedPorts, (std::vector<uint16_t>{3000, 3001, 3002}));
    EXPECT_EQ(selector.GetPingSock(), PingNetwork::kPingSock);

    auto ranked = RankAsync({Addr("10.0.0.5", 9000, SERVER_ADDR_UDP)}, true);
    WaitForProbes(1);
    // The ICMP probe is registered first; the session pings follow right after it.
    const std::vector<FakeNetwork::Sent> sent = WaitForSent(3);
    ASSERT_EQ(sent.size(), 3u);
    for (const auto& ping : sent)
    {
        EXPECT_EQ(ping.sock, PingNetwork::kPingSock);
        EXPECT_EQ(ping.ip, IP("10.0.0.5"));
        EXPECT_EQ(ping.port, 9000);
        ASSERT_EQ(ping.bytes.size(), 13u);
        EXPECT_EQ(ping.bytes[4], 0x73);
        // The probed address, last octet first.
        EXPECT_EQ(ping.bytes[5], 5);
        EXPECT_EQ(ping.bytes[8], 10);
    }
    // The peer echoes both fields in a ping reply; a datagram of another length is dropped.
    std::vector<uint8_t> reply = sent[0].bytes;
    // Turns the captured ping into its reply: the high nibble goes from 7 to 8, while the low
    // nibble and the echoed fields stay as sent.
    reply[4] = 0x83;
    WNET_EVENT wrong{};
    std::vector<uint8_t> shortReply(reply.begin(), reply.end() - 1);
    wrong.nEventType = WNET_EVENT_UDP_RECV_DATA;
    wrong.pData = shortReply.data();
    wrong.nDataLen = 12;
    WNET_EVENT event{};
    event.nEventType = WNET_EVENT_UDP_RECV_DATA;
    event.pData = reply.data();
    event.nDataLen = 13;
    event.dwRemoteIP = IP("10.0.0.5");
    event.wRemotePort = 9000;
    LogCapture log;
    std::this_thread::sleep_for(20ms);
    network.QueueUdpEvent(&wrong);
    network.QueueUdpEvent(&event);
    ASSERT_EQ(ranked.wait_for(1s), std::future_status::ready);
    EXPECT_EQ(ranked.get().size(), 1u);
    EXPECT_EQ(log.Count("Session Ping IP 10.0.0.5,Rep IP 10.0.0.5,Value = "), 1u);
    EXPECT_EQ(network.freedTcp.size() + network.freedUdp.size(), 2u) << "every event goes back";

    selector.Stop();
    // The whole list is compared, so the socket has to be closed exactly once.
    EXPECT_EQ(network.closedUdp, (std::vector<uint32_t>{PingNetwork::kPingSock}));
}

// Anyone can send to the ping socket. A reply counts only for the address it comes from and
// only when it echoes a ping sent there; its time is measured from that ping's sending, and a
// ping counts once. Everything else is dropped and leaves the ranking waiting.
TEST_F(SelectorFixture, PingRepliesCountOnlyFromTheAddressPingedAndForAPingSent)
{
    network.pingAvailable = false;
    network.pingPort = 3000;
    StartSelector();
    auto ranked = RankAsync({Addr("10.0.0.5", 9000, SERVER_ADDR_UDP)}, true);
    WaitForProbes(1);
    const std::vector<FakeNetwork::Sent> sent = WaitForSent(3);
    ASSERT_EQ(sent.size(), 3u);
    // Replies are matched to pings by this number, so the test reads it from the datagram instead
    // of assuming a value.
    const uint32_t firstNumber = sessionwire::GetU32(sent[0].bytes.data() + 9);
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_NE(sessionwire::GetU32(sent[i].bytes.data() + 9), firstNumber) << "each ping has a number of its own";

    struct Reply
    {
        const char* what;
        const char* from;
        uint16_t fromPort;
        std::vector<uint8_t> naming; // the echoed address field: octets last first
        uint32_t number;             // the echoed number
    };
    const std::vector<uint8_t> pinged = {5, 0, 0, 10};
    // Each entry departs from a good reply in one respect only: sender address, sender port,
    // number or named address. A check that is lost therefore shows up through its own entry.
    const std::vector<Reply> forged = {
        {"from elsewhere, naming the pinged address", "10.0.0.66", 9000, pinged, firstNumber},
        {"from the pinged address, another port", "10.0.0.5", 9001, pinged, firstNumber},
        {"a number never sent", "10.0.0.5", 9000, pinged, firstNumber + 3},
        {"a number claiming a fast answer", "10.0.0.5", 9000, pinged, WBASELIB::GetMilliseconds()},
        {"naming another address", "10.0.0.5", 9000, {66, 0, 0, 10}, firstNumber},
    };
    // Datagrams stay with the test until the selector has given each back.
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<WNET_EVENT> events;
    // The network is handed pointers to the events, so the vector must not grow and move them. The
    // two extra places are for the real answer and its repetition, which are queued later.
    payloads.reserve(forged.size() + 2);
    events.reserve(forged.size() + 2);
    const auto queue = [&](const Reply& r) {
        std::vector<uint8_t> bytes = sent[0].bytes;
        bytes[4] = 0x83;
        std::copy(r.naming.begin(), r.naming.end(), bytes.begin() + 5);
        sessionwire::PutU32(bytes.data() + 9, r.number);
        payloads.push_back(std::move(bytes));
        WNET_EVENT event{};
        event.nEventType = WNET_EVENT_UDP_RECV_DATA;
        event.pData = payloads.back().data();
        event.nDataLen = SESSION_PING_SIZE;
        event.dwRemoteIP = IP(r.from);
        event.wRemotePort = r.fromPort;
        events.push_back(event);
        network.QueueUdpEvent(&events.back());
    };
    // Replies leave a log line whether they are credited or not, so the number of lines tells when
    // the selector has dealt with them. Without this wait, the check for zero credited replies
    // could pass before a single one was read.
    const auto handled = [](LogCapture& log, size_t n) {
        for (int i = 0; i < 2500 && log.Count("Session Ping ") < n; ++i)
            std::this_thread::sleep_for(2ms);
        return log.Count("Session Ping ") >= n;
    };
    const std::string credited = "Session Ping IP 10.0.0.5,Rep IP 10.0.0.5,Value = ";

    LogCapture log;
    for (const Reply& r : forged)
        queue(r);
    ASSERT_TRUE(handled(log, forged.size()));
    EXPECT_EQ(log.Count("Session Ping IP 10.0.0.5,Rep IP"), 0u) << "no forged reply is credited";
    // No waiting is needed here, since the selector has already handled all five replies.
    EXPECT_EQ(ranked.wait_for(0s), std::future_status::timeout) << "the ranking still waits for its answer";

    // The answer to the last ping, taken 250 ms after the pings left: that is its time.
    Advance(250);
    queue({"the answer", "10.0.0.5", 9000, pinged, sessionwire::GetU32(sent[2].bytes.data() + 9)});
    ASSERT_EQ(ranked.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(ranked.get().size(), 1u);
    ASSERT_EQ(log.Count(credited), 1u);
    for (const auto& [level, line] : log.Lines())
    {
        if (line.find(credited) != std::string::npos)
        {
            // The number follows directly after the matched text, and stoi stops at the first
            // character that is not a digit. The check is for at least 250 because the real time
            // that passed comes on top of the clock step.
            EXPECT_GE(std::stoi(line.substr(line.find(credited) + credited.size())), 250) << line;
        }
    }

    // A second answer to the same probe counts for nothing.
    queue({"a repeated answer", "10.0.0.5", 9000, pinged, firstNumber});
    // Five bad replies, the answer and its repetition make seven lines. The repetition carries the
    // number of the first ping, which did go out, yet the probe was already settled by the third,
    // so the credited count stays at 1.
    ASSERT_TRUE(handled(log, forged.size() + 2));
    EXPECT_EQ(log.Count(credited), 1u);
}

TEST_F(SelectorFixture, NoProberAndNoPingSocketStillCompletes)
{
    network.pingAvailable = false;
    // pingPort is left at its default, with which no ping socket opens. Nothing can answer the
    // probe, so only the time-out can end the ranking.
    StartSelector();
    EXPECT_EQ(selector.GetPingSock(), 0u);
    auto ranked = RankAsync({Addr("10.0.0.1", 80, SERVER_ADDR_TCP)}, false);
    WaitForProbes(1);
    Advance(CServerSelector::kPingTimeoutMs);
    ASSERT_EQ(ranked.wait_for(2s), std::future_status::ready);
    // A silent address is left out when another one has won, but here there is no other: the
    // timed-out address is offered rather than an empty list, even without waitAll.
    EXPECT_EQ(ranked.get().size(), 1u);
}

TEST_F(SelectorFixture, StopWakesAWaitingRanking)
{
    StartSelector();
    // The probe is never answered and the clock is not moved, so it is Stop that has to release
    // the waiting caller, which then gets an empty list.
    auto ranked = RankAsync({Addr("10.0.0.1", 80, SERVER_ADDR_TCP)}, true);
    WaitForProbes(1);
    const auto start = std::chrono::steady_clock::now();
    selector.Stop();
    ASSERT_EQ(ranked.wait_for(2s), std::future_status::ready);
    EXPECT_TRUE(ranked.get().empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(SelectorFixture, ParseUsesTheProxySettingAndTheCache)
{
    int lookups = 0;
    // This selector gets its own lookup function, which counts its calls and gives one fixed
    // address for any name, so the test needs no DNS.
    CServerSelector named([&](const char*) {
        ++lookups;
        return IP("192.0.2.44");
    });
    ASSERT_TRUE(named.Init(&network, &writer, &pool));
    ServerAddrList list;
    // Parsing works after Init alone, without the selector's thread. The two entries for a.example
    // differ in port, so both stay in the list although the name is looked up once.
    ASSERT_TRUE(named.ParseAddrLink("TCP:a.example:1;TCP:b.example:2;TCP:a.example:3;", list, 1));
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(lookups, 2) << "the second a.example comes from the cache";
}

} // namespace
