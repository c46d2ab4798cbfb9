// The event-loop clock and the hand-stepped clock of the named timers.
#include "platform/ui/UiClock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace platform::ui {

namespace {

class QtUiClock final : public IUiClock
{
public:
    QtUiClock()
    {
        m_elapsed.start();
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The request is spent before it runs: the callback may ask for the next one.
            std::function<void()> onDue = std::move(m_onDue);
            m_onDue = nullptr;
            if (onDue)
                onDue();
        });
    }

    int64_t NowMs() override { return m_elapsed.elapsed(); }

    void WakeAt(int64_t deadlineMs, std::function<void()> onDue) override
    {
        m_onDue = std::move(onDue);
        if (!m_onDue)
        {
            m_timer.stop();
            return;
        }
        // Restarting the timer drops the earlier wait. A deadline of 1500 asked for at 1200 waits
        // 300 ms; one already past waits 0 and still fires from the event loop, not inside this
        // call.
        m_timer.start(static_cast<int>(std::clamp<int64_t>(deadlineMs - NowMs(), 0, INT32_MAX)));
    }

private:
    QElapsedTimer m_elapsed;
    QTimer m_timer;
    std::function<void()> m_onDue;
};

} // namespace

std::unique_ptr<IUiClock> CreateQtUiClock()
{
    return std::make_unique<QtUiClock>();
}

void ManualUiClock::WakeAt(int64_t deadlineMs, std::function<void()> onDue)
{
    m_deadline = deadlineMs;
    m_onDue = std::move(onDue);
}

void ManualUiClock::Advance(int64_t ms)
{
    const int64_t target = m_now + ms;
    // The test is repeated after each callback, so a request made by one runs in the same step if
    // it falls due: from 0, Advance(100) with a wake-up at 30 that asks for 60 runs both, then
    // ends at 100.
    while (m_onDue && m_deadline <= target)
    {
        // A deadline already past must not turn the time back.
        m_now = std::max(m_now, m_deadline);
        std::function<void()> onDue = std::move(m_onDue);
        m_onDue = nullptr;
        onDue();
    }
    m_now = target;
}

} // namespace platform::ui
