/*
 * Wraps a pthread mutex and read-write lock, passing the lock, unlock and try calls through one
 * helper that repeats them on EINTR. Pthread functions return their error code instead of setting
 * errno, so the helper tests the result itself.
 */
#include "wbase/WLock.h"

#include <cerrno>

namespace WBASELIB {

namespace {
// Interruption is retried so that callers only ever see real errors.
template <typename F>
int RetryOnEintr(F f)
{
    int rc;
    do
        rc = f();
    while (rc == EINTR);
    return rc;
}
} // namespace

WLock::WLock()
{
    pthread_mutexattr_init(&m_attr);
    pthread_mutexattr_settype(&m_attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &m_attr);
}

WLock::~WLock()
{
    pthread_mutex_destroy(&m_mutex);
    pthread_mutexattr_destroy(&m_attr);
}

int WLock::Lock()
{
    return RetryOnEintr([this] { return pthread_mutex_lock(&m_mutex); });
}

int WLock::Unlock()
{
    return RetryOnEintr([this] { return pthread_mutex_unlock(&m_mutex); });
}

// Any nonzero code gives false: EBUSY while another thread holds the mutex, and real errors alike.
// A true result needs its own Unlock, even when this thread already held the lock.
bool WLock::TryLock()
{
    return RetryOnEintr([this] { return pthread_mutex_trylock(&m_mutex); }) == 0;
}

WRWLock::WRWLock()
{
    m_lock = PTHREAD_RWLOCK_INITIALIZER;
    pthread_rwlock_init(&m_lock, nullptr);
}

WRWLock::~WRWLock() { pthread_rwlock_destroy(&m_lock); }

void WRWLock::ReadLock()
{
    RetryOnEintr([this] { return pthread_rwlock_rdlock(&m_lock); });
}

void WRWLock::ReadUnlock()
{
    RetryOnEintr([this] { return pthread_rwlock_unlock(&m_lock); });
}

void WRWLock::WriteLock()
{
    RetryOnEintr([this] { return pthread_rwlock_wrlock(&m_lock); });
}

int WRWLock::WriteUnlock()
{
    return RetryOnEintr([this] { return pthread_rwlock_unlock(&m_lock); });
}

} // namespace WBASELIB
