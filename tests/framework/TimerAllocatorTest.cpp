// The timer allocator component, driven on a manual clock: the wheel advances in 1 ms steps, so
// every fire time is exact and no test sleeps.
#include "ComponentTestUtil.h"

#include "framework/FramePtr.h"
#include "framework/TimerAllocator.h"
#include "wbase/WClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using FRAMEWORKSDK::CFramePtr;
using WBASELIB::WManualClock;
using frametest::FakeOuter;

namespace {

// Collects the thread times at which a mode-5 target was notified.
struct Probe
{
    // Without a clock the probe still counts notifications, but records 0 for each time.
    const WManualClock* clock = nullptr;
    uint32_t start = 0;
    // Handed back to the allocator after each notification: 0 keeps the timer, while the tests
    // show that 1 and -1 both end it.
    int result = 0;
    std::vector<uint32_t> times;
    std::vector<uint32_t> ids;
    // Runs after the time and id are stored, so a hook that looks at times.size() already counts
    // the notification it is running in.
    std::function<void(uint32_t)> during;

    static int OnTimer(uint32_t id, void* user)
    {
        auto* probe = static_cast<Probe*>(user);
        probe->times.push_back(probe->clock ? probe->clock->Now() - probe->start : 0);
        probe->ids.push_back(id);
        if (probe->during)
            probe->during(id);
        return probe->result;
    }
    // The target carries this probe's address as its user pointer, so the probe has to stay where
    // it is, neither moved nor destroyed, for as long as the timer can fire.
    WBASE_NOTIFY Target() { return FrameTimerNotify(&Probe::OnTimer, this); }
};

// Answers every notification with the HRESULT given at construction and counts the calls, so a
// test can tell a timer that goes on from one that ended after its first call.
class SinkProbe : public IWTimer
{
public:
    explicit SinkProbe(HRESULT result) : m_result(result) {}
    HRESULT OnTimer(uint32_t) override
    {
        ++calls;
        return m_result;
    }
    int calls = 0;

private:
    HRESULT m_result;
};

// The framework's instance: tick 100 ms, levels of 100, 1000 and 10000 ms.
class TimerAllocatorTest : public ::testing::Test
{
protected:
    static constexpr uint32_t kStart = 5000000;

    void SetUp() override { ASSERT_TRUE(m_timers.Start(false)); }

    // Thread time: milliseconds since Start.
    uint32_t Now() const { return m_clock.Now() - kStart; }
    // Pumps after each single millisecond. One large Advance followed by one Pump would give every
    // tick that fell due in between the same recorded time.
    void RunFor(uint32_t ms)
    {
        for (uint32_t i = 0; i < ms; ++i)
        {
            m_clock.Advance(1);
            m_timers.Pump();
        }
    }
    // The subtraction is unsigned, so threadTime must not lie before Now(); an earlier time would
    // wrap to about four billion steps.
    void RunUntil(uint32_t threadTime) { RunFor(threadTime - Now()); }
    Probe MakeProbe(int result = 0)
    {
        Probe probe;
        probe.clock = &m_clock;
        probe.start = kStart;
        probe.result = result;
        return probe;
    }
    // The notify structure is a local that is gone when Set returns. The tests therefore rely on
    // SetTimer not needing it afterwards, while the probe behind it must live on.
    uint32_t Set(uint32_t interval, Probe& probe)
    {
        const WBASE_NOTIFY target = probe.Target();
        return m_timers.SetTimer(interval, &target);
    }

    // The clock and the outer object are declared before the allocator because its constructor
    // takes both; members are destroyed in reverse order, so they also outlive it.
    WManualClock m_clock{kStart};
    FakeOuter m_outer;
    CTimerAllocator m_timers{&m_outer, m_clock, 100, 10000};
};

// Levels grow tenfold from the tick for as long as they fit the range: with 100/999 the next level
// of 1000 does not fit, so one remains. A range of 50 still yields the tick level, while 5, 10 or
// a zero tick yield an empty table, with which Start fails.
TEST(TimerAllocatorLevelsTest, LevelTableFollowsTickAndRange)
{
    WManualClock clock;
    struct Case
    {
        uint32_t tick, range;
        std::vector<uint32_t> granularities;
    };
    const Case cases[] = {
        {100, 10000, {100, 1000, 10000}},
        {10, 10000, {10, 100, 1000, 10000}},
        {10000, 10000, {10000}},
        {100, 50, {100}},
        {100, 999, {100}},
        {100, 5, {}},
        {100, 10, {}},
        {0, 1000, {}},
    };
    for (const Case& c : cases)
    {
        CTimerAllocator timers(nullptr, clock, c.tick, c.range);
        ASSERT_EQ(timers.GetLevelCount(), c.granularities.size()) << c.tick << "/" << c.range;
        for (uint32_t i = 0; i < c.granularities.size(); ++i)
            EXPECT_EQ(timers.GetGranularity(i), c.granularities[i]);
        EXPECT_EQ(timers.Start(false), !c.granularities.empty()) << "an empty table cannot start";
    }
}

// In these cases a coarser level is taken when what the interval leaves over is small beside the
// interval itself. 5500 leaves 500 over whole seconds and stays on level 1, but 2500 also leaves
// 500, a fifth of its length, and drops to level 0. Likewise 25000 is refused by level 2 and lands
// on level 1.
TEST_F(TimerAllocatorTest, IntervalsChooseTheirLevel)
{
    const std::pair<uint32_t, uint32_t> cases[] = {
        {2000, 1}, {2500, 0}, {1200, 0}, {5000, 1}, {5500, 1}, {20000, 2}, {25000, 1},
        {12000, 1}, {150, 0}, {50, 0}, {0, 0}, {999, 0}, {1000, 1}, {100000, 2},
    };
    for (const auto& [interval, level] : cases)
        EXPECT_EQ(m_timers.LevelOf(interval), level) << interval;
}

struct ScheduleCase
{
    const char* name;
    uint32_t interval;
    uint32_t setAt;              // thread time of SetTimer
    // Must not be empty, because the test runs the clock up to the last entry.
    std::vector<uint32_t> fires; // thread times of the first notifications
};

// GoogleTest finds this overload by argument lookup and prints the case's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const ScheduleCase& c, std::ostream* os) { *os << c.name; }

class TimerScheduleTest : public TimerAllocatorTest, public ::testing::WithParamInterface<ScheduleCase>
{
};

// The clock stops exactly at the last expected time, so a late, missing or additional earlier
// notification makes the two lists differ.
TEST_P(TimerScheduleTest, FiresOnItsLevelsExaminations)
{
    const ScheduleCase& c = GetParam();
    Probe probe = MakeProbe();
    RunUntil(c.setAt);
    ASSERT_NE(Set(c.interval, probe), 0u);
    RunUntil(c.fires.back());
    EXPECT_EQ(probe.times, c.fires);
}

// Set at 300, a 2000 ms timer has 300 ms left at 2000 and fires there; set at 700 it has 700 ms
// left, so it waits for 3000. Exactly half a step left is not yet due: 5500 has 500 ms left at
// 5000 and fires at 6000, and 150 on the 100 ms level has 50 left at 100 and fires at 200. Later
// notifications keep the same spacing, hence 12000 and not 11000.
INSTANTIATE_TEST_SUITE_P(
    Framework, TimerScheduleTest,
    ::testing::Values(
        // Level 1 is examined every 1000 ms of thread time; a timer fires once less than 500 ms
        // of its interval remain.
        ScheduleCase{"TwoSecondsFromZero", 2000, 0, {2000, 4000, 6000}},
        ScheduleCase{"TwoSecondsEarlyInASecond", 2000, 300, {2000, 4000, 6000}},
        ScheduleCase{"TwoSecondsLateInASecond", 2000, 700, {3000, 5000, 7000}},
        ScheduleCase{"TwoAndAHalfSeconds", 2500, 0, {2500, 5000, 7500}},
        ScheduleCase{"HundredFifty", 150, 0, {200, 400, 600}},
        ScheduleCase{"Fifty", 50, 0, {100, 200, 300}},
        ScheduleCase{"Zero", 0, 0, {100, 200, 300}},
        ScheduleCase{"TwelveHundred", 1200, 0, {1200, 2400}},
        ScheduleCase{"FiveAndAHalfSeconds", 5500, 0, {6000, 12000}},
        ScheduleCase{"TwentySeconds", 20000, 0, {20000, 40000}}),
    [](const ::testing::TestParamInfo<ScheduleCase>& info) { return std::string(info.param.name); });

// The sign of the result does not matter: -1 ends a timer just as 1 does. The timer returning 0
// gets its ten notifications in 1000 ms and is the one still counted.
TEST_F(TimerAllocatorTest, NonZeroResultEndsTheTimer)
{
    Probe once = MakeProbe(1);
    Probe kept = MakeProbe(0);
    Probe negative = MakeProbe(-1);
    Set(100, once);
    Set(100, kept);
    Set(100, negative);
    RunFor(1000);
    EXPECT_EQ(once.times.size(), 1u);
    EXPECT_EQ(negative.times.size(), 1u);
    EXPECT_EQ(kept.times.size(), 10u);
    EXPECT_EQ(m_timers.CountTimers(), 1u);
}

// S_FALSE is a success code in COM terms, yet it ends the timer like a failure, so the test has to
// be for S_OK itself and not for SUCCEEDED.
TEST_F(TimerAllocatorTest, SinkTimersEndOnAnythingButSOk)
{
    SinkProbe keeps(S_OK), fails(E_FAIL), declines(S_FALSE);
    for (IWTimer* sink : {static_cast<IWTimer*>(&keeps), static_cast<IWTimer*>(&fails),
                          static_cast<IWTimer*>(&declines)})
    {
        const WBASE_NOTIFY target = FrameTimerNotify(sink);
        ASSERT_NE(m_timers.SetTimer(200, &target), 0u);
    }
    RunFor(2000);
    EXPECT_EQ(keeps.calls, 10);
    EXPECT_EQ(fails.calls, 1);
    EXPECT_EQ(declines.calls, 1);
}

// SetTimer accepts these modes and returns an id. The timers are still there after the examination
// at 1000, when they are not due, and are dropped at 2000 when they are.
TEST_F(TimerAllocatorTest, TargetOfAnotherModeEndsUnnotifiedAtItsFirstDueTime)
{
    for (uint32_t mode : {0u, 6u, 7u})
    {
        WBASE_NOTIFY target{};
        target.nNotifyMode = mode;
        target.nThreadID = 12345; // a queue id that must never be posted to
        ASSERT_NE(m_timers.SetTimer(2000, &target), 0u);
    }
    RunUntil(1000);
    EXPECT_EQ(m_timers.CountTimers(), 3u);
    RunUntil(2000);
    EXPECT_EQ(m_timers.CountTimers(), 0u);
}

// With nothing to call there is no result that could end the timer, so both are still counted
// after 3000 ms, well past their first due time.
TEST_F(TimerAllocatorTest, TargetWithoutPointerIsNeverCalledAndNeverEnds)
{
    WBASE_NOTIFY sinkless = FrameTimerNotify(static_cast<IWTimer*>(nullptr));
    WBASE_NOTIFY functionless = FrameTimerNotify(static_cast<FrameTimerProc>(nullptr), nullptr);
    ASSERT_NE(m_timers.SetTimer(100, &sinkless), 0u);
    ASSERT_NE(m_timers.SetTimer(100, &functionless), 0u);
    RunFor(3000);
    EXPECT_EQ(m_timers.CountTimers(), 2u);
}

// The probe returns 0, so it is the kill inside the second notification that ends the timer and
// not its result. KillTimer has to work while the allocator is in the middle of notifying that
// same timer.
TEST_F(TimerAllocatorTest, KillFromItsOwnNotificationStopsIt)
{
    Probe probe = MakeProbe();
    HRESULT killResult = E_FAIL;
    probe.during = [&](uint32_t id) {
        if (probe.times.size() == 2)
            killResult = m_timers.KillTimer(id);
    };
    Set(100, probe);
    RunFor(1000);
    EXPECT_EQ(killResult, S_OK);
    EXPECT_EQ(probe.times.size(), 2u);
    EXPECT_EQ(m_timers.CountTimers(), 0u);
}

// The kill falls in the pass at 300. The victim was notified at 100 and 200 and comes after the
// killer in that pass, which leaves it at two; examining timers in another order would give three.
TEST_F(TimerAllocatorTest, KillOfAnotherTimerDuringAnExaminationSkipsItAtOnce)
{
    Probe victim = MakeProbe();
    Probe killer = MakeProbe();
    const uint32_t victimId = Set(100, victim);
    // Newer timers are examined first, so the killer runs before the victim in each pass.
    killer.during = [&](uint32_t) {
        if (killer.times.size() == 3)
            m_timers.KillTimer(victimId);
    };
    Set(100, killer);
    RunFor(1000);
    EXPECT_EQ(victim.times.size(), 2u) << "the victim is passed over in the very pass of the kill";
    EXPECT_EQ(killer.times.size(), 10u);
    EXPECT_EQ(m_timers.CountTimers(), 1u);
}

// In 250 ms the timer fires at 100 and 200. The further 1000 ms at the end show that nothing is
// left behind that could still notify the probe.
TEST_F(TimerAllocatorTest, KillFromOutsideRemovesTheTimerBeforeReturning)
{
    Probe probe = MakeProbe();
    const uint32_t id = Set(100, probe);
    RunFor(250);
    EXPECT_EQ(m_timers.KillTimer(id), S_OK);
    EXPECT_EQ(m_timers.CountTimers(), 0u);
    EXPECT_EQ(m_timers.KillTimer(id), S_OK) << "an id that is not live is accepted";
    EXPECT_EQ(m_timers.KillTimer(777), S_OK);
    RunFor(1000);
    EXPECT_EQ(probe.times.size(), 2u);
}

// The parent fires at 100 and ends itself by returning 1. The child set during that call counts
// its 300 ms from there, which gives 400, 700 and 1000. The new timer joins the level while it is
// being examined.
TEST_F(TimerAllocatorTest, SetTimerFromANotificationOfTheSameLevel)
{
    Probe child = MakeProbe();
    Probe parent = MakeProbe(1);
    uint32_t childId = 0;
    parent.during = [&](uint32_t) { childId = Set(300, child); };
    Set(100, parent);
    RunFor(1000);
    ASSERT_NE(childId, 0u);
    EXPECT_EQ(child.times, (std::vector<uint32_t>{400, 700, 1000}));
}

// Numbering begins at 1 again after a restart, so an id kept from before Stop can name a different
// timer afterwards.
TEST_F(TimerAllocatorTest, IdsCountUpAndStartOverAfterStop)
{
    Probe probe = MakeProbe();
    EXPECT_EQ(Set(100, probe), 1u);
    EXPECT_EQ(Set(100, probe), 2u);
    EXPECT_EQ(Set(100, probe), 3u);
    EXPECT_EQ(m_timers.KillTimer(2), S_OK);
    EXPECT_EQ(Set(100, probe), 4u) << "a killed id is not handed out again";
    m_timers.Stop();
    EXPECT_EQ(m_timers.CountTimers(), 0u);
    ASSERT_TRUE(m_timers.Start(false));
    EXPECT_EQ(Set(100, probe), 1u);
}

// SetTimer reports refusal with id 0, for a null target as well as for a service that is not
// running. Pump may still be called after Stop; it then notifies nobody.
TEST_F(TimerAllocatorTest, ServiceRefusesWorkWhileStopped)
{
    Probe probe = MakeProbe();
    EXPECT_EQ(m_timers.SetTimer(100, nullptr), 0u);
    const uint32_t id = Set(100, probe);
    m_timers.Stop();
    EXPECT_EQ(Set(100, probe), 0u);
    EXPECT_EQ(m_timers.KillTimer(id), E_UNEXPECTED);
    RunFor(500);
    EXPECT_TRUE(probe.times.empty()) << "a stopped service forgets its timers";

    CTimerAllocator fresh(nullptr, m_clock, 100, 10000);
    const WBASE_NOTIFY target = probe.Target();
    EXPECT_EQ(fresh.SetTimer(100, &target), 0u) << "not started yet";
    EXPECT_EQ(fresh.KillTimer(1), E_UNEXPECTED);
}

// The vector gets its full size before the first Set, since the targets hold the addresses of its
// elements and growing it would move them.
TEST_F(TimerAllocatorTest, ManyTimersOfOneLevelAllFire)
{
    // More timers than one block of records.
    std::vector<Probe> probes(250, MakeProbe());
    for (Probe& probe : probes)
        ASSERT_NE(Set(1000, probe), 0u);
    RunFor(3000);
    for (const Probe& probe : probes)
        EXPECT_EQ(probe.times, (std::vector<uint32_t>{1000, 2000, 3000}));
}

// The notification at 4000 comes before the wrap and the one at 5000 after it, when the clock
// reads 904. Unsigned subtraction still gives 904 - 0xFFFFF000 = 5000, and the spacing of 1000 ms
// must not change.
TEST(TimerAllocatorClockTest, KeepsTimeAcrossTheTickWrap)
{
    constexpr uint32_t kStart = 0xFFFFF000u; // wraps 4096 ms after Start
    WManualClock clock(kStart);
    CTimerAllocator timers(nullptr, clock, 100, 10000);
    ASSERT_TRUE(timers.Start(false));
    Probe probe;
    probe.clock = &clock;
    probe.start = kStart;
    const WBASE_NOTIFY target = probe.Target();
    ASSERT_NE(timers.SetTimer(1000, &target), 0u);
    for (int i = 0; i < 10000; ++i)
    {
        clock.Advance(1);
        timers.Pump();
    }
    std::vector<uint32_t> expected;
    for (uint32_t t = 1000; t <= 10000; t += 1000)
        expected.push_back(t);
    EXPECT_EQ(probe.times, expected);
}

// The jump makes 500000 / 100 = 5000 ticks due in a single Pump. The test accepts from 1 to 1000
// notifications for it, and then requires exactly ten for the next 1000 ms, so no backlog may
// trickle in later.
TEST(TimerAllocatorClockTest, SurvivesALargeJumpOfTheClock)
{
    WManualClock clock(1000);
    CTimerAllocator timers(nullptr, clock, 100, 10000);
    ASSERT_TRUE(timers.Start(false));
    Probe probe;
    probe.clock = &clock;
    probe.start = 1000;
    const WBASE_NOTIFY target = probe.Target();
    ASSERT_NE(timers.SetTimer(100, &target), 0u);
    // Far more due ticks than the request queue holds: the surplus examinations are dropped.
    clock.Advance(500000);
    timers.Pump();
    const size_t afterJump = probe.times.size();
    EXPECT_GE(afterJump, 1u);
    EXPECT_LE(afterJump, 1000u);
    for (int i = 0; i < 1000; ++i)
    {
        clock.Advance(1);
        timers.Pump();
    }
    EXPECT_EQ(probe.times.size(), afterJump + 10) << "the wheel runs normally afterwards";
}

// References taken through the service interface are counted on the outer object, and asking it
// for IUnknown yields the outer object's identity. Both pointers have to be released for the count
// to return to 0.
TEST_F(TimerAllocatorTest, InterfaceIsAnsweredThroughTheOuterObject)
{
    CFramePtr<ITimerAllocator> service;
    ASSERT_EQ(m_timers.NonDelegatingQueryInterface(IID_ITimerAllocator, service.Out()), S_OK);
    EXPECT_EQ(m_outer.refs.load(), 1u);
    Probe probe = MakeProbe();
    const WBASE_NOTIFY target = probe.Target();
    EXPECT_EQ(service->SetTimer(100, &target), 1u);
    CFramePtr<IUnknown> unknown;
    EXPECT_EQ(service->QueryInterface(IID_IUnknown, unknown.Out()), S_OK);
    EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(&m_outer));
    unknown.Reset();
    service.Reset();
    EXPECT_EQ(m_outer.refs.load(), 0u);
}

// The real timer thread on the process clock, briefly.
struct CountingTarget
{
    // Atomic because the timer thread increments it while the test thread reads it.
    std::atomic<int> calls{0};
    static int OnTimer(uint32_t, void* user)
    {
        ++static_cast<CountingTarget*>(user)->calls;
        return 0;
    }
};

// Polls every 5 ms and looks once more after the last sleep. The timeout counts nominal sleep
// time, so on a busy machine the real wait can be longer.
bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 5)
    {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// This constructor takes no clock, so the allocator runs by itself and nothing here calls Pump.
// Counts are compared with bounds, since real scheduling gives no exact times.
TEST(TimerAllocatorThreadTest, TimerThreadNotifiesUntilKilled)
{
    CTimerAllocator timers(nullptr, 10, 1000);
    ASSERT_TRUE(timers.Start(false));
    EXPECT_TRUE(timers.Start(false)) << "starting a running service changes nothing";
    CountingTarget target;
    const WBASE_NOTIFY notify = FrameTimerNotify(&CountingTarget::OnTimer, &target);
    const uint32_t id = timers.SetTimer(20, &notify);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitFor([&] { return target.calls.load() >= 5; }, 3000));
    ASSERT_EQ(timers.KillTimer(id), S_OK);
    const int atKill = target.calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A notification already under way on the timer thread may still finish.
    EXPECT_LE(target.calls.load(), atKill + 1) << "no new notification after KillTimer returned";
    timers.Stop();
    EXPECT_EQ(timers.KillTimer(id), E_UNEXPECTED);
    ASSERT_TRUE(timers.Start(false)) << "a stopped service starts again";
    EXPECT_EQ(timers.SetTimer(20, &notify), 1u);
}

TEST(TimerAllocatorThreadTest, DestroyingARunningServiceEndsItsThread)
{
    // Declared outside the inner block so that it outlives the service and its count can still be
    // read after the destructor has run.
    CountingTarget target;
    {
        CTimerAllocator timers(nullptr, 10, 1000);
        ASSERT_TRUE(timers.Start(false));
        const WBASE_NOTIFY notify = FrameTimerNotify(&CountingTarget::OnTimer, &target);
        ASSERT_NE(timers.SetTimer(10, &notify), 0u);
        ASSERT_TRUE(WaitFor([&] { return target.calls.load() >= 2; }, 3000));
    }
    // Read after the destructor returned: an unchanged count 50 ms later shows that no thread is
    // left notifying the target.
    const int atEnd = target.calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(target.calls.load(), atEnd);
}

} // namespace
