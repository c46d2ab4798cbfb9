// Notifications leave the network library with none of its locks held: while an owner's
// callback runs, another thread can use the same manager. Each case makes one notification
// whose callback asks another thread to call the manager and waits for it; under a held lock
// that call would wait for the callback, and the probe reports it blocked.
#include "TcpTestFixture.h"
#include "UdpTestFixture.h"

#include "wnetwork/ping.h"

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace transporttest;

namespace {

// A mode-5 target whose every notification runs `probe` on a thread of its own and waits
// up to two seconds for it. Probes that did not finish in time are joined by the destructor,
// once the callback has returned and whatever it waited for is free.
class ProbingSink
{
public:
    explicit ProbingSink(std::function<void()> probe) : m_probe(std::move(probe)) {}
    ~ProbingSink()
    {
        for (std::thread& t : m_threads)
            t.join();
    }

    WBASE_NOTIFY Target()
    {
        WBASE_NOTIFY notify = {};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pfnNotify = &ProbingSink::Proc;
        notify.pUserData = this;
        return notify;
    }
    // Later notifications (sockets closing as the test ends) no longer probe; returns once
    // the probes under way are done.
    void Retire()
    {
        m_retired.store(true);
        while (m_inFlight.load() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // What the callback answers: false reports the notification as not delivered.
    void SetAccept(bool accept) { m_accept.store(accept); }
    int Finished() const { return m_finished.load(); }
    int Blocked() const { return m_blocked.load(); }

private:
    static bool Proc(uint32_t, void*, uint64_t, uint32_t, void* user)
    {
        auto* self = static_cast<ProbingSink*>(user);
        self->m_inFlight.fetch_add(1);
        if (!self->m_retired.load())
            self->Probe();
        self->m_inFlight.fetch_sub(1);
        return self->m_accept.load();
    }

    // A probe left blocked is joined later, but counted in flight until it ends, so Retire
    // also waits for it.
    void Probe()
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_inFlight.fetch_add(1);
        std::thread probe([this, done] {
            m_probe();
            done->store(true);
            m_inFlight.fetch_sub(1);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done->load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        (done->load() ? m_finished : m_blocked).fetch_add(1);
        std::lock_guard<std::mutex> guard(m_mutex);
        m_threads.push_back(std::move(probe));
    }

    std::function<void()> m_probe;
    std::atomic<bool> m_retired{false};
    std::atomic<bool> m_accept{true};
    std::atomic<int> m_inFlight{0};
    std::atomic<int> m_finished{0};
    std::atomic<int> m_blocked{0};
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

// The sink outlives the managers: sockets still notify it while they close at the end.
class CallOutLockTest : public TcpTest
{
protected:
    ProbingSink& Sink(std::function<void()> probe)
    {
        m_probing = std::make_unique<ProbingSink>(std::move(probe));
        return *m_probing;
    }
    void TearDown() override
    {
        if (m_probing)
            m_probing->Retire();
        TcpTest::TearDown();
        m_probing.reset();
    }

    std::unique_ptr<ProbingSink> m_probing;
};

// The idle sweep's close notification.
TEST_F(CallOutLockTest, SweepCloseIsAnnouncedOutsideTheTableLock)
{
    ProbingSink& sink = Sink([this] { m_tcp->GetActiveCount(); });
    const WBASE_NOTIFY target = sink.Target();
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(m_tcp->SetSockNotify(id, &target), WNET_OK);
    WBASELIB::SetClockOffsetForTesting(1000000);
    m_tcp->OnTimer(m_tcp->GetTimerId());
    WBASELIB::SetClockOffsetForTesting(0);
    EXPECT_GE(sink.Finished(), 1);
    EXPECT_EQ(sink.Blocked(), 0);
}

// The UDP manager's timer raises an undelivered close again.
TEST_F(CallOutLockTest, UdpCloseRaisedAgainOutsideTheTableLock)
{
    auto udp = std::make_unique<WNET_NETWORK::CEventUdpManager>();
    ASSERT_EQ(udp->Start(WNET_NETWORK::CGlobalConfig::GetMemoryAllocator(), WNET_NETWORK::CGlobalConfig::GetTimerManager(),
                         16),
              WNET_OK);
    WNET_NETWORK::CEventUdpManager* manager = udp.get();
    auto probed = std::make_shared<std::atomic<uint32_t>>(0);
    ProbingSink& sink = Sink([manager, probed] {
        int value = 0;
        int length = sizeof(value);
        manager->GetSockOpt(probed->load(), WNET_SOCKOPT_RCVBUF, &value, &length);
    });
    const WBASE_NOTIFY target = sink.Target();
    uint32_t id = 0;
    for (int attempt = 0; attempt < 20 && id == 0; ++attempt)
        id = udp->CreateUdpSock(Loopback(), UnusedUdpPort(), false, &target, nullptr);
    ASSERT_NE(id, 0u);
    probed->store(id);
    WNET_NETWORK::CEventUdpSock* sock = udp->GetSock(id);
    ASSERT_NE(sock, nullptr);
    // The worker's reaction to a failed receive, told to an owner that refuses it.
    sink.SetAccept(false);
    sock->OnClose();
    sink.SetAccept(true);
    const int before = sink.Finished() + sink.Blocked();
    udp->OnTimer(udp->GetTimerId());
    EXPECT_EQ(sink.Finished() + sink.Blocked(), before + 1);
    EXPECT_EQ(sink.Blocked(), 0);
    sink.Retire();
    udp->CloseSock(id);
    udp.reset();
}

// A new target hears of the event already waiting.
TEST_F(CallOutLockTest, NewTargetHearsOfWaitingEventsOutsideTheTableLock)
{
    ProbingSink& sink = Sink([this] { m_tcp->GetActiveCount(); });
    const WBASE_NOTIFY target = sink.Target();
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(SendAll(peer.Get(), "waiting"));
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count(WNET_EVENT_TCP_RECV_DATA, id) > 0; }));
    ASSERT_EQ(m_tcp->SetSockNotify(id, &target), WNET_OK);
    EXPECT_EQ(sink.Finished(), 1);
    EXPECT_EQ(sink.Blocked(), 0);
}

// The listen manager announces a connection with its first data, then hands it over.
TEST_F(CallOutLockTest, AcceptedConnectionIsAnnouncedOutsideTheListenLock)
{
    StartListenManager();
    auto probed = std::make_shared<std::atomic<uint32_t>>(0);
    ProbingSink& sink = Sink([this, probed] { m_listen->IsAcceptPaused(probed->load()); });
    const WBASE_NOTIFY target = sink.Target();
    uint16_t port = 0;
    const uint32_t listenId = ListenOnFreePort(&target, &port);
    ASSERT_NE(listenId, 0u);
    probed->store(listenId);
    Fd client = ConnectTo(port);
    ASSERT_TRUE(SendAll(client.Get(), "first"));
    ASSERT_TRUE(WaitUntil([&] { return sink.Finished() + sink.Blocked() >= 1; }));
    EXPECT_EQ(sink.Blocked(), 0);
}

// A fresh result is told to a new client at once; a reply wakes every waiting one.
TEST_F(CallOutLockTest, PingResultsAreToldOutsideTheTableLock)
{
    WNET_NETWORK::CPing ping;
    if (!ping.Start())
        GTEST_SKIP() << "raw ICMP sockets are not allowed here (needs CAP_NET_RAW)";
    const uint32_t target = inet_addr("192.0.2.201");
    ProbingSink& sink = Sink([&] { ping.GetWaiterCount(target); });
    const WBASE_NOTIFY notify = sink.Target();
    ASSERT_EQ(ping.AddPing(target, &notify), WNET_OK);
    std::string reply(20 + 44, '\0');
    reply[0] = 0x45;
    const auto identifier = static_cast<uint16_t>(getpid() & 0xFFFF);
    const uint32_t sent = WBASELIB::GetTickCount() - 3;
    std::memcpy(&reply[24], &identifier, 2);
    std::memcpy(&reply[28], &sent, 4);
    ping.HandleReply(reinterpret_cast<const uint8_t*>(reply.data()), reply.size(), target);
    EXPECT_EQ(sink.Finished(), 1) << "the reply's waiter";
    ASSERT_EQ(ping.AddPing(target, &notify), WNET_OK);
    EXPECT_EQ(sink.Finished(), 2) << "the fresh result";
    EXPECT_EQ(sink.Blocked(), 0);
    sink.Retire();
    ping.Stop();
}

// A socket worker runs its handlers, and so the owners' notifications, with its socket list
// released: while a data notification's callback runs on the worker, another thread can add
// and remove sockets of the same worker. The close takes the table lock first and the list
// second; a worker that held its list while the callback waited for the table reversed that
// order.
enum class WorkerProbe
{
    CountSockets,
    CloseOtherSocket,
    OpenSocket,
};

class WorkerCallOutTest : public CallOutLockTest, public ::testing::WithParamInterface<WorkerProbe>
{
};

TEST_P(WorkerCallOutTest, DataNotificationLeavesTheWorkersListFree)
{
    Fd otherPeer;
    const uint32_t other = ConnectPair(&otherPeer);
    ASSERT_NE(other, 0u);
    uint16_t port = 0;
    Fd listener = Listener(&port);
    std::vector<uint32_t> opened;
    std::mutex openedMutex;
    const WorkerProbe probe = GetParam();
    ProbingSink& sink = Sink([&, probe] {
        switch (probe)
        {
        case WorkerProbe::CountSockets:
            m_tcp->GetWorkThread(0)->GetSockCount();
            break;
        case WorkerProbe::CloseOtherSocket:
            m_tcp->CloseSock(other);
            break;
        case WorkerProbe::OpenSocket:
        {
            const uint32_t id = m_tcp->CreateTcpSock(Loopback(), port, 0, &m_target, nullptr);
            std::lock_guard<std::mutex> guard(openedMutex);
            opened.push_back(id);
            break;
        }
        }
    });
    const WBASE_NOTIFY target = sink.Target();
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(id / WNET_NETWORK::CSockWorkThread::kSocksPerThread,
              other / WNET_NETWORK::CSockWorkThread::kSocksPerThread)
        << "both sockets on one worker";
    ASSERT_EQ(m_tcp->SetSockNotify(id, &target), WNET_OK);
    ASSERT_TRUE(SendAll(peer.Get(), "data"));
    ASSERT_TRUE(WaitUntil([&] { return sink.Finished() + sink.Blocked() >= 1; }));
    EXPECT_EQ(sink.Blocked(), 0);
    sink.Retire();
    for (uint32_t openedId : opened)
        m_tcp->CloseSock(openedId);
}

INSTANTIATE_TEST_SUITE_P(Probes, WorkerCallOutTest,
                         ::testing::Values(WorkerProbe::CountSockets, WorkerProbe::CloseOtherSocket,
                                           WorkerProbe::OpenSocket),
                         [](const ::testing::TestParamInfo<WorkerProbe>& info) {
                             switch (info.param)
                             {
                             case WorkerProbe::CountSockets:
                                 return "CountSockets";
                             case WorkerProbe::CloseOtherSocket:
                                 return "CloseOtherSocket";
                             case WorkerProbe::OpenSocket:
                                 return "OpenSocket";
                             }
                             return "Unknown";
                         });

// The TCP manager hands an accepted connection over and tells its owner of the data that came
// with it.
TEST_F(CallOutLockTest, HandedOverDataIsAnnouncedOutsideTheTableLock)
{
    StartListenManager();
    ProbingSink& sink = Sink([this] { m_tcp->GetActiveCount(); });
    const WBASE_NOTIFY target = sink.Target();
    uint16_t port = 0;
    const uint32_t listenId = ListenOnFreePort(&target, &port);
    ASSERT_NE(listenId, 0u);
    Fd client = ConnectTo(port);
    ASSERT_TRUE(SendAll(client.Get(), "first"));
    // The acceptance, then the waiting data after the hand-over.
    ASSERT_TRUE(WaitUntil([&] { return sink.Finished() + sink.Blocked() >= 2; }));
    EXPECT_EQ(sink.Blocked(), 0);
}

// A send-complete announcement, made once the refused sender's bytes have gone, leaves the
// socket's send lock free: the owner's callback may have another thread send on it.
TEST_F(CallOutLockTest, SendCompleteIsAnnouncedOutsideTheSendLock)
{
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    ProbingSink& sink = Sink([this, id] { m_tcp->Send(id, "x", 1); });
    const WBASE_NOTIFY target = sink.Target();
    ASSERT_EQ(m_tcp->SetSockNotify(id, &target), WNET_OK);
    SetIntOpt(id, WNET_SOCKOPT_SNDBUF, 16384);
    const std::string chunk(60000, 's');
    uint32_t result = WNET_OK;
    for (int i = 0; i < 1000 && result == WNET_OK; ++i)
        result = m_tcp->Send(id, chunk.data(), static_cast<uint32_t>(chunk.size()));
    ASSERT_EQ(result, WNET_ERR_WOULD_BLOCK);
    // The peer takes everything; the worker finishes the queue and owes the announcement.
    char buffer[65536];
    ASSERT_TRUE(WaitUntil([&] {
        while (recv(peer.Get(), buffer, sizeof(buffer), MSG_DONTWAIT) > 0)
        {
        }
        return sink.Finished() + sink.Blocked() >= 1;
    }, 20000));
    EXPECT_EQ(sink.Blocked(), 0);
}

// The TCP side of the same.
TEST_F(CallOutLockTest, RetargetWaitsForTheOldTargetWithTheTableFree)
{
    Fd otherPeer;
    const uint32_t other = ConnectPair(&otherPeer);
    ASSERT_NE(other, 0u);
    auto probed = std::make_shared<std::atomic<uint32_t>>(0);
    std::atomic<bool> started{false}, retargeted{false}, retargetedTooEarly{false};
    std::thread retargeter;
    const WBASE_NOTIFY quiet = m_other.Target();
    ProbingSink& sink = Sink([&, probed, other] {
        if (started.exchange(true))
            return;
        retargeter = std::thread([&, probed] {
            m_tcp->SetSockNotify(probed->load(), &quiet);
            retargeted.store(true);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_tcp->SetSockUserData(other, nullptr);
        retargetedTooEarly.store(retargeted.load());
    });
    const WBASE_NOTIFY target = sink.Target();
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    probed->store(id);
    ASSERT_EQ(m_tcp->SetSockNotify(id, &target), WNET_OK);
    ASSERT_TRUE(SendAll(peer.Get(), "data"));
    ASSERT_TRUE(WaitUntil([&] { return sink.Finished() + sink.Blocked() >= 1; }));
    EXPECT_EQ(sink.Blocked(), 0);
    sink.Retire();
    ASSERT_TRUE(WaitUntil([&] { return retargeted.load(); }));
    retargeter.join();
    EXPECT_FALSE(retargetedTooEarly.load()) << "the new target was set while the old one was still being told";
}

// A mode-5 target that holds the worker inside one data notification until told to go on.
class HoldingSink
{
public:
    WBASE_NOTIFY Target()
    {
        WBASE_NOTIFY notify = {};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pfnNotify = &HoldingSink::Proc;
        notify.pUserData = this;
        return notify;
    }
    bool WaitEntered() { return WaitUntil([&] { return m_entered.load(); }); }
    void Release() { m_release.store(true); }
    bool Returned() const { return m_returned.load(); }

private:
    static bool Proc(uint32_t, void* p1, uint64_t, uint32_t, void* user)
    {
        auto* self = static_cast<HoldingSink*>(user);
        if (reinterpret_cast<uintptr_t>(p1) != WNET_EVENT_TCP_RECV_DATA || self->m_entered.exchange(true))
            return true;
        WaitUntil([&] { return self->m_release.load(); });
        // Long enough for a close that does not wait to have finished meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        self->m_returned.store(true);
        return true;
    }

    std::atomic<bool> m_entered{false};
    std::atomic<bool> m_release{false};
    std::atomic<bool> m_returned{false};
};

// With the list released during handlers, the close is what keeps the socket object alive: a
// socket closed on another thread while its handler runs is reset and recycled only once the
// handler is over.
TEST_F(CallOutLockTest, CloseWaitsForTheSocketsHandlerUnderWay)
{
    HoldingSink holding;
    const WBASE_NOTIFY target = holding.Target();
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(m_tcp->SetSockNotify(id, &target), WNET_OK);
    ASSERT_TRUE(SendAll(peer.Get(), "data"));
    ASSERT_TRUE(holding.WaitEntered());
    holding.Release();
    EXPECT_EQ(m_tcp->CloseSock(id), WNET_OK);
    EXPECT_TRUE(holding.Returned());
}

// A callback that closes its own socket on the worker does not wait for itself.
TEST_F(CallOutLockTest, CallbackClosesItsOwnSocketOnTheWorker)
{
    struct Closer
    {
        WNET_NETWORK::CEventTcpManager* tcp;
        std::atomic<int> closes{0};
        static bool Proc(uint32_t, void* p1, uint64_t p2, uint32_t, void* user)
        {
            auto* self = static_cast<Closer*>(user);
            if (reinterpret_cast<uintptr_t>(p1) == WNET_EVENT_TCP_RECV_DATA &&
                self->tcp->CloseSock(static_cast<uint32_t>(p2)) == WNET_OK)
                self->closes.fetch_add(1);
            return true;
        }
    } closer{m_tcp.get()};
    WBASE_NOTIFY target = {};
    target.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    target.pfnNotify = &Closer::Proc;
    target.pUserData = &closer;
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        Fd peer;
        const uint32_t id = ConnectPair(&peer);
        ASSERT_NE(id, 0u);
        ASSERT_EQ(m_tcp->SetSockNotify(id, &target), WNET_OK);
        ASSERT_TRUE(SendAll(peer.Get(), "data"));
        ASSERT_TRUE(WaitUntil([&] { return closer.closes.load() == round + 1; }));
        // The peer sees the descriptor closed.
        char byte = 0;
        EXPECT_EQ(recv(peer.Get(), &byte, 1, 0), 0);
    }
}

// The UDP side of the same: a datagram's notification leaves the socket's target free to be
// changed, and a new target hears of a waiting datagram after the table lock is released.
class UdpCallOutTest : public CallOutLockTest
{
protected:
    void SetUp() override
    {
        CallOutLockTest::SetUp();
        m_udp = std::make_unique<WNET_NETWORK::CEventUdpManager>();
        ASSERT_EQ(m_udp->Start(WNET_NETWORK::CGlobalConfig::GetMemoryAllocator(),
                               WNET_NETWORK::CGlobalConfig::GetTimerManager(), 16),
                  WNET_OK);
    }
    void TearDown() override
    {
        if (m_probing)
            m_probing->Retire();
        m_udp.reset();
        CallOutLockTest::TearDown();
    }
    uint32_t Open(const WBASE_NOTIFY& target, uint16_t* port)
    {
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            *port = UnusedUdpPort();
            if (const uint32_t id = m_udp->CreateUdpSock(Loopback(), *port, false, &target, nullptr))
                return id;
        }
        return 0;
    }

    std::unique_ptr<WNET_NETWORK::CEventUdpManager> m_udp;
};

// A new target for a socket whose data is being announced to the old one: the change waits
// for that announcement (the old owner hears nothing once it returns), but with the table lock
// released, so that the old owner's callback may still use the manager meanwhile.
TEST_F(UdpCallOutTest, RetargetWaitsForTheOldTargetWithTheTableFree)
{
    uint16_t otherPort = 0;
    const uint32_t other = Open(m_target, &otherPort);
    ASSERT_NE(other, 0u);
    auto probed = std::make_shared<std::atomic<uint32_t>>(0);
    std::atomic<bool> started{false}, retargeted{false}, retargetedTooEarly{false};
    std::thread retargeter;
    const WBASE_NOTIFY quiet = m_other.Target();
    WNET_NETWORK::CEventUdpManager* manager = m_udp.get();
    ProbingSink& sink = Sink([&, manager, probed, other] {
        if (started.exchange(true))
            return;
        retargeter = std::thread([&, manager, probed] {
            manager->SetSockNotify(probed->load(), &quiet);
            retargeted.store(true);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        manager->SetSockUserData(other, nullptr);
        retargetedTooEarly.store(retargeted.load());
    });
    const WBASE_NOTIFY target = sink.Target();
    uint16_t port = 0;
    const uint32_t id = Open(target, &port);
    ASSERT_NE(id, 0u);
    probed->store(id);
    PlainUdp peer;
    ASSERT_TRUE(peer.SendTo(port, "datagram"));
    ASSERT_TRUE(WaitUntil([&] { return sink.Finished() + sink.Blocked() >= 1; }));
    EXPECT_EQ(sink.Blocked(), 0);
    sink.Retire();
    ASSERT_TRUE(WaitUntil([&] { return retargeted.load(); }));
    retargeter.join();
    EXPECT_FALSE(retargetedTooEarly.load()) << "the new target was set while the old one was still being told";
}

TEST_F(UdpCallOutTest, NewTargetHearsOfWaitingDatagramsOutsideTheTableLock)
{
    uint16_t port = 0;
    const uint32_t id = Open(m_target, &port);
    ASSERT_NE(id, 0u);
    PlainUdp peer;
    ASSERT_TRUE(peer.SendTo(port, "waiting"));
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count(WNET_EVENT_UDP_RECV_DATA, id) > 0; }));
    WNET_NETWORK::CEventUdpManager* manager = m_udp.get();
    ProbingSink& sink = Sink([manager, id] {
        int value = 0;
        int length = sizeof(value);
        manager->GetSockOpt(id, WNET_SOCKOPT_RCVBUF, &value, &length);
    });
    const WBASE_NOTIFY target = sink.Target();
    ASSERT_EQ(m_udp->SetSockNotify(id, &target), WNET_OK);
    EXPECT_EQ(sink.Finished(), 1);
    EXPECT_EQ(sink.Blocked(), 0);
}

} // namespace
