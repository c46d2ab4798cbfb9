// The wheel driven by a hand-set clock: every pass is run by the test, so the due tick of each
// expiry is exact.
#include "sessionmanager/timers/slotbitmap.h"
#include "sessionmanager/timers/timermanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

namespace {

class RecursiveLock : public VelLock
{
public:
    void Lock() override { m_mutex.lock(); }
    void Unlock() override { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

class ManualWheel : public VelTimer<TobTimerNotify>
{
public:
    explicit ManualWheel(int64_t startMs = 0) : m_now(startMs) { Init(&ManualWheel::OnExpiry, this, &m_lock); }

    int64_t GetTime() override { return m_now; }

    // Moves the clock and runs one pass; returns the ids fired by it.
    std::vector<uint32_t> At(int64_t ms)
    {
        m_now = ms;
        m_fired.clear();
        Tick();
        return m_fired;
    }

    bool Arm(int32_t id, int32_t mode, uint32_t ms, uint64_t extra = 0)
    {
        TobTimerNotify n{};
        n.notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        n.extra = extra;
        return SetTimer(id, mode, ms, &n);
    }

    std::vector<uint64_t> m_extras;
    std::function<void(uint32_t)> m_onFire;

private:
    static void OnExpiry(void* context, uint8_t group, uint32_t id, const TobTimerNotify* notify)
    {
        auto* self = static_cast<ManualWheel*>(context);
        EXPECT_EQ(group, kNoGroup);
        self->m_fired.push_back(id);
        self->m_extras.push_back(notify->extra);
        if (self->m_onFire)
            self->m_onFire(id);
    }

    RecursiveLock m_lock;
    int64_t m_now;
    std::vector<uint32_t> m_fired;
};

using Ids = std::vector<uint32_t>;
constexpr int32_t kOneShot = ManualWheel::MODE_ONESHOT;
constexpr int32_t kPeriodic = ManualWheel::MODE_PERIODIC;

TEST(TimerWheel, ShortOneShotFiresAtNextPass)
{
    for (uint32_t ms : {0u, 5u, 9u})
    {
        ManualWheel w(1000);
        const int32_t id = w.AllocTimer();
        ASSERT_TRUE(w.Arm(id, kOneShot, ms, 77));
        EXPECT_EQ(w.At(1000), Ids{static_cast<uint32_t>(id)}) << ms;
        EXPECT_EQ(w.m_extras, std::vector<uint64_t>{77});
        EXPECT_FALSE(w.IsTimerSet(id));
        EXPECT_TRUE(w.At(1010).empty());
    }
}

TEST(TimerWheel, OneShotFiresOnItsTickNotBefore)
{
    ManualWheel w;
    const int32_t id = w.AllocTimer();
    ASSERT_TRUE(w.Arm(id, kOneShot, 2000));
    EXPECT_TRUE(w.At(1000).empty());
    EXPECT_TRUE(w.At(1999).empty());
    EXPECT_EQ(w.At(2000), Ids{0});
    EXPECT_TRUE(w.At(4000).empty());
}

TEST(TimerWheel, PeriodicLimitsAndEveryTick)
{
    ManualWheel w;
    const int32_t id = w.AllocTimer();
    EXPECT_FALSE(w.Arm(id, kPeriodic, 9));
    EXPECT_FALSE(w.IsTimerSet(id));
    ASSERT_TRUE(w.Arm(id, kPeriodic, 10));
    for (int tick = 1; tick <= 20; ++tick)
        EXPECT_EQ(w.At(tick * 10), Ids{0}) << "tick " << tick;
    // Two ticks in one pass fire it once: the next expiry counts from the last processed tick.
    EXPECT_EQ(w.At(220), Ids{0});
}

TEST(TimerWheel, ArgumentLimits)
{
    ManualWheel w;
    const int32_t id = w.AllocTimer();
    EXPECT_TRUE(w.Arm(id, kOneShot, VelTimer<TobTimerNotify>::kMaxIntervalMs));
    EXPECT_EQ(VelTimer<TobTimerNotify>::kMaxIntervalMs, 10485750u);
    EXPECT_FALSE(w.Arm(id, kOneShot, 10485751));
    EXPECT_FALSE(w.Arm(id, 2, 100));
    EXPECT_FALSE(w.Arm(id, -1, 100));
    EXPECT_FALSE(w.Arm(-1, kOneShot, 100));
    EXPECT_FALSE(w.Arm(200000, kOneShot, 100));
    EXPECT_FALSE(w.SetTimer(id, kOneShot, 100, nullptr));
    // Refusals leave the earlier arming in place.
    EXPECT_TRUE(w.IsTimerSet(id));
    EXPECT_FALSE(w.KillTimer(-1));
    EXPECT_FALSE(w.FreeTimer(200000));
    EXPECT_FALSE(w.IsTimerSet(200000));
}

TEST(TimerWheel, LongestIntervalFiresAfterAlmostAFullTurn)
{
    ManualWheel w;
    const int32_t id = w.AllocTimer();
    ASSERT_TRUE(w.Arm(id, kOneShot, 10485750));
    // Walk the clock in 2 s steps (each pass catches up at most 200 ticks).
    int64_t t = 0;
    size_t fired = 0;
    while (t < 10485750 - 2000)
    {
        t += 2000;
        fired += w.At(t).size();
    }
    EXPECT_EQ(fired, 0u);
    EXPECT_EQ(w.At(10485750), Ids{0});
}

TEST(TimerWheel, StallIsSkippedNotCaughtUp)
{
    ManualWheel w;
    const uint32_t a = static_cast<uint32_t>(w.AllocTimer());
    const uint32_t b = static_cast<uint32_t>(w.AllocTimer());
    ASSERT_TRUE(w.Arm(a, kOneShot, 1000));
    ASSERT_TRUE(w.Arm(b, kPeriodic, 100));
    EXPECT_EQ(w.At(500), Ids{b}) << "a 50-tick pass fires the periodic timer once";
    // Ten seconds without a pass: no burst.
    EXPECT_TRUE(w.At(10500).empty());
    // Each timer fires its remaining time after the stall: a had 500 ms left, b 100 ms.
    EXPECT_TRUE(w.At(10590).empty());
    EXPECT_EQ(w.At(10600), Ids{b});
    EXPECT_EQ(w.At(10990), Ids{b});
    EXPECT_EQ(w.At(11000), Ids{a});
}

TEST(TimerWheel, GapOfTwoSecondsStillCatchesUp)
{
    ManualWheel w;
    const int32_t id = w.AllocTimer();
    ASSERT_TRUE(w.Arm(id, kOneShot, 1500));
    EXPECT_EQ(w.At(2000), Ids{0}) << "200 ticks is a backlog, not a stall";
}

TEST(TimerWheel, WheelWrapsAroundSlotZero)
{
    const int64_t start = (static_cast<int64_t>(1) << 20) * 10 - 50; // five ticks before the wrap
    ManualWheel w(start);
    const int32_t id = w.AllocTimer();
    ASSERT_TRUE(w.Arm(id, kOneShot, 100));
    EXPECT_TRUE(w.At(start + 40).empty());
    EXPECT_TRUE(w.At(start + 90).empty());
    EXPECT_EQ(w.At(start + 100), Ids{0});
}

TEST(TimerWheel, FreedIdIsHandedOutNext)
{
    ManualWheel w;
    const int32_t a = w.AllocTimer(), b = w.AllocTimer(), c = w.AllocTimer();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    ASSERT_TRUE(w.Arm(b, kPeriodic, 100));
    EXPECT_TRUE(w.FreeTimer(b));
    EXPECT_EQ(w.AllocTimer(), b);
    EXPECT_EQ(w.AllocTimer(), 3);
    // The freed armed timer was unscheduled with it.
    EXPECT_TRUE(w.At(500).empty());
}

TEST(TimerWheel, StateRules)
{
    ManualWheel w;
    const int32_t id = w.AllocTimer();
    EXPECT_FALSE(w.KillTimer(id)) << "idle";
    EXPECT_FALSE(w.IsTimerSet(id));
    ASSERT_TRUE(w.Arm(id, kOneShot, 100));
    EXPECT_TRUE(w.IsTimerSet(id));
    EXPECT_TRUE(w.KillTimer(id));
    EXPECT_FALSE(w.KillTimer(id));
    EXPECT_TRUE(w.At(200).empty());
    EXPECT_TRUE(w.FreeTimer(id));
    EXPECT_FALSE(w.FreeTimer(id)) << "already free";
    EXPECT_FALSE(w.Arm(id, kOneShot, 100)) << "arming a freed timer";
    EXPECT_FALSE(w.Arm(5000, kOneShot, 100)) << "an id never handed out";
    EXPECT_FALSE(w.FreeTimer(5000));
}

TEST(TimerWheel, RearmingMovesTheExpiry)
{
    ManualWheel w;
    const int32_t id = w.AllocTimer();
    ASSERT_TRUE(w.Arm(id, kPeriodic, 1000));
    EXPECT_TRUE(w.At(300).empty());
    ASSERT_TRUE(w.Arm(id, kPeriodic, 100)); // one new interval after tick 30
    EXPECT_TRUE(w.At(390).empty());
    EXPECT_EQ(w.At(400), Ids{0});
    EXPECT_EQ(w.At(500), Ids{0});
    EXPECT_TRUE(w.At(1000).size() == 1) << "the old 1000 ms expiry is gone";
}

TEST(TimerWheel, OneSlotFiresInArmingOrderAndHandlersMayKill)
{
    ManualWheel w;
    std::vector<int32_t> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(w.AllocTimer());
    for (int i : {2, 0, 3, 1})
        ASSERT_TRUE(w.Arm(ids[i], kOneShot, 100));
    // The first expiry kills a timer due in the same slot and re-arms another for later.
    w.m_onFire = [&](uint32_t id) {
        if (id == 2)
        {
            EXPECT_TRUE(w.KillTimer(ids[3]));
            EXPECT_TRUE(w.Arm(ids[1], kOneShot, 200));
        }
    };
    EXPECT_EQ(w.At(100), (Ids{2, 0}));
    w.m_onFire = nullptr;
    EXPECT_EQ(w.At(300), Ids{1});
}

TEST(TimerWheel, ExhaustionAndMemoryReservedOnlyWhenUsed)
{
    ManualWheel w;
    EXPECT_FALSE(w.HasReservedSlots());
    for (int32_t i = 0; i < VelTimer<TobTimerNotify>::kMaxTimers; ++i)
        ASSERT_EQ(w.AllocTimer(), i);
    EXPECT_EQ(w.AllocTimer(), -1);
    EXPECT_EQ(w.GetFreeCount(), 0);
    EXPECT_FALSE(w.HasReservedSlots()) << "allocating ids does not reserve the slot table";
    ASSERT_TRUE(w.Arm(199999, kOneShot, 50));
    EXPECT_TRUE(w.HasReservedSlots());
    EXPECT_TRUE(w.FreeTimer(77));
    EXPECT_EQ(w.AllocTimer(), 77);
    w.Reset();
    EXPECT_FALSE(w.HasReservedSlots());
    EXPECT_EQ(w.GetFreeCount(), VelTimer<TobTimerNotify>::kMaxTimers);
    EXPECT_FALSE(w.IsTimerSet(199999));
    EXPECT_EQ(w.AllocTimer(), 0);
}

} // namespace

// Releasing the table visits only the marked slots, so the marks must name every one of them:
// at both ends of a word, of a summary word and of the table.
TEST(TimerWheel, SlotBitmapVisitsEverySetSlotInOrder)
{
    constexpr uint32_t kSlots = VelTimer<TobTimerNotify>::kSlotCount;
    SlotBitmap<kSlots> bits;
    ASSERT_TRUE(bits.Reserve());
    std::vector<uint32_t> visited;
    bits.ForEachSet([&](uint32_t s) { visited.push_back(s); });
    EXPECT_TRUE(visited.empty());
    const std::vector<uint32_t> set = {0, 1, 63, 64, 4095, 4096, 70000, kSlots - 64, kSlots - 1};
    for (uint32_t s : set)
        bits.Set(s);
    bits.Set(500);
    bits.Clear(500);
    bits.ForEachSet([&](uint32_t s) { visited.push_back(s); });
    EXPECT_EQ(visited, set);
}

// Lists of armed timers spread over the table, its first and last slot among them, are all
// given back by a reset (the leak checker sees any left) and the wheel works after it.
TEST(TimerWheel, ResetGivesBackEveryArmedSlotList)
{
    ManualWheel w(10);
    constexpr uint32_t kLongest = VelTimer<TobTimerNotify>::kMaxIntervalMs;
    const uint32_t intervals[] = {10, 20, 640, 650, 40960, kLongest - 10, kLongest};
    for (uint32_t ms : intervals)
        ASSERT_TRUE(w.Arm(w.AllocTimer(), kOneShot, ms)) << ms;
    w.Reset();
    EXPECT_FALSE(w.HasReservedSlots());
    const int32_t id = w.AllocTimer();
    ASSERT_TRUE(w.Arm(id, kOneShot, 10));
    EXPECT_EQ(w.At(20), Ids{static_cast<uint32_t>(id)});
}
