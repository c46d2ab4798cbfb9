// Scope guards for the base library's reader-writer lock.
#pragma once

#include "wbase/WLock.h"

namespace WNET_NETWORK {

// Holds the lock for reading until the scope ends, early returns included. Copying is deleted
// because a second guard would unlock twice.
class ReadGuard
{
public:
    explicit ReadGuard(WBASELIB::WRWLock& lock) : m_lock(lock) { m_lock.ReadLock(); }
    ~ReadGuard() { m_lock.ReadUnlock(); }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;

private:
    // A reference, so the lock must outlive the guard.
    WBASELIB::WRWLock& m_lock;
};

// The same scope rule for writing.
class WriteGuard
{
public:
    explicit WriteGuard(WBASELIB::WRWLock& lock) : m_lock(lock) { m_lock.WriteLock(); }
    ~WriteGuard() { m_lock.WriteUnlock(); }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

private:
    WBASELIB::WRWLock& m_lock;
};

} // namespace WNET_NETWORK
