// Watcher of configuration files. Configuration is read when a component starts, so the
// monitor keeps its interface and stays inert: it records no sink and never calls one.
#pragma once

#include "framework/IFileUpdateNotify.h"
#include "wbase/WLock.h"
#include "wbase/WThread.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

class CFileUpdateMonitor : public WBASELIB::WThread
{
public:
    CFileUpdateMonitor() = default;
    ~CFileUpdateMonitor() override;

    void SetMonitorPath(const char* folder);
    void AddNotify(const char* fileName, IFileUpdateNotify* sink);
    // Ends the watching; the thread is never started, so this only makes sure of it.
    void StopMonitor();

    uint32_t ThreadProc() override { return 0; }

private:
    std::string m_strMonitorFolder;
    std::map<uint32_t, std::string> m_mapIdToFile;
    std::map<std::string, std::set<IFileUpdateNotify*>> m_mapFileToSinks;
    WBASELIB::WLock m_lock;
};
