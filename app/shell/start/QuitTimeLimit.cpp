/*
 * Runs m_expire on a second thread unless the object is destroyed before the deadline. Start fixes
 * that deadline and the thread sleeps on the clock. The destructor interrupts the sleep before
 * joining, or it would wait out the limit.
 */
#include "shell/start/QuitTimeLimit.h"

namespace shell {

int64_t SteadyQuitClock::NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool SteadyQuitClock::SleepUntil(int64_t deadlineMs)
{
    const std::chrono::steady_clock::time_point deadline{std::chrono::milliseconds(deadlineMs)};
    std::unique_lock<std::mutex> lock(m_mutex);
    // wait_until returns the predicate's value, false on time-out, which becomes true here.
    return !m_wake.wait_until(lock, deadline, [this] { return m_interrupted; });
}

void SteadyQuitClock::Interrupt()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_interrupted = true;
    m_wake.notify_all();
}

QuitTimeLimit::QuitTimeLimit(std::chrono::milliseconds limit, std::function<void()> expire, QuitClock* clock)
    : m_limit(limit), m_expire(std::move(expire)), m_ownClock(clock ? nullptr : std::make_unique<SteadyQuitClock>()),
      m_clock(clock ? clock : m_ownClock.get())
{
}

QuitTimeLimit::~QuitTimeLimit()
{
    m_clock->Interrupt();
    if (m_thread.joinable())
        m_thread.join();
}

void QuitTimeLimit::Start()
{
    // A finished thread stays joinable until joined, so a second Start does nothing even after the
    // expiry.
    if (m_thread.joinable())
        return;
    const int64_t deadline = m_clock->NowMs() + m_limit.count();
    m_thread = std::thread([this, deadline] {
        if (m_clock->SleepUntil(deadline) && m_expire)
            m_expire();
    });
}

} // namespace shell
