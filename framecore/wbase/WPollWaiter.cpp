#include "wbase/WPollWaiter.h"

namespace WBASELIB {

int WPollWaiter::Poll(std::vector<pollfd>& fds, int timeoutMs)
{
    if (!m_wake.IsValid() && (timeoutMs < 0 || timeoutMs > kFallbackWaitMs))
        timeoutMs = kFallbackWaitMs;
    fds.push_back(pollfd{m_wake.Fd(), POLLIN, 0});
    m_nWaitMs.store(timeoutMs, std::memory_order_release);
    m_wake.SetLoopWaiting(true);
    int ready = poll(fds.data(), fds.size(), timeoutMs);
    m_wake.SetLoopWaiting(false);
    const bool woken = fds.back().revents != 0;
    fds.pop_back();
    if (woken)
    {
        // Taken before the loop reads its state again, so that a change signalled from here on
        // wakes the next wait.
        m_wake.Clear();
        --ready;
    }
    m_nPasses.fetch_add(1, std::memory_order_acq_rel);
    return ready;
}

} // namespace WBASELIB
