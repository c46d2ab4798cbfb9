/*
 * Tests the worker that carries socket notifications to a message callback, using a fake network
 * in place of real sockets. A test queues events on the fake, fires a notify target, and the
 * worker pops the events until the socket is empty, passing each to a recording callback. Ordinary
 * targets post to the worker's thread, while direct ones may handle data on the thread that reads
 * the network, at the end of its read pass. The recorders note order and thread, which shows who
 * pumped a socket. The later tests stop and free a worker while a pass still owes it a delivery.
 */
#include "frameclient/WorkingThread.h"
#include "wnetwork/proxy/readpass.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace FRAMEWORKSDK;
using namespace std::chrono_literals;

namespace {

// A network that hands out queued events per socket and records which ones come back.
class FakeNetwork final : public IWNetwork
{
public:
    // Only stores the event; nobody is told. The test has to fire a notify target afterwards,
    // which lets it queue several events behind a single notification.
    void Queue(bool udp, uint32_t id, uint32_t type)
    {
        std::lock_guard lock(m_mutex);
        auto* e = new WNET_EVENT{};
        e->nEventType = type;
        e->nSockID = id;
        (udp ? m_udp : m_tcp)[id].push_back(e);
    }
    // Returns a copy taken under the lock, so the caller can search it while a worker goes on
    // freeing events.
    std::vector<uint32_t> Freed()
    {
        std::lock_guard lock(m_mutex);
        return m_freed;
    }
    // Deletes the events that were never popped. Popped ones belong to whoever took them and come
    // back through a free call or stay with the recorder.
    ~FakeNetwork()
    {
        for (auto* m : {&m_tcp, &m_udp})
            for (auto& [id, q] : *m)
                for (auto* e : q)
                    delete e;
    }

    // TCP and UDP ids live in separate maps, so the same number may be used for both kinds without
    // mixing their events.
    WNET_EVENT* PopupMsg(uint32_t id, uint32_t) override { return Pop(m_tcp, id); }
    WNET_EVENT* PopupUdpMsg(uint32_t id, uint32_t) override { return Pop(m_udp, id); }
    uint32_t FreeEvent(uint32_t, WNET_EVENT* e) override { return Free(e); }
    uint32_t FreeUdpEvent(uint32_t, WNET_EVENT* e) override { return Free(e); }

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // References are not counted: the tests keep this object on the stack, and it has to outlive
    // the workers that use it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    // From here on the methods just give fixed answers to complete the interface; the tests
    // observe nothing but the pop and free calls.
    uint32_t SetProxyConfig(const WNET_PROXY_CONFIG*) override { return 17; }
    uint32_t TestProxy(const WNET_PROXY_CONFIG*, const char*, uint16_t) override { return 17; }
    uint32_t AddListen(uint32_t, uint16_t, const WBASE_NOTIFY*) override { return 0; }
    uint32_t RemoveListen(uint32_t) override { return 17; }
    uint32_t CreateTcpSock(uint32_t, uint16_t, uint32_t, const WBASE_NOTIFY*, void*) override { return 0; }
    uint32_t SetSockNotify(uint32_t, const WBASE_NOTIFY*) override { return 17; }
    uint32_t PauseRecv(uint32_t, bool) override { return 17; }
    uint32_t SetSockUserData(uint32_t, void*) override { return 17; }
    uint32_t TcpSend(uint32_t, const void*, uint32_t) override { return 17; }
    uint32_t SetSockOpt(uint32_t, uint32_t, void*, int*) override { return 17; }
    uint32_t GetSockOpt(uint32_t, uint32_t, void*, int*) override { return 17; }
    uint32_t CloseTcpSock(uint32_t) override { return 17; }
    uint32_t CreateUdpSock(uint32_t, uint16_t, bool, const WBASE_NOTIFY*, void*) override { return 0; }
    uint32_t SetUdpSockNotify(uint32_t, const WBASE_NOTIFY*) override { return 17; }
    uint32_t SetUdpSockUserData(uint32_t, void*) override { return 17; }
    uint32_t JoinMulticast(uint32_t, uint32_t) override { return 17; }
    uint32_t LeaveMulticast(uint32_t, uint32_t) override { return 17; }
    uint32_t UdpSendTo(uint32_t, const void*, uint32_t, uint32_t, uint16_t) override { return 17; }
    uint32_t SetUdpSockOpt(uint32_t, uint32_t, void*, int*) override { return 17; }
    uint32_t GetUdpSockOpt(uint32_t, uint32_t, void*, int*) override { return 17; }
    uint32_t CloseUdpSock(uint32_t) override { return 17; }
    uint32_t InitPacedCtr(bool, uint32_t) override { return 17; }
    uint32_t AddPing(uint32_t, const WBASE_NOTIFY*) override { return 17; }
    uint32_t GetPingResult(uint32_t, int*, int*, int*) override { return 17; }
    uint32_t RemovePing(uint32_t, const WBASE_NOTIFY*) override { return 17; }
    WNET_EVENT* AllocEvent() override { return nullptr; }
    WNET_EVENT* AllocUdpEvent() override { return nullptr; }
    uint32_t GetProxyConfig(WNET_PROXY_CONFIG*) override { return 17; }

private:
    using Queues = std::map<uint32_t, std::deque<WNET_EVENT*>>;
    // Takes the oldest event and passes its ownership to the caller. Null means the queue is
    // empty, which is how a pump learns that it is done; an unknown id simply gets an empty queue.
    WNET_EVENT* Pop(Queues& queues, uint32_t id)
    {
        std::lock_guard lock(m_mutex);
        auto& q = queues[id];
        if (q.empty())
            return nullptr;
        auto* e = q.front();
        q.pop_front();
        return e;
    }
    uint32_t Free(WNET_EVENT* e)
    {
        std::lock_guard lock(m_mutex);
        // The type is noted before the delete, since it is the one thing a test can still ask
        // about the event afterwards.
        m_freed.push_back(e->nEventType);
        delete e;
        return 0;
    }
    // Guards both maps and the list of freed types, because the test thread queues events while
    // workers pop and free them.
    std::mutex m_mutex;
    Queues m_tcp, m_udp;
    std::vector<uint32_t> m_freed;
};

// Records every event it is handed; keeps the ones whose type is `keepType`.
class Recorder final : public INetworkMsgCallback
{
public:
    // The default of 0 matches none of the event types queued in these tests, so nothing is kept
    // unless a test asks for it.
    uint32_t keepType = 0;
    std::vector<WNET_EVENT*> kept;
    // Atomic so that a test can poll it without the mutex. It goes up after the event has been
    // recorded, so a count of n means that n entries are in seen.
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::vector<std::pair<char, uint32_t>> seen;

    bool OnUdpRecvComplete(int, WNET_EVENT* e, bool* release) override { return Take('U', e, release); }
    bool OnTcpRecvComplete(int, WNET_EVENT* e, bool* release) override { return Take('T', e, release); }
    // Kept events never go back to the network, so they are deleted here.
    ~Recorder()
    {
        for (auto* e : kept)
            delete e;
    }

private:
    // Clearing *release tells the pump not to free the event, which then belongs to this object.
    // For other types the flag is left as the pump set it.
    bool Take(char kind, WNET_EVENT* e, bool* release)
    {
        std::lock_guard lock(mutex);
        seen.emplace_back(kind, e->nEventType);
        if (e->nEventType == keepType)
        {
            *release = false;
            kept.push_back(e);
        }
        ++calls;
        return true;
    }
};

// Polls every 5 ms for at most 400 rounds, about two seconds. The final call decides the result,
// so a condition that turns true during the last sleep still counts.
template <typename Pred>
bool WaitFor(Pred pred)
{
    for (int i = 0; i < 400 && !pred(); ++i)
        std::this_thread::sleep_for(5ms);
    return pred();
}

} // namespace

TEST(WorkingThread, RefusesMissingArguments)
{
    FakeNetwork net;
    Recorder rec;
    WBASELIB::WElementAllocator<WBASE_MSG> pool(100);
    CWorkingThread worker;
    // One argument is missing in each call, so every check is exercised alone, and none of the
    // refused starts may leave a thread running.
    EXPECT_FALSE(worker.Start(nullptr, &rec, &pool));
    EXPECT_FALSE(worker.Start(&net, nullptr, &pool));
    EXPECT_FALSE(worker.Start(&net, &rec, nullptr));
    EXPECT_FALSE(worker.IsRunning());
}

// The pair of workers starts whole or not at all, and says which.
TEST(WorkingThreadManager, ReportsAWorkerThatDidNotStart)
{
    FakeNetwork net;
    Recorder rec;
    WBASELIB::WElementAllocator<WBASE_MSG> pool(100);
    CWorkingThreadManager workers;
    EXPECT_FALSE(workers.Start(nullptr, &rec, &pool));
    EXPECT_FALSE(workers.Start(&net, nullptr, &pool));
    // The same manager is used after two refused starts, which shows that a refusal leaves it fit
    // to start properly.
    ASSERT_TRUE(workers.Start(&net, &rec, &pool));
    workers.Stop();
}

TEST(WorkingThread, PumpsEverySocketEventInOrderAndKeepsWhatTheHandlerKeeps)
{
    FakeNetwork net;
    Recorder rec;
    rec.keepType = 0x1003;
    WBASELIB::WElementAllocator<WBASE_MSG> pool(100);
    CWorkingThreadManager manager;
    ASSERT_TRUE(manager.Start(&net, &rec, &pool));

    // All four events are in place before the first notification, so the expected order does not
    // depend on timing.
    net.Queue(false, 300, 0x1000);
    net.Queue(false, 300, 0x1003);
    net.Queue(false, 300, 0x1005);
    net.Queue(true, 7, 0x1101);
    WBASE_NOTIFY tcp, udp;
    manager.GetTimerNotify(&tcp, &udp);
    // Two notifications for one socket: the first pump drains it, the second finds nothing.
    EXPECT_TRUE(WBASELIB::DeliverNotify(tcp, nullptr, 300));
    EXPECT_TRUE(WBASELIB::DeliverNotify(tcp, nullptr, 300));
    EXPECT_TRUE(WBASELIB::DeliverNotify(udp, nullptr, 7));
    ASSERT_TRUE(WaitFor([&] { return rec.calls == 4; }));
    manager.Stop();

    // The order is checked among the TCP events alone, since nothing here fixes how the UDP event
    // falls between them.
    std::vector<std::pair<char, uint32_t>> tcpSeen;
    for (auto& s : rec.seen)
        if (s.first == 'T')
            tcpSeen.push_back(s);
    EXPECT_EQ(tcpSeen, (std::vector<std::pair<char, uint32_t>>{{'T', 0x1000}, {'T', 0x1003}, {'T', 0x1005}}));
    auto freed = net.Freed();
    EXPECT_EQ(std::count(freed.begin(), freed.end(), 0x1003u), 0) << "a kept event is not freed";
    // Four events were handled and one was kept, which leaves three to be freed.
    EXPECT_EQ(freed.size(), 3u);
    EXPECT_EQ(rec.kept.size(), 1u);
}

TEST(WorkingThread, PauseHoldsTheNextMessageAndStopEndsThePause)
{
    FakeNetwork net;
    Recorder rec;
    WBASELIB::WElementAllocator<WBASE_MSG> pool(100);
    CWorkingThread worker;
    ASSERT_TRUE(worker.Start(&net, &rec, &pool));
    WBASE_NOTIFY notify;
    worker.GetTimerNotify(&notify);

    net.Queue(false, 400, 0x1003);
    // The pause does not stop the first message: socket 400 is still handled. It takes effect on
    // the one after it, for socket 401.
    worker.SetPaused(true);
    WBASELIB::DeliverNotify(notify, nullptr, 400);
    ASSERT_TRUE(WaitFor([&] { return rec.calls == 1; })) << "the socket at hand is finished";
    net.Queue(false, 401, 0x1003);
    WBASELIB::DeliverNotify(notify, nullptr, 401);
    // Gives a worker that ignores the pause time to handle socket 401 before the count is checked.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(rec.calls.load(), 1) << "paused: the next message waits";
    worker.SetPaused(false);
    EXPECT_TRUE(WaitFor([&] { return rec.calls == 2; }));

    worker.SetPaused(true);
    net.Queue(false, 402, 0x1003);
    WBASELIB::DeliverNotify(notify, nullptr, 402);
    ASSERT_TRUE(WaitFor([&] { return rec.calls == 3; }));
    // The worker is paused again at this point. Stop has to end that pause itself, since nobody
    // calls SetPaused(false) any more.
    auto t0 = std::chrono::steady_clock::now();
    worker.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
    EXPECT_FALSE(worker.IsRunning());
}

namespace {

// Notes the thread each TCP event is handled on; can hold the handler inside one event type.
class ThreadRecorder final : public INetworkMsgCallback
{
public:
    // While an event of this type is being handled, the callback blocks until release is set. 0
    // matches none of the types used, so by default nothing blocks.
    uint32_t holdType = 0;
    std::mutex mutex;
    std::condition_variable cv;
    bool held = false;
    bool release = false;
    std::vector<std::pair<uint32_t, std::thread::id>> seen;

    // Both kinds of event share one handler, so a parameterised test can read seen in the same way
    // for TCP and UDP.
    bool OnUdpRecvComplete(int id, WNET_EVENT* e, bool* release) override { return OnTcpRecvComplete(id, e, release); }
    // The flag parameter stays unnamed so that release in the wait below means the member.
    bool OnTcpRecvComplete(int, WNET_EVENT* e, bool*) override
    {
        std::unique_lock lock(mutex);
        seen.emplace_back(e->nEventType, std::this_thread::get_id());
        if (e->nEventType == holdType)
        {
            held = true;
            cv.notify_all();
            // Waiting gives up the mutex, so the test can call Count or set release while the
            // handler is held. The limit of five seconds lets the thread go on even if the test
            // fails before releasing it.
            cv.wait_for(lock, 5s, [&] { return release; });
        }
        return true;
    }
    size_t Count()
    {
        std::lock_guard lock(mutex);
        return seen.size();
    }
};

// Calls the target directly, as the network does at the end of a pass. The event type travels in
// the pointer argument, the socket id follows it, and WNET_NOTIFY_PASS_END marks the call as one
// that may pump on the spot.
bool CallAtPassEnd(const WBASE_NOTIFY& n, uint32_t code, uint32_t socketId)
{
    return n.pfnNotify(n.nMsgID, reinterpret_cast<void*>(uintptr_t{code}), socketId, WNET_NOTIFY_PASS_END,
                       n.pUserData);
}

} // namespace

// The direct targets of both kinds of socket.
struct DirectKind
{
    const char* name;
    bool udp;
    uint32_t data;  // the event that is handed over on the reading thread
    uint32_t other; // one that always goes through the worker
};

class DirectTarget : public ::testing::TestWithParam<DirectKind>
{
protected:
    // Picks the target that fits the kind of socket under test, so the test body is the same for
    // both.
    WBASE_NOTIFY Direct(CWorkingThread& worker) const
    {
        WBASE_NOTIFY notify;
        if (GetParam().udp)
            worker.GetDirectUdpNotify(&notify);
        else
            worker.GetDirectTcpNotify(&notify);
        return notify;
    }
};

// Data the network's reading thread hands over at the end of its pass is handled right there;
// told anywhere else, the target posts to the worker as the ordinary one does.
TEST_P(DirectTarget, PumpsOnTheReadingThreadAndPostsFromAnyOther)
{
    const DirectKind kind = GetParam();
    FakeNetwork net;
    ThreadRecorder rec;
    WBASELIB::WElementAllocator<WBASE_MSG> pool(100);
    CWorkingThread worker;
    ASSERT_TRUE(worker.Start(&net, &rec, &pool));
    const WBASE_NOTIFY direct = Direct(worker);
    const auto code = [](uint32_t c) { return reinterpret_cast<void*>(uintptr_t{c}); };

    net.Queue(kind.udp, 500, kind.data);
    EXPECT_TRUE(CallAtPassEnd(direct, kind.data, 500));
    // Checked without waiting: a count of 1 straight after the call is possible only if the event
    // was handled inside it.
    ASSERT_EQ(rec.Count(), 1u) << "handled before the call returned";
    EXPECT_EQ(rec.seen[0].second, std::this_thread::get_id());

    // Inside a pass, data is held for its end and handled on the same thread.
    {
        // The pass lasts until the closing brace. Its end runs the held delivery, so the count is
        // still 1 inside the block and 2 just after it.
        WNET_NETWORK::CReadPass pass;
        net.Queue(kind.udp, 500, kind.data);
        EXPECT_TRUE(WBASELIB::DeliverNotify(direct, code(kind.data), 500));
        EXPECT_EQ(rec.Count(), 1u) << "not inside the pass";
    }
    ASSERT_EQ(rec.Count(), 2u);
    EXPECT_EQ(rec.seen[1].second, std::this_thread::get_id());

    // Off any pass (here: the test's thread) even data goes through the worker, and so does
    // every other event anywhere.
    net.Queue(kind.udp, 500, kind.data);
    // Two events but one notification: the pump takes everything queued for the socket, so the
    // count goes from 2 to 4.
    net.Queue(kind.udp, 500, kind.other);
    EXPECT_TRUE(WBASELIB::DeliverNotify(direct, code(kind.data), 500));
    ASSERT_TRUE(WaitFor([&] { return rec.Count() == 4; }));
    {
        WNET_NETWORK::CReadPass pass;
        // The pass is open here as well, so the event type alone sends this one to the worker.
        net.Queue(kind.udp, 500, kind.other);
        EXPECT_TRUE(WBASELIB::DeliverNotify(direct, code(kind.other), 500));
    }
    ASSERT_TRUE(WaitFor([&] { return rec.Count() == 5; }));
    worker.Stop();
    // Entries 0 and 1 were handled on this thread. Entries 2 to 4 are the data and the other event
    // sent off any pass, then the other event sent inside one.
    for (size_t i : {2u, 3u, 4u})
        EXPECT_NE(rec.seen[i].second, std::this_thread::get_id()) << i;
    EXPECT_EQ(rec.seen[3].first, kind.other);

    // A stopped worker hands nothing to its handler on a reading thread any more.
    net.Queue(kind.udp, 500, kind.data);
    // The return value is left unchecked; what matters is that the count stays at 5.
    CallAtPassEnd(direct, kind.data, 500);
    EXPECT_EQ(rec.Count(), 5u);
}

// The last argument names each run after its kind, so a failure shows at once whether the TCP or
// the UDP target is meant.
INSTANTIATE_TEST_SUITE_P(WorkingThread, DirectTarget,
                         ::testing::Values(DirectKind{"Tcp", false, WNET_EVENT_TCP_RECV_DATA, WNET_EVENT_TCP_SEND_COMPLETE},
                                           DirectKind{"Udp", true, WNET_EVENT_UDP_RECV_DATA, WNET_EVENT_UDP_CLOSED}),
                         [](const auto& info) { return std::string(info.param.name); });

// While the worker is inside a socket's events, the reading thread does not enter them too: it
// returns at once, and the worker goes round again for what came meanwhile, in order.
TEST(WorkingThread, OneSocketIsPumpedByOneThreadAtATime)
{
    FakeNetwork net;
    ThreadRecorder rec;
    // Send-complete events go through the worker even on the direct target, so holding that type
    // stops the worker's thread and not this one.
    rec.holdType = WNET_EVENT_TCP_SEND_COMPLETE;
    WBASELIB::WElementAllocator<WBASE_MSG> pool(100);
    CWorkingThread worker;
    ASSERT_TRUE(worker.Start(&net, &rec, &pool));
    WBASE_NOTIFY direct;
    worker.GetDirectTcpNotify(&direct);

    net.Queue(false, 600, WNET_EVENT_TCP_SEND_COMPLETE);
    WBASELIB::DeliverNotify(direct, reinterpret_cast<void*>(uintptr_t{WNET_EVENT_TCP_SEND_COMPLETE}), 600);
    {
        // Waits until the worker is really inside the handler. Without this the data below might
        // be pumped before the two threads could meet.
        std::unique_lock lock(rec.mutex);
        ASSERT_TRUE(rec.cv.wait_for(lock, 5s, [&] { return rec.held; }));
    }
    net.Queue(false, 600, WNET_EVENT_TCP_RECV_DATA);
    // The call returns true although nothing has been handled yet: the event is accepted and left
    // to the thread that already pumps the socket.
    EXPECT_TRUE(CallAtPassEnd(direct, WNET_EVENT_TCP_RECV_DATA, 600));
    EXPECT_EQ(rec.Count(), 1u) << "the reading thread did not wait for the worker";
    {
        std::lock_guard lock(rec.mutex);
        // Set under the mutex so that the waiting handler cannot check the flag and fall asleep
        // between the change and the notify.
        rec.release = true;
    }
    rec.cv.notify_all();
    ASSERT_TRUE(WaitFor([&] { return rec.Count() == 2; }));
    worker.Stop();
    EXPECT_EQ(rec.seen[1].first, uint32_t{WNET_EVENT_TCP_RECV_DATA});
    // No second notification was posted for the data, so the same thread id shows that the worker
    // looked at the socket again before leaving it.
    EXPECT_EQ(rec.seen[1].second, rec.seen[0].second) << "the worker took what came meanwhile";
}

namespace {

// Like WaitFor, but with a time limit chosen by the caller. It also serves to show that something
// does not happen within that time.
template <typename Pred>
bool WaitWithin(std::chrono::milliseconds limit, Pred pred)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    return pred();
}

} // namespace

// A reading thread has promised the worker a delivery at the end of its pass; the owner stops
// the worker and frees it on another thread meanwhile. Stop waits for the delivery, which then
// hands nothing more to the handler, so the pass never calls into a freed worker.
TEST(WorkingThread, StopWaitsForADeliveryPromisedOnAnotherReadingThread)
{
    FakeNetwork net;
    ThreadRecorder rec;
    WBASELIB::WElementAllocator<WBASE_MSG> pool(100);
    // Held by pointer so that another thread can destroy the worker while the reader's pass is
    // still open.
    auto worker = std::make_unique<CWorkingThread>();
    ASSERT_TRUE(worker->Start(&net, &rec, &pool));
    WBASE_NOTIFY direct;
    worker->GetDirectTcpNotify(&direct);
    net.Queue(false, 700, WNET_EVENT_TCP_RECV_DATA);

    std::atomic<bool> deferred{false}, endPass{false}, stopped{false};
    std::thread reader([&] {
        // The pass ends when this function returns, which is after endPass is set. Until then the
        // promised delivery stays outstanding on this thread.
        WNET_NETWORK::CReadPass pass;
        EXPECT_TRUE(WBASELIB::DeliverNotify(direct, reinterpret_cast<void*>(uintptr_t{WNET_EVENT_TCP_RECV_DATA}), 700));
        deferred = true;
        WaitWithin(5s, [&] { return endPass.load(); });
    });
    // Stop may be called only after the promise has been made; otherwise there would be nothing
    // for it to wait for.
    ASSERT_TRUE(WaitWithin(5s, [&] { return deferred.load(); }));
    EXPECT_EQ(rec.Count(), 0u) << "held for the end of the pass";
    std::thread stopper([&] {
        worker->Stop();
        worker.reset();
        stopped = true;
    });
    // A Stop that ignored the promise would finish well within 300 ms, so still waiting after that
    // time is the expected result.
    EXPECT_FALSE(WaitWithin(300ms, [&] { return stopped.load(); })) << "Stop returned before the pass ended";
    endPass = true;
    reader.join();
    stopper.join();
    EXPECT_TRUE(stopped);
    // The event was queued for socket 700 all along, so a count of 0 means that the delivery ran
    // without passing it on.
    EXPECT_EQ(rec.Count(), 0u) << "a stopping worker hands nothing to its handler";
}

// The reading thread itself stops and frees the worker while its own pass still holds a
// delivery to it: Stop cannot wait for its own pass, so the delivery is dropped from it.
TEST(WorkingThread, StopOnTheReadingThreadDropsItsOwnPromisedDelivery)
{
    FakeNetwork net;
    ThreadRecorder rec;
    WBASELIB::WElementAllocator<WBASE_MSG> pool(100);
    WBASE_NOTIFY other;
    // Created outside the pass so that it is still alive when the pass ends and its delivery runs.
    auto bystander = std::make_unique<CWorkingThread>();
    ASSERT_TRUE(bystander->Start(&net, &rec, &pool));
    bystander->GetDirectTcpNotify(&other);
    net.Queue(false, 711, WNET_EVENT_TCP_RECV_DATA);
    {
        WNET_NETWORK::CReadPass pass;
        // Created and destroyed inside the pass, so the worker is already gone when the closing
        // brace runs the held deliveries.
        auto worker = std::make_unique<CWorkingThread>();
        ASSERT_TRUE(worker->Start(&net, &rec, &pool));
        WBASE_NOTIFY direct;
        worker->GetDirectTcpNotify(&direct);
        const auto data = reinterpret_cast<void*>(uintptr_t{WNET_EVENT_TCP_RECV_DATA});
        EXPECT_TRUE(WBASELIB::DeliverNotify(direct, data, 710));
        // Promised after the first delivery in the same pass, which shows that dropping one
        // worker's entry leaves the others in place.
        EXPECT_TRUE(WBASELIB::DeliverNotify(other, data, 711));
        // A Stop that waited for every promise would hang here, because the pass can end only
        // after this thread has moved on.
        worker->Stop();
        worker.reset();
    }
    ASSERT_EQ(rec.Count(), 1u) << "the other worker's delivery still runs";
    // Handled on this thread, so the remaining delivery ran at the end of the pass and was not
    // passed to the bystander's own thread.
    EXPECT_EQ(rec.seen[0].second, std::this_thread::get_id());
    bystander->Stop();
}
