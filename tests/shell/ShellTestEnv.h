// What the shell tests share: an environment variable set for one test and put back after it,
// running the main thread's events until a state is reached, and counting a window's shows.
#pragma once

#include "ScopedEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <string>

namespace shelltest {

using kes_test::ScopedEnv;

inline QString TestTables()
{
    return QString::fromLocal8Bit(std::getenv("KES_SHELL_TEST_TABLES"));
}

// Runs the main thread's events until the condition holds or the deadline passes; true when it
// holds. The thread sleeps between events (processEvents with a time alone returns at once when
// none is pending, and so spun): the tick wakes it for states that no event of its own announces.
inline bool RunEventsUntil(const std::function<bool()>& done, QDeadlineTimer deadline)
{
    QTimer tick;
    tick.start(10);
    while (!done())
    {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the main thread's events until the condition holds; the deadline only ends a hung run.
inline bool RunUntil(const std::function<bool()>& done)
{
    return RunEventsUntil(done, QDeadlineTimer(120000));
}

// Counts the times the watched widgets are shown.
class ShowCounter final : public QObject
{
public:
    void Watch(QWidget* widget) { widget->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

// Runs the main thread's events for that long.
inline void RunFor(int ms)
{
    RunEventsUntil([] { return false; }, QDeadlineTimer(ms));
}

} // namespace shelltest
