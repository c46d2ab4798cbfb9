#include "wbase/WWakeFd.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace WBASELIB {

WWakeFd::WWakeFd()
{
    m_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    AddClockShiftListener(this);
}

WWakeFd::~WWakeFd()
{
    RemoveClockShiftListener(this);
    if (m_fd >= 0)
        close(m_fd);
}

namespace {
thread_local const WWakeFd* t_loop = nullptr;
} // namespace

void WWakeFd::SetLoopWaiting(bool waiting)
{
    t_loop = this;
    m_loopWaiting.store(waiting, std::memory_order_release);
}

bool WWakeFd::IsLoopThread() const
{
    return t_loop == this;
}

void WWakeFd::Signal()
{
    if (m_fd < 0 || m_pending.exchange(true, std::memory_order_acq_rel))
        return;
    const uint64_t one = 1;
    // A full counter (never reached: every Clear empties it) would leave the descriptor
    // readable anyway.
    [[maybe_unused]] const ssize_t written = write(m_fd, &one, sizeof(one));
}

void WWakeFd::Clear()
{
    if (m_fd < 0)
        return;
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t taken = read(m_fd, &count, sizeof(count));
    // Read after the descriptor was emptied, so that a Signal that found the flag set is seen
    // here (the exchange synchronises with it) and one that finds it clear writes anew.
    if (m_pending.exchange(false, std::memory_order_acq_rel))
        m_wakes.fetch_add(1, std::memory_order_relaxed);
}

} // namespace WBASELIB
