// The wake-up of a loop that waits in poll(): Signal, from any thread, makes Fd() readable until
// the loop takes the wake-up with Clear. Signals between two Clears cost one write. A shift of
// the clocks' test offset signals too, so that a loop sleeping until a deadline looks again.
//
// The loop calls Clear before it reads the state it waits on, and polls Fd() with the rest:
// a change made before a Signal is then either seen by that read or wakes the poll.
#pragma once

#include "wbase/WClock.h"

#include <atomic>

namespace WBASELIB {

class WWakeFd final : private IClockShiftListener
{
public:
    WWakeFd();
    ~WWakeFd();
    WWakeFd(const WWakeFd&) = delete;
    WWakeFd& operator=(const WWakeFd&) = delete;

    // False when no descriptor could be had; Signal and Clear then do nothing.
    bool IsValid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    void Signal();
    // The loop's side: takes every wake-up signalled so far.
    void Clear();
    // Wake-ups taken by Clear that had been signalled (for tests and diagnostics).
    uint64_t GetWakeCount() const { return m_wakes.load(std::memory_order_relaxed); }

    // Whether the loop is inside its wait now. Outside it the loop is in a pass and looks at
    // its state again before it next sleeps; a caller that acts on the answer still signals,
    // since the loop may have read its state just before. The loop sets it around its wait, on
    // its own thread, which that marks as the loop's (IsLoopThread).
    void SetLoopWaiting(bool waiting);
    bool IsLoopWaiting() const { return m_loopWaiting.load(std::memory_order_acquire); }
    bool IsLoopThread() const;

private:
    void OnClockShifted() override { Signal(); }

    int m_fd = -1;
    std::atomic<bool> m_pending{false}; // a write is done or under way and not yet cleared
    std::atomic<uint64_t> m_wakes{0};
    // A loop not yet started counts as waiting: nothing of it would pass by.
    std::atomic<bool> m_loopWaiting{true};
};

} // namespace WBASELIB
