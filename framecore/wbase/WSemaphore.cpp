#include "wbase/WSemaphore.h"

#include <cerrno>
#include <ctime>

namespace WBASELIB {

WSemaphore::WSemaphore(int initial, int maximum) : m_nCount(initial), m_nMaximum(maximum)
{
    pthread_mutex_init(&m_mutex, nullptr);
    // Deadlines run on the monotonic clock, so a change of the system time cannot stretch or
    // cut a wait.
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&m_cond, &attr);
    pthread_condattr_destroy(&attr);
}

WSemaphore::~WSemaphore()
{
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
}

uint32_t WSemaphore::Wait(int timeout_ms)
{
    return WaitFor(timeout_ms, nullptr);
}

uint32_t WSemaphore::WaitUnless(int timeout_ms, const std::atomic<bool>& giveUp)
{
    return WaitFor(timeout_ms, &giveUp);
}

void WSemaphore::WakeAll()
{
    int rc;
    while ((rc = pthread_mutex_lock(&m_mutex)) == EINTR)
    {
    }
    if (rc != 0)
        return;
    // Under the mutex: a waiter that looked at its flag before it was set is already asleep on
    // the condition, so the broadcast reaches it.
    pthread_cond_broadcast(&m_cond);
    pthread_mutex_unlock(&m_mutex);
}

uint32_t WSemaphore::WaitFor(int timeout_ms, const std::atomic<bool>* giveUp)
{
    timespec deadline{};
    if (timeout_ms != -1)
    {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += timeout_ms / 1000;
        deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
        if (deadline.tv_nsec > 999999999L)
        {
            deadline.tv_sec += deadline.tv_nsec / 1000000000L;
            deadline.tv_nsec %= 1000000000L;
        }
    }

    int rc;
    while ((rc = pthread_mutex_lock(&m_mutex)) == EINTR)
    {
    }
    if (rc != 0)
        return WAIT_TIMEOUT;

    while (m_nCount <= 0)
    {
        // A poll must not pay for a timed wait that can only expire.
        if (timeout_ms == 0 || (giveUp && giveUp->load()))
        {
            pthread_mutex_unlock(&m_mutex);
            return WAIT_TIMEOUT;
        }
        if (timeout_ms == -1)
            rc = pthread_cond_wait(&m_cond, &m_mutex);
        else
        {
            do
                rc = pthread_cond_timedwait(&m_cond, &m_mutex, &deadline);
            while (rc == EINTR);
        }
        if (rc != 0)
        {
            pthread_mutex_unlock(&m_mutex);
            return WAIT_TIMEOUT;
        }
    }
    --m_nCount;
    pthread_mutex_unlock(&m_mutex);
    return WAIT_OBJECT_0;
}

bool WSemaphore::Release(int n)
{
    for (int i = 0; i < n; ++i)
    {
        int rc;
        while ((rc = pthread_mutex_lock(&m_mutex)) == EINTR)
        {
        }
        if (rc != 0)
            break;
        if (m_nCount >= m_nMaximum)
        {
            pthread_mutex_unlock(&m_mutex);
            break;
        }
        ++m_nCount;
        pthread_cond_signal(&m_cond);
        pthread_mutex_unlock(&m_mutex);
    }
    return true;
}

} // namespace WBASELIB
