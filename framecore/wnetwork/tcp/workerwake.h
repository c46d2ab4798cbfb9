// A socket's link to the wake-up of the worker that lists it (see IWSock::SetWorkerWake).
#pragma once

#include "wbase/WWakeFd.h"

#include <atomic>

namespace WNET_NETWORK {

class CWorkerWake
{
public:
    void Attach(WBASELIB::WWakeFd* wake) { m_pWake.store(wake, std::memory_order_release); }
    // The worker looks at the socket's interest again.
    void Signal()
    {
        if (WBASELIB::WWakeFd* wake = m_pWake.load(std::memory_order_acquire))
            wake->Signal();
    }

    // The worker is in a pass on another thread: it looks at the socket's interest again
    // before it sleeps, so that bytes queued now go out without a wake-up that rouses it.
    bool IsWorkerBusyElsewhere() const
    {
        WBASELIB::WWakeFd* wake = m_pWake.load(std::memory_order_acquire);
        return wake && !wake->IsLoopWaiting() && !wake->IsLoopThread();
    }

private:
    std::atomic<WBASELIB::WWakeFd*> m_pWake{nullptr};
};

} // namespace WNET_NETWORK
