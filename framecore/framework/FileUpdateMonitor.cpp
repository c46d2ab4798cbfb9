#include "framework/FileUpdateMonitor.h"

CFileUpdateMonitor::~CFileUpdateMonitor() { StopMonitor(); }

void CFileUpdateMonitor::SetMonitorPath(const char*) {}

void CFileUpdateMonitor::AddNotify(const char*, IFileUpdateNotify*)
{
    // Nothing is recorded, but the lock is taken as a real watcher would, so callers see the
    // same locking on every platform.
    WBASELIB::WAutoLock guard(&m_lock);
}

void CFileUpdateMonitor::StopMonitor()
{
    if (IsRunning())
        Stop();
}
