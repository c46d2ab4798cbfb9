// The listen manager on loopback: held-back connections, accept time-outs on the clock seam,
// early closes and the removal of a listening socket.
#include "TcpTestFixture.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace transporttest;

namespace {

// Runs a listen manager and a TCP manager together over loopback. A client is accepted and held
// back; its first bytes cause a notification to the sink and a message that PopListen takes from
// the listen, and from then on the connection belongs to the owner who took it. Tests therefore
// wait for the sink before they pop. Advance moves the managers' clock, so accept time-outs of
// many seconds pass at once, while WaitUntil and PeerClosed wait in real time for the threads to
// act on it.
uint16_t LocalPort(int fd)
{
    sockaddr_in addr = {};
    socklen_t length = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    return ntohs(addr.sin_port);
}

} // namespace

class ListenTest : public TcpTest
{
protected:
    void SetUp() override
    {
        TcpTest::SetUp();
        StartListenManager();
    }

    uint32_t Listen(uint16_t* port) { return ListenOnFreePort(&m_target, port); }

    // A client that has connected and been handed to the TCP manager, held back.
    Fd Connect(uint16_t port, uint32_t heldBack)
    {
        Fd client = ConnectTo(port);
        // heldBack is the total of active connections expected afterwards, earlier ones included,
        // not the number added: a second client passes 2.
        EXPECT_TRUE(WaitUntil([&] { return m_tcp->GetActiveCount() == heldBack; }));
        return client;
    }

    std::vector<Event> PopListen(uint32_t listenId)
    {
        std::vector<Event> events;
        Drain([&] { return m_listen->PopupMsg(listenId, 0); }, &events);
        return events;
    }

    // The offset is absolute, not added to the last one: Advance(14000) and then Advance(15500)
    // put the clock 15.5 seconds ahead, not 29.5.
    void Advance(int64_t ms) { WBASELIB::SetClockOffsetForTesting(ms); }
};

TEST_F(ListenTest, AddListenRefusesBadArgumentsAndAStoppedManager)
{
    EXPECT_EQ(m_listen->AddListen(Loopback(), 0, &m_target), 0u);
    EXPECT_EQ(m_listen->AddListen(Loopback(), UnusedPort(), nullptr), 0u);

    // This manager was never started, so AddListen fails although its arguments are good. Starting
    // it with a null argument is refused as well.
    WNET_NETWORK::CListenManager idle;
    EXPECT_EQ(idle.AddListen(Loopback(), UnusedPort(), &m_target), 0u);
    EXPECT_EQ(idle.PopupMsg(1, 0), nullptr);
    EXPECT_EQ(idle.RemoveListen(1), WNET_ERR_FAILED);
    EXPECT_EQ(idle.Start(nullptr), WNET_ERR_INVALID_ARG);

    // A port in use fails at bind.
    uint16_t port = 0;
    Fd taken = Listener(&port);
    EXPECT_EQ(m_listen->AddListen(Loopback(), port, &m_target), 0u);

    m_listen->Stop();
    EXPECT_EQ(m_listen->AddListen(Loopback(), UnusedPort(), &m_target), 0u);
}

TEST_F(ListenTest, SixtyThreeSlotsAndNoMore)
{
    std::vector<uint32_t> ids;
    for (int i = 0; i < 63; ++i)
    {
        uint16_t port = 0;
        const uint32_t id = Listen(&port);
        ASSERT_NE(id, 0u);
        ids.push_back(id);
    }
    // Ids are slot numbers counted from 1, so 63 listens get 1 to 63 and 0 remains free to mean
    // failure.
    EXPECT_EQ(ids.front(), 1u);
    EXPECT_EQ(ids.back(), 63u);
    uint16_t port = 0;
    EXPECT_EQ(Listen(&port), 0u);
    // The lowest free slot is taken again.
    ASSERT_EQ(m_listen->RemoveListen(7), WNET_OK);
    EXPECT_EQ(Listen(&port), 7u);
}

TEST_F(ListenTest, ConnectionIsAnnouncedOnlyWithItsFirstData)
{
    uint16_t port = 0;
    const uint32_t listenId = Listen(&port);
    ASSERT_NE(listenId, 0u);
    Fd client = Connect(port, 1);
    // Absence can only be shown by giving it time: a connection announced on accept alone would
    // turn up during this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(m_sink.Notes().empty());
    EXPECT_TRUE(PopListen(listenId).empty());

    ASSERT_TRUE(SendAll(client.Get(), "first"));
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count(WNET_EVENT_TCP_ACCEPTED, listenId) == 1; }));
    const std::vector<Event> accepted = PopListen(listenId);
    ASSERT_EQ(accepted.size(), 1u);
    const Event& event = accepted[0];
    EXPECT_EQ(event.code, WNET_EVENT_TCP_ACCEPTED);
    const uint32_t sockId = event.id;
    // Listen ids end at 63, so the id of an accepted socket cannot be mistaken for one of them.
    EXPECT_GE(sockId, 256u);
    EXPECT_EQ(event.remoteIP, Loopback());
    EXPECT_EQ(event.remotePort, LocalPort(client.Get()));
    EXPECT_EQ(event.localIP, Loopback());
    EXPECT_EQ(event.localPort, port);

    // The held-back data is there, and the connection is now the owner's.
    ASSERT_TRUE(WaitData(sockId, 5));
    EXPECT_EQ(Joined(Pump(sockId), WNET_EVENT_TCP_RECV_DATA), "first");
    ASSERT_TRUE(SendAll(client.Get(), "second"));
    // The count covers everything received so far, including what was already pumped: 5 bytes of
    // "first" and 6 of "second" make 11.
    ASSERT_TRUE(WaitData(sockId, 11));
    EXPECT_EQ(m_tcp->Send(sockId, "reply", 5), WNET_OK);
    EXPECT_EQ(RecvBytes(client.Get(), 5), "reply");

    client.Reset();
    ASSERT_TRUE(WaitCode(sockId, WNET_EVENT_TCP_CLOSED));
    EXPECT_EQ(m_sink.Count(WNET_EVENT_TCP_CLOSED, sockId), 1u);
    EXPECT_EQ(m_tcp->CloseSock(sockId), WNET_OK);
}

// The default limit is 15000 ms. At 14000 the connection must still stand and at 15500 it must be
// closed. The owner hears nothing of it, since it was never told that the connection existed.
TEST_F(ListenTest, SilentConnectionIsClosedAtTheAcceptTimeOutWithoutAnnouncement)
{
    uint16_t port = 0;
    const uint32_t listenId = Listen(&port);
    ASSERT_NE(listenId, 0u);
    Fd client = Connect(port, 1);

    Advance(14000);
    EXPECT_FALSE(PeerClosed(client.Get(), 200));
    EXPECT_EQ(m_tcp->GetActiveCount(), 1u);

    Advance(15500);
    EXPECT_TRUE(PeerClosed(client.Get(), 2000));
    EXPECT_TRUE(WaitUntil([&] { return m_tcp->GetActiveCount() == 0; }));
    EXPECT_TRUE(m_sink.Notes().empty());
    EXPECT_TRUE(PopListen(listenId).empty());
}

// With a connection held back, nothing is due before the time-out scan: the thread sleeps until
// the scan, not in short polls, and on the clock seam the scan still comes at its interval.
TEST_F(ListenTest, ThreadSleepsUntilTheScanWhichKeepsItsInterval)
{
    uint16_t port = 0;
    ASSERT_NE(Listen(&port), 0u);
    Fd client = Connect(port, 1);
    const WBASELIB::WPollWaiter& waiter = m_listen->Waiter();
    // A wait of more than a second rules out short polls and still leaves room for the time gone
    // since the last scan.
    const auto asleep = [&] { return waiter.IsWaiting() && waiter.GetWaitMs() > 1000; };
    ASSERT_TRUE(WaitUntil(asleep)) << "the wait lasts until the scan";
    EXPECT_LE(waiter.GetWaitMs(), 15000);

    // Short of the interval: woken by the seam, the thread finds nothing due and sleeps on,
    // now only until the scan's time.
    const uint64_t passes = waiter.GetPassCount();
    // The pass count had to be read before the clock moves. Read afterwards, it could already
    // include the pass that this call causes, and the wait below might see no higher number.
    Advance(14000);
    ASSERT_TRUE(WaitUntil([&] { return waiter.GetPassCount() > passes && waiter.IsWaiting(); }));
    // 15000 less the 14000 already gone leaves at most 1000 ms.
    EXPECT_LE(waiter.GetWaitMs(), 1000);
    EXPECT_FALSE(PeerClosed(client.Get(), 0));
    EXPECT_EQ(m_tcp->GetActiveCount(), 1u);

    Advance(15000);
    EXPECT_TRUE(PeerClosed(client.Get(), 2000));
    EXPECT_TRUE(WaitUntil([&] { return m_tcp->GetActiveCount() == 0; }));
}

TEST_F(ListenTest, ShorterAcceptTimeOutAppliesToLaterConnectionsOnly)
{
    uint16_t port = 0;
    const uint32_t listenId = Listen(&port);
    ASSERT_NE(listenId, 0u);
    Fd early = Connect(port, 1);

    int value = 5000, length = 4;
    ASSERT_EQ(m_listen->SetSockOpt(listenId, WNET_SOCKOPT_ACCEPT_TIMEOUT, &value, &length), WNET_OK);
    // The scan has to come at least as often as the shortest limit asks, so a lower time-out pulls
    // the interval down with it.
    EXPECT_EQ(m_listen->GetScanInterval(), 5000u);
    int read = 0;
    ASSERT_EQ(m_listen->GetSockOpt(listenId, WNET_SOCKOPT_ACCEPT_TIMEOUT, &read, &length), WNET_OK);
    EXPECT_EQ(read, 5000);
    Fd late = Connect(port, 2);

    // A connection keeps the limit that held when it was accepted. At 6000 the later one is past
    // its 5000, while the early one still has its 15000 and is closed only at 16000.
    Advance(6000);
    EXPECT_TRUE(PeerClosed(late.Get(), 2000));
    EXPECT_FALSE(PeerClosed(early.Get(), 100));
    Advance(16000);
    EXPECT_TRUE(PeerClosed(early.Get(), 2000));
    EXPECT_TRUE(m_sink.Notes().empty());

    // The scan interval never goes back up.
    value = 15000;
    ASSERT_EQ(m_listen->SetSockOpt(listenId, WNET_SOCKOPT_ACCEPT_TIMEOUT, &value, &length), WNET_OK);
    EXPECT_EQ(m_listen->GetScanInterval(), 5000u);
}

// One argument is wrong in each refused call: a length other than 4, an option that listens do not
// offer, ids just outside 1 to 63, an id without a listen, a null value. The last read succeeds
// and shows the limit still at its default.
TEST_F(ListenTest, AcceptTimeOutOptionChecksItsArguments)
{
    uint16_t port = 0;
    const uint32_t listenId = Listen(&port);
    ASSERT_NE(listenId, 0u);
    int value = 0, length = 8;
    EXPECT_EQ(m_listen->GetSockOpt(listenId, WNET_SOCKOPT_ACCEPT_TIMEOUT, &value, &length), 1u);
    length = 4;
    EXPECT_EQ(m_listen->GetSockOpt(listenId, WNET_SOCKOPT_SENDQUEUE_LIMIT, &value, &length), 1u);
    EXPECT_EQ(m_listen->GetSockOpt(0, WNET_SOCKOPT_ACCEPT_TIMEOUT, &value, &length), 1u);
    EXPECT_EQ(m_listen->GetSockOpt(64, WNET_SOCKOPT_ACCEPT_TIMEOUT, &value, &length), 1u);
    EXPECT_EQ(m_listen->GetSockOpt(listenId + 1, WNET_SOCKOPT_ACCEPT_TIMEOUT, &value, &length), 1u);
    EXPECT_EQ(m_listen->SetSockOpt(listenId, WNET_SOCKOPT_ACCEPT_TIMEOUT, nullptr, &length), 1u);
    EXPECT_EQ(m_listen->GetSockOpt(listenId, WNET_SOCKOPT_ACCEPT_TIMEOUT, &value, &length), 0u);
    EXPECT_EQ(value, 15000);
}

// A peer that opens connections until the process has no descriptor left must not take the
// listen away: accepting rests a moment and goes on once descriptors are free again.
TEST_F(ListenTest, OutOfDescriptorsPausesAcceptingAndKeepsTheListen)
{
    uint16_t port = 0;
    const uint32_t listenId = Listen(&port);
    ASSERT_NE(listenId, 0u);
    // No log capture: a line logged while no descriptor is left trips the sanitizers' own
    // checks, which need descriptors.
    Fd client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(client.Get() >= 0);
    // The client's socket exists before the limit falls, because connecting it later takes no
    // further descriptor in the client.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::atoi(entry.path().filename().c_str()));
    rlimit tight = saved;
    // The limit is one above the highest number allowed: with 20 as the highest in use, 24 permits
    // numbers up to 23. The loop below fills this room and any gaps, since dup takes the lowest
    // free number.
    tight.rlim_cur = static_cast<rlim_t>(highest) + 4;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> filler;
    for (int fd; (fd = dup(0)) >= 0;)
        filler.push_back(fd);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = Loopback();
    addr.sin_port = htons(port);
    // The handshake completes in the backlog; the accept finds no descriptor.
    ASSERT_EQ(connect(client.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    // Kept in a variable and checked only once the fillers are closed and the limit is restored. A
    // fatal failure at this point would leave the rest of the process short of descriptors.
    const bool paused = WaitUntil([&] { return m_listen->IsAcceptPaused(listenId); });
    for (int fd : filler)
        close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(paused);
    EXPECT_TRUE(WaitUntil([&] { return m_tcp->GetActiveCount() == 1; })) << "the waiting connection is taken";
    Fd second = Connect(port, 2);
    EXPECT_TRUE(second.Get() >= 0);
    for (const Event& event : PopListen(listenId))
        EXPECT_NE(event.code, static_cast<uint32_t>(WNET_EVENT_LISTEN_CLOSED)) << "the listen was given up";
}

TEST_F(ListenTest, ConnectionClosedBeforeSendingIsNeverAnnounced)
{
    uint16_t port = 0;
    const uint32_t listenId = Listen(&port);
    ASSERT_NE(listenId, 0u);
    Fd client = Connect(port, 1);
    client.Reset();
    EXPECT_TRUE(WaitUntil([&] { return m_tcp->GetActiveCount() == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(m_sink.Notes().empty());
    EXPECT_TRUE(PopListen(listenId).empty());
}

TEST_F(ListenTest, RemoveListenClosesPendingAndUntakenConnectionsOnly)
{
    uint16_t port = 0;
    const uint32_t listenId = Listen(&port);
    ASSERT_NE(listenId, 0u);

    Fd taken = Connect(port, 1);
    ASSERT_TRUE(SendAll(taken.Get(), "a"));
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count(WNET_EVENT_TCP_ACCEPTED) == 1; }));
    const std::vector<Event> first = PopListen(listenId);
    ASSERT_EQ(first.size(), 1u);
    // Popping the message made this connection the owner's, so removing the listen must spare it.
    // The next one is announced but its message stays in the queue, and the third never sends;
    // both still belong to the listen.
    const uint32_t takenId = first[0].id;

    Fd untaken = Connect(port, 2);
    ASSERT_TRUE(SendAll(untaken.Get(), "b"));
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count(WNET_EVENT_TCP_ACCEPTED) == 2; }));
    Fd pending = Connect(port, 3);

    EXPECT_EQ(m_listen->RemoveListen(listenId), WNET_OK);
    EXPECT_TRUE(PeerClosed(untaken.Get(), 2000));
    EXPECT_TRUE(PeerClosed(pending.Get(), 2000));
    EXPECT_FALSE(PeerClosed(taken.Get(), 100));
    EXPECT_EQ(m_tcp->GetActiveCount(), 1u);
    EXPECT_EQ(m_tcp->Send(takenId, "still", 5), WNET_OK);
    EXPECT_EQ(RecvBytes(taken.Get(), 5), "still");

    // The slot is empty now, so calls with the old id fail until a new listen takes it.
    EXPECT_EQ(m_listen->RemoveListen(listenId), WNET_ERR_FAILED);
    EXPECT_EQ(m_listen->PopupMsg(listenId, 0), nullptr);
    EXPECT_EQ(m_listen->SetSockNotify(listenId, &m_target), WNET_ERR_FAILED);
    // The port is free again.
    EXPECT_FALSE(ConnectTo(port));
}

TEST_F(ListenTest, StopClosesEverythingStillHeldBack)
{
    uint16_t port = 0;
    ASSERT_NE(Listen(&port), 0u);
    Fd pending = Connect(port, 1);
    m_listen->Stop();
    EXPECT_TRUE(PeerClosed(pending.Get(), 2000));
    // There is no waiting here: the TCP manager must have let go of the connection by the time
    // Stop returns.
    EXPECT_EQ(m_tcp->GetActiveCount(), 0u);
    EXPECT_FALSE(ConnectTo(port));
}

TEST_F(ListenTest, SetSockNotifyRedirectsLaterAnnouncements)
{
    uint16_t port = 0;
    const uint32_t listenId = Listen(&port);
    ASSERT_NE(listenId, 0u);
    NotifySink& other = m_other;
    const WBASE_NOTIFY target = other.Target();
    ASSERT_EQ(m_listen->SetSockNotify(listenId, &target), WNET_OK);
    // Neither refused call may disturb the target set before, as the announcement further down
    // shows.
    EXPECT_EQ(m_listen->SetSockNotify(listenId, nullptr), WNET_ERR_FAILED);
    EXPECT_EQ(m_listen->SetSockNotify(0, &target), WNET_ERR_FAILED);

    Fd client = Connect(port, 1);
    ASSERT_TRUE(SendAll(client.Get(), "x"));
    ASSERT_TRUE(WaitUntil([&] { return other.Count(WNET_EVENT_TCP_ACCEPTED, listenId) == 1; }));
    EXPECT_EQ(m_sink.Count(WNET_EVENT_TCP_ACCEPTED), 0u);
}

TEST_F(ListenTest, RemoveListenReturnsOnlyOnceAnAnnouncementOnItsWayHasEnded)
{
    // An owner still being told of a connection when its listen is removed: once RemoveListen
    // returns, the owner may go, so nothing may be on its way to it any more.
    struct SlowOwner
    {
        std::mutex mutex;
        std::condition_variable changed;
        // Set by the callback once the announcement has reached the owner; the listen is removed
        // only after that.
        bool entered = false;
        // Set by the test; the callback does not return before.
        bool release = false;

        static bool Proc(uint32_t, void*, uint64_t, uint32_t, void* user)
        {
            auto* self = static_cast<SlowOwner*>(user);
            std::unique_lock<std::mutex> lock(self->mutex);
            self->entered = true;
            self->changed.notify_all();
            // The wait gives up the mutex while it blocks, so the test can lock it to set release,
            // yet the announcing thread stays inside the callback.
            self->changed.wait(lock, [self] { return self->release; });
            return true;
        }
    } owner;
    WBASE_NOTIFY target = {};
    target.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    target.pfnNotify = &SlowOwner::Proc;
    target.pUserData = &owner;
    uint16_t port = 0;
    const uint32_t listenId = ListenOnFreePort(&target, &port);
    ASSERT_NE(listenId, 0u);
    Fd client = Connect(port, 1);
    ASSERT_TRUE(SendAll(client.Get(), "x"));
    {
        std::unique_lock<std::mutex> lock(owner.mutex);
        ASSERT_TRUE(owner.changed.wait_for(lock, std::chrono::seconds(10), [&] { return owner.entered; }));
    }

    std::atomic<bool> removed{false};
    // Removal needs its own thread because it must block until the callback ends. Called directly,
    // it would never return, as release is set only further down.
    std::thread remover([&] {
        EXPECT_EQ(m_listen->RemoveListen(listenId), WNET_OK);
        removed = true;
    });
    // Only a broken wait can return within this time; a sound one never fails here.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(removed.load());
    {
        std::lock_guard<std::mutex> lock(owner.mutex);
        owner.release = true;
    }
    owner.changed.notify_all();
    remover.join();
    EXPECT_TRUE(removed.load());
}
