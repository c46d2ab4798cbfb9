// Named timers on the hand-stepped clock, and once on the event loop's clock.
#include "platform/ui/NamedTimers.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::ui::ManualUiClock;
using platform::ui::NamedTimers;

// Steps a manual clock by hand and checks which named actions ran and at what reading. Record
// builds actions that append a name and the current time to one shared log, so its two lists grow
// together. Tests schedule, advance, then compare the log. The last test takes the Qt clock
// instead, where nothing fires until the event loop is spun.
struct TimerLog
{
    std::vector<std::string> fired;
    std::vector<int64_t> at;
};

class NamedTimersTest : public ::testing::Test
{
protected:
    std::function<void()> Record(const std::string& name)
    {
        return [this, name] {
            log.fired.push_back(name);
            log.at.push_back(clock.NowMs());
        };
    }

    ManualUiClock clock{1000};
    // Declared after the clock it refers to, so it is destroyed first.
    NamedTimers timers{clock};
    TimerLog log;
};

TEST_F(NamedTimersTest, OneShotFiresOnceAtItsDeadline)
{
    timers.CallAfter("once", 250, Record("once"));
    // The clock starts at 1000, so the deadline is 1250 and this stops at 1249.
    clock.Advance(249);
    EXPECT_TRUE(log.fired.empty());
    EXPECT_TRUE(timers.IsScheduled("once"));
    clock.Advance(1);
    clock.Advance(10000);
    EXPECT_EQ(log.fired, (std::vector<std::string>{"once"}));
    EXPECT_EQ(log.at, (std::vector<int64_t>{1250}));
    EXPECT_FALSE(timers.IsScheduled("once"));
}

TEST_F(NamedTimersTest, RepeatingFiresEveryIntervalUntilCancelled)
{
    timers.Schedule("tick", 100, true, Record("tick"));
    // One step passes three deadlines, yet each action reads its own deadline from the clock, not
    // 1350.
    clock.Advance(350);
    EXPECT_EQ(log.at, (std::vector<int64_t>{1100, 1200, 1300}));
    EXPECT_TRUE(timers.Cancel("tick"));
    EXPECT_FALSE(timers.Cancel("tick"));
    clock.Advance(1000);
    EXPECT_EQ(log.at.size(), 3u);
}

TEST_F(NamedTimersTest, SchedulingANameAgainReplacesIt)
{
    timers.CallAfter("hide", 100, Record("old"));
    clock.Advance(50);
    timers.CallAfter("hide", 100, Record("new"));
    // Replaced at 1050, the timer is now due at 1150. This step reaches 1110, past the old
    // deadline of 1100, so an empty log shows the old one is gone.
    clock.Advance(60);
    EXPECT_TRUE(log.fired.empty());
    clock.Advance(40);
    EXPECT_EQ(log.fired, (std::vector<std::string>{"new"}));
    EXPECT_EQ(log.at, (std::vector<int64_t>{1150}));
}

TEST_F(NamedTimersTest, DueTimersFireEarliestFirstAndMayCancelEachOther)
{
    timers.CallAfter("late", 300, Record("late"));
    timers.CallAfter("b", 200, Record("b"));
    timers.CallAfter("a", 100, [this] {
        Record("a")();
        timers.Cancel("late");
    });
    // Shares the deadline 1200 with b, so the two run in the order they were scheduled. "late"
    // would be due at 1300 within the same step, but a cancels it at 1100.
    timers.CallAfter("c", 200, Record("c"));
    clock.Advance(1000);
    EXPECT_EQ(log.fired, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(NamedTimersTest, AnActionMayRescheduleItsOwnName)
{
    int count = 0;
    std::function<void()> again = [&] {
        ++count;
        // Runs at 1010, 1020 and 1030. The new entry is made while the old one's action is still
        // running and must survive its return.
        if (count < 3)
            timers.CallAfter("retry", 10, again);
    };
    timers.CallAfter("retry", 10, again);
    clock.Advance(100);
    EXPECT_EQ(count, 3);
    timers.CancelAll();
    EXPECT_FALSE(timers.IsScheduled("retry"));
}

TEST(NamedTimersQtClock, FiresOnTheEventLoop)
{
    auto clock = platform::ui::CreateQtUiClock();
    NamedTimers timers(*clock);
    int fired = 0;
    timers.Schedule("tick", 5, true, [&] { ++fired; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired >= 2; }, 10000));
    timers.Cancel("tick");
    const int after = fired;
    // A later one-shot has fired, so the cancelled timer had its chances to fire too.
    bool probed = false;
    timers.CallAfter("probe", 20, [&] { probed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return probed; }, 10000));
    EXPECT_EQ(fired, after);
}

} // namespace
