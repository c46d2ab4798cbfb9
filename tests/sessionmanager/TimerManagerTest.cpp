// The process-wide timer thread with the real clock and real delivery.
#include "LogCapture.h"

#include "sessionmanager/timers/timermanager.h"

#include "wbase/WClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <thread>

namespace {

// Exercises the shared timer thread end to end: a test takes an id with AllocTimer, arms it with
// SetTimer, then polls with WaitFor because delivery happens on another thread. Callback
// deliveries arrive in OnNotify, which records them in the Received passed through pUserData, so
// its fields are atomic; queue deliveries are read back with msgrcv. The fixture releases the
// instance and clears the clock offset after each test, so neither timers nor a moved clock carry
// over.
struct Received
{
    std::atomic<int> count{0};
    std::atomic<uint64_t> lastId{0};
    std::atomic<uint64_t> lastExtra{0};
    std::atomic<uint32_t> lastMsg{0};
};

bool OnNotify(uint32_t msgId, void* p1, uint64_t p2, uint32_t, void* user)
{
    auto* r = static_cast<Received*>(user);
    r->lastMsg = msgId;
    // The pointer argument carries the timer id as a plain value; it is not an address and must
    // not be dereferenced.
    r->lastId = reinterpret_cast<uintptr_t>(p1);
    r->lastExtra = p2;
    // Raised last, so a test that sees the new count also sees the id, extra value and message of
    // that expiry.
    ++r->count;
    return true;
}

// The extra value comes back to OnNotify as p2, and r as its user argument, so r has to outlive
// the armed timer.
TobTimerNotify CallbackNotify(Received* r, uint64_t extra)
{
    TobTimerNotify n{};
    n.notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    n.notify.pfnNotify = &OnNotify;
    n.notify.nMsgID = 210;
    n.notify.pUserData = r;
    n.extra = extra;
    return n;
}

// Polls every 2 ms against the steady clock, so an offset set on the process clock neither
// shortens nor stretches the limit.
bool WaitFor(const std::function<bool()>& done, int ms = 2000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
    {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last check counts a condition that came true during the final sleep.
    return done();
}

class TimerManagerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The instance goes before the offset is cleared, so its thread is stopped before the
        // clock steps back.
        TimerManager::ReleaseInstance();
        WBASELIB::SetClockOffsetForTesting(0);
    }
};

TEST_F(TimerManagerTest, OneInstanceWithRunningThread)
{
    TimerManager* tm = TimerManager::GetInstance();
    ASSERT_NE(tm, nullptr);
    EXPECT_EQ(TimerManager::GetInstance(), tm);
    EXPECT_TRUE(tm->IsRunning());
    EXPECT_FALSE(tm->HasReservedSlots()) << "no memory for the wheel before a timer is set";
}

TEST_F(TimerManagerTest, ExpiryPostsWithTimerIdAndExtraValue)
{
    TimerManager* tm = TimerManager::GetInstance();
    Received r;
    const int32_t id = tm->AllocTimer();
    ASSERT_GE(id, 0);
    const TobTimerNotify n = CallbackNotify(&r, 0xBEEF);
    ASSERT_TRUE(tm->SetTimer(id, TimerManager::MODE_ONESHOT, 20, &n));
    ASSERT_TRUE(WaitFor([&] { return r.count.load() == 1; }));
    EXPECT_EQ(r.lastMsg.load(), 210u);
    EXPECT_EQ(r.lastId.load(), static_cast<uint64_t>(id));
    EXPECT_EQ(r.lastExtra.load(), 0xBEEFu);
    EXPECT_TRUE(tm->FreeTimer(id));
}

TEST_F(TimerManagerTest, PeriodicKeepsFiringUntilKilled)
{
    TimerManager* tm = TimerManager::GetInstance();
    Received r;
    const int32_t id = tm->AllocTimer();
    const TobTimerNotify n = CallbackNotify(&r, 1);
    ASSERT_TRUE(tm->SetTimer(id, TimerManager::MODE_PERIODIC, 10, &n));
    ASSERT_TRUE(WaitFor([&] { return r.count.load() >= 5; }));
    EXPECT_TRUE(tm->KillTimer(id));
    const int after = r.count.load();
    // Six periods of 10 ms: a timer still armed would go well past the one late expiry allowed
    // below.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_LE(r.count.load(), after + 1) << "at most a pass already running when killed";
}

TEST_F(TimerManagerTest, SystemVQueueDelivery)
{
    const int queue = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    ASSERT_GE(queue, 0);
    TimerManager* tm = TimerManager::GetInstance();
    const int32_t id = tm->AllocTimer();
    TobTimerNotify n{};
    n.notify.nNotifyMode = WBASE_NOTIFYMODE_SYSVQUEUE;
    n.notify.nThreadID = queue;
    n.notify.nThreadMsg = 33;
    n.extra = 0x0102030405060708ull;
    // Zero is a valid one-shot interval and means the next pass; a periodic timer needs at least
    // 10 ms.
    ASSERT_TRUE(tm->SetTimer(id, TimerManager::MODE_ONESHOT, 0, &n));

    // msgrcv needs the leading long for the message type; the size passed to it covers only the
    // text that follows.
    struct
    {
        long mtype;
        unsigned char text[20];
    } msg{};
    // IPC_NOWAIT makes an empty queue fail at once instead of blocking, which keeps the time limit
    // with WaitFor.
    bool got = WaitFor([&] { return msgrcv(queue, &msg, sizeof(msg.text), 0, IPC_NOWAIT) == 20; });
    // Removed before the assertion, since a failed ASSERT leaves the test and a System V queue
    // outlives the process.
    msgctl(queue, IPC_RMID, nullptr);
    ASSERT_TRUE(got);
    EXPECT_EQ(msg.mtype, 33);
    int64_t reported = 0;
    uint64_t extra = 0;
    // Both numbers are little-endian, the id in bytes 0-7 and the extra value in 8-15. Going down
    // from 7, the extra value takes text[15] = 0x01 first and text[8] = 0x08 last, giving
    // 0x0102030405060708.
    for (int i = 7; i >= 0; --i)
    {
        reported = (reported << 8) | msg.text[i];
        extra = (extra << 8) | msg.text[8 + i];
    }
    EXPECT_EQ(reported, id);
    EXPECT_EQ(extra, n.extra);
    EXPECT_EQ(std::memcmp(msg.text + 16, "\0\0\0\0", 4), 0);
}

TEST_F(TimerManagerTest, FailedDeliveryIsLoggedAndPeriodicStaysArmed)
{
    LogCapture log;
    TimerManager* tm = TimerManager::GetInstance();
    const int32_t id = tm->AllocTimer();
    TobTimerNotify n{};
    n.notify.nNotifyMode = WBASE_NOTIFYMODE_SYSVQUEUE;
    // No queue has the id -1, so each send fails.
    n.notify.nThreadID = -1;
    ASSERT_TRUE(tm->SetTimer(id, TimerManager::MODE_PERIODIC, 10, &n));
    // A second failure can be logged only if the timer was scheduled again after the first.
    ASSERT_TRUE(WaitFor([&] { return log.Count("Failed to notify timer out event") >= 2; }));
    EXPECT_TRUE(tm->IsTimerSet(id));
}

TEST_F(TimerManagerTest, ReleaseStopsThreadAndNextInstanceStartsEmpty)
{
    TimerManager* tm = TimerManager::GetInstance();
    Received r;
    const int32_t id = tm->AllocTimer();
    const TobTimerNotify n = CallbackNotify(&r, 5);
    // Left armed on purpose, so the release has a live timer to drop.
    ASSERT_TRUE(tm->SetTimer(id, TimerManager::MODE_PERIODIC, 1000, &n));
    TimerManager::ReleaseInstance();
    EXPECT_FALSE(tm->IsRunning());
    TimerManager::ReleaseInstance(); // nothing left to release

    TimerManager* again = TimerManager::GetInstance();
    EXPECT_TRUE(again->IsRunning());
    EXPECT_EQ(again->GetFreeCount(), TimerManager::kMaxTimers);
    EXPECT_FALSE(again->IsTimerSet(id));
    EXPECT_FALSE(again->HasReservedSlots());
    EXPECT_EQ(again->AllocTimer(), 0);
}

// A jump of the process clock (as after a machine sleep) must not release a burst of expiries.
TEST_F(TimerManagerTest, ClockJumpCausesNoBurst)
{
    TimerManager* tm = TimerManager::GetInstance();
    Received r;
    const int32_t id = tm->AllocTimer();
    const TobTimerNotify n = CallbackNotify(&r, 0);
    ASSERT_TRUE(tm->SetTimer(id, TimerManager::MODE_PERIODIC, 50, &n));
    ASSERT_TRUE(WaitFor([&] { return r.count.load() >= 1; }));
    const int before = r.count.load();
    // At 50 ms a period, a jump of 60 s spans 1200 expiries; the 30 ms wait leaves room for one
    // ordinary expiry.
    WBASELIB::SetClockOffsetForTesting(60 * 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_LE(r.count.load(), before + 1);
    ASSERT_TRUE(WaitFor([&] { return r.count.load() >= before + 3; }))
        << "the timer keeps running after the jump";
}

// The thread sleeps until the next armed slot: a quiet stretch is not a stall. A timer armed
// while it sleeps with nothing armed fires at its interval, also when the clock seam moves
// most of the way at once, and not before.
TEST_F(TimerManagerTest, TimerArmedOnAnIdleWheelFiresAtItsIntervalOnTheClockSeam)
{
    TimerManager* tm = TimerManager::GetInstance();
    Received r;
    const int32_t id = tm->AllocTimer();
    const TobTimerNotify n = CallbackNotify(&r, 0);
    ASSERT_TRUE(tm->SetTimer(id, TimerManager::MODE_ONESHOT, 30000, &n));
    // About 970 ms are still to go after the sleep. Were the jump treated as a stall, the expiry
    // would move out by some 29 s and the wait below would time out.
    WBASELIB::SetClockOffsetForTesting(29000);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(r.count.load(), 0) << "fired a second early";
    WBASELIB::SetClockOffsetForTesting(30100);
    EXPECT_TRUE(WaitFor([&] { return r.count.load() == 1; })) << "the quiet 29 s were taken for a stall";
    EXPECT_TRUE(tm->FreeTimer(id));
}

// A timer armed for a slot before the one the thread sleeps until wakes it.
TEST_F(TimerManagerTest, TimerArmedSoonerThanTheNextDueWakesTheSleepingThread)
{
    TimerManager* tm = TimerManager::GetInstance();
    Received late, soon;
    const int32_t lateId = tm->AllocTimer();
    const int32_t soonId = tm->AllocTimer();
    const TobTimerNotify lateNotify = CallbackNotify(&late, 0);
    const TobTimerNotify soonNotify = CallbackNotify(&soon, 0);
    ASSERT_TRUE(tm->SetTimer(lateId, TimerManager::MODE_ONESHOT, 600000, &lateNotify));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the thread settles on the late one
    // Due long before the ten-minute timer; a thread sleeping on until that one would miss the 2 s
    // limit of WaitFor.
    ASSERT_TRUE(tm->SetTimer(soonId, TimerManager::MODE_ONESHOT, 20, &soonNotify));
    EXPECT_TRUE(WaitFor([&] { return soon.count.load() == 1; }));
    EXPECT_EQ(late.count.load(), 0);
    EXPECT_TRUE(tm->FreeTimer(lateId));
    EXPECT_TRUE(tm->FreeTimer(soonId));
}

TEST_F(TimerManagerTest, ConcurrentFirstUseMakesOneInstance)
{
    // Makes sure no instance exists, so the eight threads compete to create it.
    TimerManager::ReleaseInstance();
    std::vector<std::thread> threads;
    std::atomic<TimerManager*> seen[8];
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = TimerManager::GetInstance(); });
    // Joined before the reads, so every element of seen has been written.
    for (auto& t : threads)
        t.join();
    for (auto& s : seen)
        EXPECT_EQ(s.load(), seen[0].load());
    EXPECT_TRUE(seen[0].load()->IsRunning());
}

} // namespace
