// The viewer's input timers on Qt's event loop: one-shot and repeating timers fire, an
// invalidated one does not, and an action may end its own timer.
#include "bridge/mainthread/QtInputTimers.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// Runs the event loop until done() holds; false when it did not within a generous bound.
template <typename Done>
bool RunUntil(Done done)
{
    QElapsedTimer bound;
    bound.start();
    while (!done()) {
        if (bound.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

TEST(QtInputTimers, FireOnceRepeatAndStopWhenInvalidated)
{
    QtInputTimers timers;
    EXPECT_GT(timers.Now(), 1.6e9); // seconds since 1970
    int once = 0, repeats = 0, cancelled = 0;
    auto a = timers.Schedule(0.001, false, [&] { ++once; });
    std::unique_ptr<vncview::input::IInputTimer> b;
    b = timers.Schedule(0.001, true, [&] {
        if (++repeats == 3)
            b.reset(); // ends itself from its own action
    });
    auto c = timers.Schedule(0.001, false, [&] { ++cancelled; });
    c->Invalidate();
    ASSERT_TRUE(RunUntil([&] { return once == 1 && repeats == 3; }));
    // Nothing fires after the end: a fresh timer that runs later marks the point.
    bool marker = false;
    auto d = timers.Schedule(0.02, false, [&] { marker = true; });
    ASSERT_TRUE(RunUntil([&] { return marker; }));
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeats, 3);
    EXPECT_EQ(cancelled, 0);
}

} // namespace
