#include "bridge/recording/RecorderClock.h"

#include <QTimer>

namespace
{

constexpr int kTickMs = 1000;

class QtRecorderClock final : public IRecorderClock
{
public:
    ~QtRecorderClock() override { Stop(); }
    void Start(std::function<void()> onTick) override
    {
        Stop();
        m_timer = new QTimer;
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setInterval(kTickMs);
        QObject::connect(m_timer, &QTimer::timeout, [onTick = std::move(onTick)] { onTick(); });
        m_timer->start();
    }
    void Suspend() override
    {
        if (m_timer)
            m_timer->stop();
    }
    void Resume() override
    {
        if (m_timer && !m_timer->isActive())
            m_timer->start();
    }
    // Dropped rather than kept stopped, so a shared adaptor that lives to the end of the process
    // holds no timer past the application object. Deleted later: Stop may be called from the
    // timer's own tick (a failed restart).
    void Stop() override
    {
        if (!m_timer)
            return;
        m_timer->stop();
        m_timer->disconnect();
        m_timer->deleteLater();
        m_timer = nullptr;
    }

private:
    QTimer* m_timer = nullptr;
};

} // namespace

std::unique_ptr<IRecorderClock> CreateQtRecorderClock()
{
    return std::make_unique<QtRecorderClock>();
}
