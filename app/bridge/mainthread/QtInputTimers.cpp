/*
 * Gives the viewer's input code its clock and timers through Qt. Each scheduled timer owns a
 * QTimer that starts at once and runs until it is invalidated or its owner drops it.
 */
#include "bridge/mainthread/QtInputTimers.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

class QtInputTimer final : public vncview::input::IInputTimer
{
public:
    QtInputTimer(double seconds, bool repeating, std::function<void()> action) : m_timer(new QTimer)
    {
        m_timer->setSingleShot(!repeating);
        // Seconds become whole milliseconds, rounded: 0.0166 gives 17. A negative delay counts as
        // 0.
        m_timer->setInterval(static_cast<int>(std::lround(std::max(0.0, seconds) * 1000.0)));
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(action));
        m_timer->start();
    }
    ~QtInputTimer() override { Invalidate(); }

    void Invalidate() override
    {
        if (!m_timer)
            return;
        // The action may be running (it may end its own timer): the QTimer goes once Qt is
        // out of its signal.
        m_timer->stop();
        // With the connection gone the action cannot run again while the deletion waits; the null
        // pointer then makes a second Invalidate, such as the destructor's, do nothing.
        QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
        m_timer->deleteLater();
        m_timer = nullptr;
    }

private:
    QTimer* m_timer;
};

} // namespace

double QtInputTimers::Now()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

std::unique_ptr<vncview::input::IInputTimer> QtInputTimers::Schedule(double seconds, bool repeating,
                                                                     std::function<void()> action)
{
    return std::make_unique<QtInputTimer>(seconds, repeating, std::move(action));
}
