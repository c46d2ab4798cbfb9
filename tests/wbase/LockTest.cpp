#include "wbase/WClock.h"
#include "wbase/WLock.h"
#include "wbase/WSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace WBASELIB;
using namespace std::chrono_literals;

namespace {
// Bound for "returns at once" and "ends on time" on a loaded machine: far below "for ever",
// far above any scheduling delay.
constexpr auto kGenerous = 5s;
} // namespace

TEST(WLock, RecursiveLockNeedsEveryUnlockBeforeAnotherThreadGetsIt)
{
    WLock lock;
    ASSERT_EQ(lock.Lock(), 0);
    ASSERT_EQ(lock.Lock(), 0);

    auto otherTries = [&] {
        bool got = false;
        std::thread t([&] {
            got = lock.TryLock();
            if (got)
                lock.Unlock();
        });
        t.join();
        return got;
    };
    EXPECT_FALSE(otherTries());
    lock.Unlock();
    EXPECT_FALSE(otherTries()) << "one unlock of two must keep the lock held";
    lock.Unlock();
    EXPECT_TRUE(otherTries());
}

TEST(WLock, AutoLockWithNullIsANoOp)
{
    WAutoLock guard(nullptr);
    WLock lock;
    {
        WAutoLock held(&lock);
        std::thread t([&] { EXPECT_FALSE(lock.TryLock()); });
        t.join();
    }
    EXPECT_TRUE(lock.TryLock());
    lock.Unlock();
}

TEST(WRWLock, ReadersShareWritersExclude)
{
    WRWLock rw;
    std::atomic<int> inside{0};
    std::atomic<int> maxReaders{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            rw.ReadLock();
            int now = ++inside;
            int seen = maxReaders.load();
            while (now > seen && !maxReaders.compare_exchange_weak(seen, now))
            {
            }
            // Hold the read lock until a second reader is inside too, instead of hoping the
            // readers overlap in time; an exclusive read lock ends the wait at the deadline.
            const auto deadline = std::chrono::steady_clock::now() + kGenerous;
            while (maxReaders.load() < 2 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(1ms);
            --inside;
            rw.ReadUnlock();
        });
    for (auto& t : readers)
        t.join();
    EXPECT_GT(maxReaders.load(), 1);
    rw.WriteLock();
    EXPECT_EQ(rw.WriteUnlock(), 0);
}

TEST(WSemaphore, ReleaseStopsAtTheMaximum)
{
    WSemaphore sem(0, 3);
    EXPECT_TRUE(sem.Release(5));
    EXPECT_EQ(sem.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(sem.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(sem.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(sem.Wait(0), WAIT_TIMEOUT);
}

TEST(WSemaphore, TimedWaitExpiresAndInfiniteWaitWakesOnRelease)
{
    WSemaphore sem(0, 1);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(sem.Wait(120), WAIT_TIMEOUT);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, 110ms);
    EXPECT_LT(waited, kGenerous);

    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        sem.Release(1);
    });
    EXPECT_EQ(sem.Wait(-1), WAIT_OBJECT_0);
    releaser.join();
}

class ClockOffset : public ::testing::Test
{
protected:
    void TearDown() override { SetClockOffsetForTesting(0); }
};

TEST_F(ClockOffset, TickIntervalsSurviveTheWrap)
{
    // Put the tick 5 ms before the 32-bit wrap, then move it on by 12 ms through the seam.
    const uint32_t now = GetTickCount();
    const int64_t offset = static_cast<int64_t>(0xFFFFFFFFu - now) - 5;
    SetClockOffsetForTesting(offset);
    const uint32_t before = GetTickCount();
    SetClockOffsetForTesting(offset + 12);
    const uint32_t after = GetTickCount();
    EXPECT_LT(after, before) << "the tick should have wrapped";
    const uint32_t interval = after - before;
    EXPECT_GE(interval, 12u);
    EXPECT_LT(interval, 1000u);
}

TEST_F(ClockOffset, OffsetMovesBothClocks)
{
    const uint64_t us0 = GetMicroseconds();
    const uint32_t ms0 = GetMilliseconds();
    SetClockOffsetForTesting(60000);
    EXPECT_GE(GetMicroseconds() - us0, 60000000u);
    EXPECT_GE(GetMilliseconds() - ms0, 60000u);
}

TEST(WClock, SleepZeroReturnsAtOnce)
{
    // A thousand zero sleeps that returned at once take microseconds; sleeping even the
    // shortest real step in each would take at least a second.
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i)
        SleepMs(0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
}
