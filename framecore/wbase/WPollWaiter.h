// The wait of a loop that sleeps in poll(): its own descriptors plus a wake-up that other
// threads signal when what the loop waits on changes (a list, a deadline, a stop request). Each
// pass reads that state, then calls Poll with the time to its nearest due item, or -1 when
// nothing is due: a loop with nothing to do never wakes.
#pragma once

#include "wbase/WWakeFd.h"

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace WBASELIB {

class WPollWaiter
{
public:
    // Without an eventfd nothing could wake the loop: a wait is then cut to this.
    static constexpr int kFallbackWaitMs = 10;

    void Wake() { m_wake.Signal(); }
    // For WThread::SetPostWake: posts and the quit request wake the loop too.
    WWakeFd* WakeFd() { return &m_wake; }

    // poll() over `fds` and the wake-up (its entry is added and taken away again); answers
    // poll's result for `fds` alone. A wake-up signalled before the call ends the wait at once,
    // one signalled during the pass that follows ends the next wait.
    int Poll(std::vector<pollfd>& fds, int timeoutMs);

    // For tests and diagnostics: whether the loop is inside Poll now and with what time-out,
    // passes made so far, and how many of them a wake-up ended.
    bool IsWaiting() const { return m_wake.IsLoopWaiting(); }
    int GetWaitMs() const { return m_nWaitMs.load(std::memory_order_acquire); }
    uint64_t GetPassCount() const { return m_nPasses.load(std::memory_order_acquire); }
    uint64_t GetWakeCount() const { return m_wake.GetWakeCount(); }

private:
    WWakeFd m_wake;
    std::atomic<int> m_nWaitMs{0};
    std::atomic<uint64_t> m_nPasses{0};
};

} // namespace WBASELIB
