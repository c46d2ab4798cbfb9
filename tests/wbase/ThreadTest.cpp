#include "wbase/WClock.h"
#include "wbase/WElementAllocator.h"
#include "wbase/WMsgQueue.h"
#include "wbase/WNotify.h"
#include "wbase/WThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <thread>
#include <vector>

using namespace WBASELIB;
using namespace std::chrono_literals;

namespace {

// Bound for "ends on time" on a loaded machine: far below "for ever", far above any
// scheduling delay.
constexpr auto kGenerous = 5s;

// A thread whose body takes no messages until told to; used to fill its queue.
class IdleThread : public WThread
{
public:
    std::atomic<bool> drain{false};
    std::atomic<bool> finished{false};
    std::vector<uint64_t> received;

    uint32_t ThreadProc() override
    {
        while (!drain && !IsQuitting())
            std::this_thread::sleep_for(1ms);
        WBASE_MSG msg;
        while (GetMessage(200, &msg) == MSG_OK)
            received.push_back(msg.nParam);
        finished = true;
        return 7;
    }
};

// Echoes every message into a vector until quit.
class EchoThread : public WThread
{
public:
    std::vector<WBASE_MSG> got;
    std::atomic<size_t> count{0};
    uint32_t ThreadProc() override
    {
        WBASE_MSG msg;
        int rc;
        while ((rc = GetMessage(kInfinite, &msg)) != MSG_QUIT)
            if (rc == MSG_OK)
            {
                got.push_back(msg);
                ++count;
            }
        return 0;
    }
};

} // namespace

TEST(WThread, QueueRefusesTheMessagePastCapacityAndKeepsTheRest)
{
    IdleThread thread;
    ASSERT_TRUE(thread.Start());
    for (uint64_t i = 0; i < WThread::kQueueCapacity; ++i)
        ASSERT_TRUE(thread.PostMessage(1000, nullptr, i)) << i;
    EXPECT_FALSE(thread.PostMessage(1000, nullptr, 99999));
    thread.drain = true;
    // The body drains and returns on its own once the queue stays empty.
    while (!thread.finished)
        std::this_thread::sleep_for(5ms);
    thread.Stop();
    ASSERT_EQ(thread.received.size(), WThread::kQueueCapacity);
    for (uint64_t i = 0; i < WThread::kQueueCapacity; ++i)
        ASSERT_EQ(thread.received[i], i);
    uint32_t code = 0;
    EXPECT_TRUE(thread.GetExitCode(&code));
    EXPECT_EQ(code, 7u);
}

TEST(WThread, StopEndsABlockedBodyWithinItsDeadline)
{
    EchoThread thread;
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.Start()) << "starting a running thread is a no-op";
    thread.PostMessage(300, reinterpret_cast<void*>(5), 6);
    while (thread.count < 1)
        std::this_thread::sleep_for(1ms);
    auto t0 = std::chrono::steady_clock::now();
    thread.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, kGenerous);
    EXPECT_FALSE(thread.IsRunning());
    ASSERT_EQ(thread.got.size(), 1u);
    EXPECT_EQ(thread.got[0].nMsgID, 300u);
    EXPECT_EQ(thread.got[0].nParam, 6u);

    // Restart runs the body again with the quit flag cleared.
    ASSERT_TRUE(thread.Start());
    thread.PostMessage(301, nullptr, 0);
    while (thread.count < 2)
        std::this_thread::sleep_for(1ms);
    thread.Stop();
    EXPECT_EQ(thread.got.size(), 2u);
}

TEST(WThread, GetMessageTimesOutAndNoticesQuitWithoutMessage199)
{
    WThread self; // used from this thread only: its queue and flags, no body
    WBASE_MSG msg;
    // A thousand polls take microseconds; waiting even a short slice in each would take seconds.
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(self.GetMessage(0, &msg), WThread::MSG_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(self.GetMessage(100, &msg), WThread::MSG_TIMEOUT);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, 95ms);
    EXPECT_LT(waited, kGenerous);

    // Quit posted to a never-started thread changes nothing.
    self.PostQuitMessage();
    EXPECT_FALSE(self.IsQuitting());
}

TEST(WThread, QuitWinsOverQueuedMessagesButPeekStillHandsThemOut)
{
    class Probe : public WThread
    {
    public:
        std::atomic<bool> go{false};
        int firstResult = -1;
        int peeked = 0;
        uint32_t ThreadProc() override
        {
            while (!go)
                std::this_thread::sleep_for(1ms);
            WBASE_MSG msg;
            firstResult = GetMessage(0, &msg);
            while (PeekMessage(&msg))
                peeked += msg.nMsgID == 500;
            return 0;
        }
    } probe;
    ASSERT_TRUE(probe.Start());
    for (int i = 0; i < 3; ++i)
        probe.PostMessage(500, nullptr, i);
    probe.PostQuitMessage(); // sets the flag and queues 199
    probe.go = true;
    probe.Stop();
    EXPECT_EQ(probe.firstResult, WThread::MSG_QUIT);
    EXPECT_EQ(probe.peeked, 2) << "the message taken with the quit is dropped, the rest remain";
}

TEST(WThread, SleepReturnsEarlyOnQuit)
{
    class Sleeper : public WThread
    {
    public:
        std::atomic<bool> sleeping{false};
        std::atomic<int> result{-1};
        uint32_t ThreadProc() override
        {
            sleeping = true;
            result = Sleep(kInfinite);
            return 0;
        }
    } sleeper;
    ASSERT_TRUE(sleeper.Start());
    while (!sleeper.sleeping)
        std::this_thread::sleep_for(1ms);
    auto t0 = std::chrono::steady_clock::now();
    sleeper.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, kGenerous);
    EXPECT_EQ(sleeper.result.load(), WThread::MSG_QUIT);

    WThread idle;
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(idle.Sleep(30), WThread::MSG_TIMEOUT);
    const auto slept = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(slept, 30ms);
    EXPECT_LT(slept, kGenerous);
}

TEST(WNotify, CallbackModeArrivesAsAThreadMessage)
{
    WThread target;
    WBASE_NOTIFY notify;
    target.GetTimerNotify(&notify, 201);
    EXPECT_TRUE(DeliverNotify(notify, reinterpret_cast<void*>(5), 300));
    WBASE_MSG msg{};
    ASSERT_TRUE(target.PeekMessage(&msg));
    EXPECT_EQ(msg.nMsgID, 201u);
    EXPECT_EQ(msg.pParam, reinterpret_cast<void*>(5));
    EXPECT_EQ(msg.nParam, 300u);
}

TEST(WNotify, TargetsThatDeliverNothingReportFailure)
{
    WBASE_NOTIFY nullFunction{};
    nullFunction.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    EXPECT_FALSE(DeliverNotify(nullFunction, nullptr, 0));

    WBASE_NOTIFY noQueue{};
    noQueue.nNotifyMode = WBASE_NOTIFYMODE_SYSVQUEUE;
    noQueue.nThreadID = -1;
    noQueue.nThreadMsg = 1;
    EXPECT_FALSE(DeliverNotify(noQueue, nullptr, 0));

    WBASE_NOTIFY unknown{};
    unknown.nNotifyMode = 3;
    EXPECT_FALSE(DeliverNotify(unknown, nullptr, 0));
}

TEST(WNotify, SysVModePostsTheTwentyByteLayout)
{
    const int queue = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    ASSERT_GE(queue, 0) << "System V message queues unavailable";
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_SYSVQUEUE;
    notify.nThreadID = queue;
    notify.nThreadMsg = 42;
    EXPECT_TRUE(DeliverNotify(notify, reinterpret_cast<void*>(0x1122334455667788ull), 0x0102));

    struct
    {
        long mtype;
        unsigned char text[64];
    } msg{};
    const ssize_t n = msgrcv(queue, &msg, sizeof(msg.text), 0, IPC_NOWAIT);
    msgctl(queue, IPC_RMID, nullptr);
    ASSERT_EQ(n, 20);
    EXPECT_EQ(msg.mtype, 42);
    const unsigned char expected[20] = {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x02, 0x01};
    EXPECT_EQ(std::memcmp(msg.text, expected, 20), 0);
}

TEST(WElementAllocator, FreedElementsComeBackAfterThoseAlreadyFree)
{
    WElementAllocator<int> pool(3);
    auto* a = pool.Alloc();
    auto* b = pool.Alloc();
    ASSERT_TRUE(a && b);
    pool.Free(a);
    auto* c = pool.Alloc(); // the block's last free element, not a
    EXPECT_NE(c, a);
    auto* d = pool.Alloc();
    EXPECT_EQ(d, a);
    EXPECT_EQ(pool.TotalAllocated(), 3u);
    auto* e = pool.Alloc(); // grows by a block
    EXPECT_NE(e, nullptr);
    EXPECT_EQ(pool.TotalAllocated(), 6u);
}

TEST(WElementAllocator, PoolWithAReserveGivesDrainedBlocksBackAndKeepsTheFreeOrder)
{
    // Blocks of 10, a reserve of 2 blocks: a burst of 100 blocks drained in any order leaves at
    // most twice the reserve (a give-back is due only past it), and the elements still free come
    // back oldest first, as before.
    WElementAllocator<int> pool(10, 2);
    std::vector<WElementAllocator<int>::it*> burst;
    for (int i = 0; i < 1000; ++i)
        burst.push_back(pool.Alloc());
    EXPECT_EQ(pool.TotalAllocated(), 1000u);
    auto* pinned = burst[500];                 // stays held: its block stays
    std::vector<WElementAllocator<int>::it*> order; // the free order of what is left
    for (size_t i = burst.size(); i-- > 0;)
    {
        if (burst[i] == pinned)
            continue;
        pool.Free(burst[i]);
        order.push_back(burst[i]);
    }
    EXPECT_LE(pool.TotalAllocated(), 10u * (2 * 2 + 1));
    EXPECT_GE(pool.TotalAllocated(), 10u * (2 + 1));
    const uint32_t left = pool.TotalAllocated() - 1;
    std::vector<WElementAllocator<int>::it*> again;
    for (uint32_t i = 0; i < left; ++i)
        again.push_back(pool.Alloc());
    std::vector<WElementAllocator<int>::it*> expected;
    for (auto* e : order)
        if (std::find(again.begin(), again.end(), e) != again.end())
            expected.push_back(e);
    EXPECT_EQ(again, expected) << "what is left comes back oldest first";
    EXPECT_EQ(pool.TotalAllocated(), left + 1) << "nothing was made while free elements were left";
    for (auto* e : again)
        e->data = 7; // still memory of the pool's
    pool.Free(pinned);
}

TEST(WElementAllocator, PoolWithoutAReserveKeepsEveryElementsMemory)
{
    // Owners that recognise a freed element by its fields rely on the memory staying.
    WElementAllocator<int> pool(10);
    std::vector<WElementAllocator<int>::it*> burst;
    for (int i = 0; i < 1000; ++i)
    {
        burst.push_back(pool.Alloc());
        burst.back()->data = i;
    }
    for (auto* e : burst)
        pool.Free(e);
    EXPECT_EQ(pool.TotalAllocated(), 1000u);
    EXPECT_EQ(burst[999]->data, 999);
}

TEST(WMsgQueue, CloseWakesAConsumerWaitingForEver)
{
    WElementAllocator<int> pool(4);
    WMsgQueue<int> queue(8);
    queue.SetAllocator(&pool);
    std::atomic<bool> returned{false};
    std::thread consumer([&] {
        EXPECT_EQ(queue.GetMsg(-1), nullptr);
        returned = true;
    });
    // Close may come before or after the consumer starts waiting; either way it must return.
    queue.Close();
    consumer.join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(queue.Post(1));
}

// The ring grows with the depth reached, while the consumer holds a batch and while the ring
// has wrapped: every message comes out once, in order, and the bound counts the batch too.
TEST(WMsgQueue, GrowingKeepsTheOrderAndTheBound)
{
    for (const int capacity : {1, 63, 64, 65, 300})
    {
        SCOPED_TRACE(capacity);
        WMsgQueue<int> queue(static_cast<uint32_t>(capacity));
        int posted = 0, taken = 0;
        auto post = [&](int n) {
            for (int i = 0; i < n && queue.Post(posted); ++i)
                ++posted;
            EXPECT_LE(posted - taken, capacity);
        };
        auto take = [&](int n) {
            int value = -1;
            for (int i = 0; i < n && queue.Take(0, &value); ++i)
                ASSERT_EQ(value, taken++);
        };
        // Uneven steps: the ring wraps, grows while the consumer holds a batch, and fills.
        for (int round = 0; round < 60; ++round)
        {
            post(7 + round % 13 * 5);
            take(3 + round % 7 * 4);
        }
        take(posted - taken + 1);
        EXPECT_EQ(taken, posted);
        // Drained, the whole capacity fits again, and no more.
        post(capacity + 5);
        EXPECT_EQ(posted - taken, capacity);
        take(capacity + 1);
        EXPECT_EQ(taken, posted);
    }
}

// Elements put by the element path come back as they went in, between messages posted by
// value, which come back in elements of the pool.
TEST(WMsgQueue, ElementAndValuePathsShareOneOrder)
{
    WElementAllocator<int> pool(4);
    WMsgQueue<int> queue(8);
    queue.SetAllocator(&pool);
    auto* put = pool.Alloc();
    ASSERT_NE(put, nullptr);
    put->data = 2;
    ASSERT_TRUE(queue.Post(1));
    ASSERT_TRUE(queue.PutMsg(put));
    ASSERT_TRUE(queue.Post(3));
    auto* first = queue.GetMsg(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->data, 1);
    EXPECT_EQ(queue.GetMsg(0), put);
    int value = 0;
    ASSERT_TRUE(queue.Take(0, &value));
    EXPECT_EQ(value, 3);
    pool.Free(first);
    pool.Free(put);
}

TEST(WThread, ThreadsSharingAPoolGiveTheirSpareElementsBackOnStop)
{
    // Elements a thread keeps for reuse must reach the next thread of the shared pool once the
    // first one stops, instead of growing the pool for every thread that comes and goes.
    class Shared : public IdleThread
    {
    public:
        explicit Shared(WElementAllocator<WBASE_MSG>* pool) { SetAllocator(pool); }
    };
    WElementAllocator<WBASE_MSG> pool(100);
    auto burst = [&pool] {
        Shared thread(&pool);
        ASSERT_TRUE(thread.Start());
        for (uint64_t i = 0; i < 250; ++i)
            ASSERT_TRUE(thread.PostMessage(1000, nullptr, i));
        thread.drain = true;
        while (!thread.finished)
            std::this_thread::sleep_for(1ms);
        thread.Stop();
        ASSERT_EQ(thread.received.size(), 250u);
    };
    burst();
    const uint32_t grown = pool.TotalAllocated();
    for (int i = 0; i < 3; ++i)
        burst();
    EXPECT_EQ(pool.TotalAllocated(), grown);
}

TEST(WThread, StartQueryAndStopFromSeveralThreadsAtOnce)
{
    // Controllers race to start, query and stop one thread object: at most one body may run at
    // a time, a handle seen while running is a real thread, and each Stop leaves it stopped.
    class Counted : public WThread
    {
    public:
        std::atomic<int> bodies{0};
        std::atomic<int> overlap{0};
        uint32_t ThreadProc() override
        {
            if (++bodies > 1)
                ++overlap;
            WBASE_MSG msg;
            while (GetMessage(kInfinite, &msg) != MSG_QUIT)
            {
            }
            --bodies;
            return 0;
        }
    } thread;
    std::atomic<bool> go{false};
    std::vector<std::thread> controllers;
    for (int c = 0; c < 4; ++c)
        controllers.emplace_back([&, c] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < 50; ++i)
            {
                if ((i + c) % 3 == 0)
                    thread.Stop();
                else
                    EXPECT_TRUE(thread.Start());
                const pthread_t handle = thread.GetThreadHandle();
                if (thread.IsRunning() && handle != pthread_t{})
                {
                    EXPECT_FALSE(pthread_equal(handle, pthread_self()));
                }
                thread.PostMessage(1, nullptr, 0);
            }
        });
    go = true;
    for (auto& t : controllers)
        t.join();
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetThreadHandle(), pthread_t{});
    EXPECT_EQ(thread.bodies.load(), 0);
    EXPECT_EQ(thread.overlap.load(), 0) << "two starters created two bodies";
}

class WThreadClock : public ::testing::Test
{
protected:
    void TearDown() override
    {
        FreezeClockForTesting(false);
        SetClockOffsetForTesting(0);
    }
};

TEST_F(WThreadClock, AFrozenClockMovesOnlyWithTheOffset)
{
    FreezeClockForTesting(true);
    const uint32_t tick = GetTickCount();
    const uint64_t us = GetMicroseconds();
    std::this_thread::sleep_for(3ms);
    EXPECT_EQ(GetTickCount(), tick);
    EXPECT_EQ(GetMicroseconds(), us);
    SetClockOffsetForTesting(GetClockOffsetForTesting() + 250);
    EXPECT_EQ(GetTickCount(), tick + 250);
    FreezeClockForTesting(false);
    const uint32_t resumed = GetTickCount();
    std::this_thread::sleep_for(3ms);
    EXPECT_GE(GetTickCount() - resumed, 3u) << "real time runs again";
}

TEST_F(WThreadClock, LongWaitsTimeOutOnceTheTickPassesThem)
{
    // A minute-long GetMessage or Sleep ends once the tick has moved past it, without a minute
    // of wall time: the tick is pushed on through the seam until the waiter returns.
    struct Case
    {
        const char* name;
        int (*wait)(WThread&);
    };
    const Case cases[] = {
        {"GetMessage", [](WThread& t) { WBASE_MSG msg; return t.GetMessage(60000, &msg); }},
        {"Sleep", [](WThread& t) { return t.Sleep(60000); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WThread self; // used from the waiting thread only
        std::atomic<int> result{-1};
        std::thread waiter([&] { result = c.wait(self); });
        const auto deadline = std::chrono::steady_clock::now() + kGenerous;
        while (result == -1 && std::chrono::steady_clock::now() < deadline)
        {
            SetClockOffsetForTesting(GetClockOffsetForTesting() + 61000);
            std::this_thread::sleep_for(5ms);
        }
        const bool ended = result != -1;
        if (!ended)
            self.PostMessage(1, nullptr, 0); // let GetMessage return; Sleep ends by itself
        waiter.join();
        ASSERT_TRUE(ended) << "the wait outlasted the tick";
        EXPECT_EQ(result.load(), WThread::MSG_TIMEOUT);
    }
}
