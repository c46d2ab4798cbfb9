// The base library's timer manager, driven on a manual clock in 1 ms steps; a few cases run the
// real timer thread briefly.
#include "wbase/WTimerManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using WBASELIB::ITimer;
using WBASELIB::ITimerManager;
using WBASELIB::WManualClock;
using WBASELIB::WTimerManager;

namespace {

// Checks when timers fire, how ids are handed out and when kills take effect. The fixture starts a
// manager on a manual clock, and RunFor follows every 1 ms step with a Pump, so expected times and
// counts are exact. Recorder is the usual sink: it notes each notification, then may run a hook
// that kills or sets timers from inside it. The cases at the end build the manager without that
// clock; those that start it poll atomics with short sleeps, since callbacks then arrive on
// another thread.
constexpr uint32_t kStart = 700000;

// Records the thread times of its notifications.
class Recorder : public ITimer
{
public:
    Recorder(const WManualClock& clock, int result) : m_clock(clock), m_result(result) {}
    // Times are offsets from kStart, so a 100 ms timer set at the start records 100, 200 and so
    // on. Both vectors are filled before the hook runs, which is why a hook sees times.size() == 1
    // during the first notification.
    int OnTimer(uint32_t timerId) override
    {
        times.push_back(m_clock.Now() - kStart);
        ids.push_back(timerId);
        if (during)
            during(timerId);
        return m_result;
    }

    std::vector<uint32_t> times;
    std::vector<uint32_t> ids;
    std::function<void(uint32_t)> during;

private:
    // Held by reference, so the clock must outlive the recorder.
    const WManualClock& m_clock;
    // Handed back to the manager: 1 ends the timer, while 0, -1 and 2 let it go on.
    int m_result;
};

class TimerManagerTest : public ::testing::Test
{
protected:
    // The network's instance by default: one level of 10000 ms.
    void Make(uint32_t tick, uint32_t range)
    {
        m_timers = std::make_unique<WTimerManager>(m_clock, tick, range);
        ASSERT_TRUE(m_timers->Start(true));
    }
    // Each millisecond gets its own Pump. After one large step, every notification would record
    // the time at the end of the step instead of its own.
    void RunFor(uint32_t ms)
    {
        for (uint32_t i = 0; i < ms; ++i)
        {
            m_clock.Advance(1);
            m_timers->Pump();
        }
    }
    Recorder MakeRecorder(int result = 0) { return Recorder(m_clock, result); }

    // Declared before the manager that is built on it, so the manager is destroyed first.
    WManualClock m_clock{kStart};
    std::unique_ptr<WTimerManager> m_timers;
};

TEST_F(TimerManagerTest, NetworkInstanceNotifiesOnItsTenSecondExaminations)
{
    Make(10000, 10000);
    ASSERT_EQ(m_timers->GetLevelCount(), 1u);
    Recorder thirty = MakeRecorder();
    Recorder three = MakeRecorder();
    ASSERT_NE(m_timers->SetTimer(&thirty, 30000), 0u);
    ASSERT_NE(m_timers->SetTimer(&three, 3000), 0u);
    // Examinations come every 10000 ms. The 3000 ms timer therefore waits until 10000 and is then
    // notified once per examination, not three times: six notifications in 60 s.
    RunFor(60000);
    EXPECT_EQ(thirty.times, (std::vector<uint32_t>{30000, 60000}));
    EXPECT_EQ(three.times, (std::vector<uint32_t>{10000, 20000, 30000, 40000, 50000, 60000}))
        << "an interval shorter than the level is rounded up to it";
}

// Counts in the int behind user, which must not be null once a timer runs. The result 0 keeps the
// timer going.
int CountingCallback(uint32_t, void* user)
{
    ++*static_cast<int*>(user);
    return 0;
}

TEST_F(TimerManagerTest, MediaInstanceRunsATenMillisecondCallback)
{
    Make(10, 10000);
    ASSERT_EQ(m_timers->GetLevelCount(), 4u);
    int calls = 0;
    ASSERT_NE(m_timers->SetCallbackTimer(&CountingCallback, &calls, 10), 0u);
    // The interval equals the tick, so 1000 ms must give 1000 / 10 = 100 calls, none lost or
    // doubled.
    RunFor(1000);
    EXPECT_EQ(calls, 100);
}

TEST_F(TimerManagerTest, OnlyAResultOfExactlyOneEndsATimer)
{
    Make(10, 10000);
    Recorder once = MakeRecorder(1);
    Recorder zero = MakeRecorder(0);
    Recorder negative = MakeRecorder(-1);
    Recorder two = MakeRecorder(2);
    for (Recorder* r : {&once, &zero, &negative, &two})
        ASSERT_NE(m_timers->SetTimer(r, 100), 0u);
    // A 100 ms timer is due ten times in this span. The one returning 1 stops after its first
    // notification and leaves the count, so three remain.
    RunFor(1000);
    EXPECT_EQ(once.times.size(), 1u);
    EXPECT_EQ(zero.times.size(), 10u);
    EXPECT_EQ(negative.times.size(), 10u);
    EXPECT_EQ(two.times.size(), 10u);
    EXPECT_EQ(m_timers->CountTimers(), 3u);
}

TEST_F(TimerManagerTest, IdsBelongToRecordsAndComeBackLast)
{
    Make(10, 10000);
    Recorder r = MakeRecorder();
    // Ids start at 1, because 0 is the answer to a refused request.
    EXPECT_EQ(m_timers->SetTimer(&r, 100), 1u);
    EXPECT_EQ(m_timers->SetTimer(&r, 100), 2u);
    EXPECT_EQ(m_timers->SetTimer(&r, 100), 3u);
    m_timers->KillTimer(1);
    EXPECT_EQ(m_timers->CountTimers(), 2u);
    EXPECT_EQ(m_timers->SetTimer(&r, 100), 4u) << "records free before the killed one are used first";
    // A restart begins the order anew: record 1 had been queued behind the unused ones, yet the
    // first timer gets id 1 again.
    m_timers->Stop();
    ASSERT_TRUE(m_timers->Start(true));
    EXPECT_EQ(m_timers->SetTimer(&r, 100), 1u);
}

TEST_F(TimerManagerTest, KilledRecordIsReusedWithItsIdAfterTheOthers)
{
    Make(10, 10000);
    Recorder r = MakeRecorder();
    // One block holds 100 records; use all but the last, then free one.
    std::vector<uint32_t> ids;
    // These take ids 1 to 99 and leave one unused record, id 100. The clock never advances here,
    // so none of them fires.
    for (int i = 0; i < 99; ++i)
        ids.push_back(m_timers->SetTimer(&r, 100000));
    m_timers->KillTimer(ids[10]);
    EXPECT_EQ(m_timers->SetTimer(&r, 100000), 100u) << "the never-used record comes first";
    EXPECT_EQ(m_timers->SetTimer(&r, 100000), ids[10]) << "then the killed record, keeping its id";
}

TEST_F(TimerManagerTest, KillOfUnknownIdsOrWhileStoppedChangesNothing)
{
    Make(10, 10000);
    Recorder r = MakeRecorder();
    const uint32_t id = m_timers->SetTimer(&r, 100);
    // 0 is never a timer's id and 9999 was not handed out, so the running timer must keep its
    // three notifications.
    m_timers->KillTimer(0);
    m_timers->KillTimer(9999);
    EXPECT_EQ(m_timers->CountTimers(), 1u);
    RunFor(300);
    EXPECT_EQ(r.times.size(), 3u);

    // Never started: a kill does nothing, and both ways of setting a timer answer 0.
    WTimerManager idle(m_clock, 10, 10000);
    idle.KillTimer(1);
    EXPECT_EQ(idle.SetTimer(&r, 100), 0u);
    EXPECT_EQ(idle.SetCallbackTimer(&CountingCallback, nullptr, 100), 0u);
    m_timers->Stop();
    m_timers->KillTimer(id);
    EXPECT_EQ(m_timers->SetTimer(&r, 100), 0u);
}

TEST_F(TimerManagerTest, NullSinkOrCallbackIsRefused)
{
    Make(10, 10000);
    EXPECT_EQ(m_timers->SetTimer(nullptr, 100), 0u);
    EXPECT_EQ(m_timers->SetCallbackTimer(nullptr, nullptr, 100), 0u);
}

TEST_F(TimerManagerTest, KillInsideANotificationIsDeferredButImmediatelyEffective)
{
    Make(10, 10000);
    Recorder self = MakeRecorder();
    self.during = [&](uint32_t id) {
        // True during the second notification, at 100 ms. Although the recorder still returns 0,
        // the remaining 400 ms bring no third one.
        if (self.times.size() == 2)
            m_timers->KillTimer(id);
    };
    m_timers->SetTimer(&self, 50);
    RunFor(500);
    EXPECT_EQ(self.times.size(), 2u);
    EXPECT_EQ(m_timers->CountTimers(), 0u);
}

// The deferred kill request names a timer by its id, and ids come back with their records: the
// request must not end a newer timer that took over the record before the request was handled.
TEST_F(TimerManagerTest, DeferredKillNeverEndsANewerTimerOnTheSameRecord)
{
    Make(10, 10000);
    Recorder filler = MakeRecorder();
    // 97 fillers and the three timers below make 100, which leaves no free record. The fillers'
    // interval lies far beyond the 1100 ms this test runs.
    for (int i = 0; i < 97; ++i)
        ASSERT_NE(m_timers->SetTimer(&filler, 1000000), 0u);

    // Walked newest first: killer, then victim, then reuser, all due in the same examination.
    Recorder reuser = MakeRecorder();
    Recorder victim = MakeRecorder();
    Recorder killer = MakeRecorder();
    Recorder newcomer = MakeRecorder();
    const uint32_t reuserId = m_timers->SetTimer(&reuser, 100);
    const uint32_t victimId = m_timers->SetTimer(&victim, 100);
    ASSERT_NE(m_timers->SetTimer(&killer, 100), 0u);
    ASSERT_EQ(m_timers->CountTimers(), 100u) << "the pool's first block is full";

    uint32_t newcomerId = 0;
    // Made inside a notification, this kill leaves a request to be handled later, but the victim
    // must already be passed over in the same walk.
    killer.during = [&](uint32_t) {
        if (killer.times.size() == 1)
            m_timers->KillTimer(victimId);
    };
    // The victim's record is reaped in the same walk, so it is the only free record when the
    // reuser's notification sets a new timer.
    reuser.during = [&](uint32_t) {
        // Only the first notification sets the newcomer; without the check each later one would
        // add another timer.
        if (reuser.times.size() == 1)
            newcomerId = m_timers->SetTimer(&newcomer, 100);
    };
    RunFor(100);
    ASSERT_EQ(killer.times.size(), 1u);
    EXPECT_TRUE(victim.times.empty());
    ASSERT_EQ(newcomerId, victimId) << "the newcomer took over the victim's record and id";
    EXPECT_NE(reuserId, newcomerId);

    // Set at 100 ms, the newcomer is due at 200, 300 and so on up to 1100: ten times. A request
    // matched by id alone would end it early.
    RunFor(1000);
    EXPECT_EQ(newcomer.times.size(), 10u) << "the stale kill request left the newcomer alone";
    EXPECT_TRUE(victim.times.empty());
}

TEST_F(TimerManagerTest, KillFromOutsideANotificationRemovesAtOnce)
{
    Make(10, 10000);
    int calls = 0;
    const uint32_t id = m_timers->SetCallbackTimer(&CountingCallback, &calls, 10);
    // Calls fall at 10, 20, 30, 40 and 50 ms. The kill then comes between two pumps, so the count
    // drops without a further Pump.
    RunFor(55);
    m_timers->KillTimer(id);
    EXPECT_EQ(m_timers->CountTimers(), 0u);
    RunFor(100);
    EXPECT_EQ(calls, 5);
}

TEST_F(TimerManagerTest, InterfaceForwardsToTheManager)
{
    Make(10, 10000);
    ITimerManager* face = m_timers.get();
    Recorder r = MakeRecorder();
    const uint32_t id = face->SetTimer(&r, 20);
    EXPECT_EQ(id, 1u);
    int calls = 0;
    EXPECT_EQ(face->SetCallbackTimer(&CountingCallback, &calls, 20), 2u);
    RunFor(100);
    face->KillTimer(id);
    // The killed timer stays at 100 / 20 = 5 notifications, while the callback timer runs through
    // both spans and reaches 200 / 20 = 10.
    RunFor(100);
    EXPECT_EQ(r.times.size(), 5u);
    EXPECT_EQ(calls, 10);
    face->Stop();
    EXPECT_EQ(face->SetTimer(&r, 20), 0u);
    EXPECT_TRUE(face->Start(false));
}

TEST(TimerManagerThreadTest, RealThreadRunsCallbacksAndStopsCleanly)
{
    std::atomic<int> calls{0};
    // Without captures the lambda converts to a plain function pointer, so the counter has to come
    // through user.
    auto callback = [](uint32_t, void* user) -> int {
        ++*static_cast<std::atomic<int>*>(user);
        return 0;
    };
    WTimerManager timers(10, 10000, nullptr);
    ASSERT_TRUE(timers.Start(true));
    const uint32_t id = timers.SetCallbackTimer(callback, &calls, 10);
    ASSERT_NE(id, 0u);
    // Five calls need about 50 ms; the 3 s limit keeps a busy machine from failing the test.
    for (int waited = 0; waited < 3000 && calls.load() < 5; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(calls.load(), 5);
    timers.Stop();
    // Read after Stop has returned. The 50 ms that follow would hold about five more calls if the
    // thread still ran.
    const int atStop = calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(calls.load(), atStop) << "Stop joins the timer thread";
    ASSERT_TRUE(timers.Start(true));
    EXPECT_EQ(timers.SetCallbackTimer(callback, &calls, 10), 1u);
}

// A sink is destroyed once its timer is killed: a kill from another thread, made while the timer
// thread is inside the timer's notification, returns only after that notification.
TEST(TimerManagerThreadTest, AKillFromAnotherThreadWaitsForTheNotificationUnderWay)
{
    // Declared before the manager, so it outlives the timer thread that writes to it.
    struct Progress
    {
        std::atomic<bool> entered{false};
        std::atomic<bool> ended{false};
    } progress;
    // Holds its first notification open for 100 ms, so the kill can arrive in the middle of it.
    // Later notifications return at once, so both flags describe that first one.
    auto callback = [](uint32_t, void* user) -> int {
        auto* p = static_cast<Progress*>(user);
        if (p->ended.load())
            return 0;
        p->entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        p->ended = true;
        return 0;
    };
    WTimerManager timers(10, 10000, nullptr);
    ASSERT_TRUE(timers.Start(true));
    const uint32_t id = timers.SetCallbackTimer(callback, &progress, 10);
    ASSERT_NE(id, 0u);
    for (int waited = 0; waited < 3000 && !progress.entered.load(); waited += 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(progress.entered.load());
    // The loop above looks every millisecond, so the kill normally starts well inside the 100 ms
    // sleep. Finding ended set afterwards shows that the kill waited.
    timers.KillTimer(id);
    EXPECT_TRUE(progress.ended.load()) << "the kill returned while the notification still ran";
    EXPECT_EQ(timers.CountTimers(), 0u);
    timers.Stop();
}

TEST(TimerManagerThreadTest, EmptyLevelTableCannotStart)
{
    // A range of 5 ms below a tick of 100 ms yields no level, and Start reports that by returning
    // false.
    WTimerManager timers(100, 5, nullptr);
    EXPECT_EQ(timers.GetLevelCount(), 0u);
    EXPECT_FALSE(timers.Start(true));
}

} // namespace
