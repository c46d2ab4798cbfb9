/*
 * Two clocks keep one contract: a wait ends with true at its deadline, or with false once the
 * cancel flag is seen set. The steady clock sleeps for the time left; the stepped one moves only
 * by Advance and tells a test when a thread has run out of due work. To cancel a wait, set the
 * flag first and then call Wake.
 */
#include "platform/camera/CameraClock.h"

#include <chrono>

namespace platform {

namespace {

class SteadyCameraClock final : public ICameraClock
{
public:
    uint64_t NowMs() override
    {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }

    bool WaitUntil(uint64_t deadlineMs, const std::atomic<bool>& cancel) override
    {
        std::unique_lock lock(m_mutex);
        while (!cancel.load()) {
            // Read anew on each pass, so an early wake sleeps only the remainder: at 940 with
            // deadline 1000, 60 ms.
            const uint64_t now = NowMs();
            if (now >= deadlineMs)
                return true;
            m_changed.wait_for(lock, std::chrono::milliseconds(deadlineMs - now));
        }
        return false;
    }

    void Wake() override
    {
        // Under the lock the notification cannot fall between a waiter's look at its flag and its
        // sleep, where it would be lost.
        std::lock_guard lock(m_mutex);
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

} // namespace

std::shared_ptr<ICameraClock> SystemCameraClock()
{
    return std::make_shared<SteadyCameraClock>();
}

uint64_t SteppedCameraClock::NowMs()
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

bool SteppedCameraClock::WaitUntil(uint64_t deadlineMs, const std::atomic<bool>& cancel)
{
    std::unique_lock lock(m_mutex);
    // Counted as idle once per step of the clock: Advance forgets the count.
    uint64_t countedIn = 0;
    bool reached = false;
    while (true) {
        if (cancel.load())
            break;
        if (m_now >= deadlineMs) {
            reached = true;
            break;
        }
        if (countedIn != m_step) {
            countedIn = m_step;
            ++m_idleWaiters;
            m_changed.notify_all();
        }
        m_changed.wait(lock);
    }
    // Only a count made in the current step is taken back; Advance has already zeroed older ones.
    if (countedIn == m_step && countedIn != 0)
        --m_idleWaiters;
    return reached;
}

void SteppedCameraClock::Wake()
{
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
}

void SteppedCameraClock::Advance(uint64_t ms)
{
    std::lock_guard lock(m_mutex);
    m_now += ms;
    // A waiter whose deadline has come is busy again until it waits anew.
    ++m_step;
    m_idleWaiters = 0;
    m_changed.notify_all();
}

bool SteppedCameraClock::WaitForIdleWaiter()
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_idleWaiters > 0; });
}

} // namespace platform
