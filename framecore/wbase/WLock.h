// Recursive lock, its scope guard, and the read-write lock.
#pragma once

#include <pthread.h>

namespace WBASELIB {

// Recursive mutex: the owning thread may lock again; every Lock needs its Unlock.
class WLock
{
public:
    WLock();
    virtual ~WLock();
    WLock(const WLock&) = delete;
    WLock& operator=(const WLock&) = delete;

    int Lock();     // POSIX error code, 0 on success
    int Unlock();   // POSIX error code, 0 on success
    bool TryLock(); // true when taken

private:
    pthread_mutexattr_t m_attr;
    pthread_mutex_t m_mutex;
};

// Holds a WLock for a scope; a null lock makes it a no-op.
class WAutoLock
{
public:
    explicit WAutoLock(WLock* lock) : m_pLock(lock)
    {
        if (m_pLock)
            m_pLock->Lock();
    }
    virtual ~WAutoLock()
    {
        if (m_pLock)
            m_pLock->Unlock();
    }
    WAutoLock(const WAutoLock&) = delete;
    WAutoLock& operator=(const WAutoLock&) = delete;

private:
    WLock* m_pLock;
};

class WRWLock
{
public:
    WRWLock();
    virtual ~WRWLock();
    WRWLock(const WRWLock&) = delete;
    WRWLock& operator=(const WRWLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    int WriteUnlock();

private:
    pthread_rwlock_t m_lock;
};

} // namespace WBASELIB
