// Counting semaphore with a maximum; Wait answers 0 (taken) or 258 (time-out or failure).
#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace WBASELIB {

constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_TIMEOUT = 258;

class WSemaphore
{
public:
    WSemaphore(int initial, int maximum);
    virtual ~WSemaphore();
    WSemaphore(const WSemaphore&) = delete;
    WSemaphore& operator=(const WSemaphore&) = delete;

    // timeout_ms -1 waits for ever; 0 polls.
    uint32_t Wait(int timeout_ms);
    // As Wait, but where it would sleep it answers WAIT_TIMEOUT once `giveUp` holds: looked at
    // before it sleeps and whenever it wakes. Whoever sets the flag calls WakeAll, so that a
    // sleeper notices at once instead of at its time-out.
    uint32_t WaitUnless(int timeout_ms, const std::atomic<bool>& giveUp);
    // Wakes every waiter to look at its give-up flag; takes or adds no unit.
    void WakeAll();
    // Adds up to n units; units beyond the maximum are dropped. Always true.
    bool Release(int n);

private:
    uint32_t WaitFor(int timeout_ms, const std::atomic<bool>* giveUp);

    int m_nCount;
    int m_nMaximum;
    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
};

} // namespace WBASELIB
