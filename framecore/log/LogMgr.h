// The process-wide log manager: registry of named loggers, their levels, the writer registry,
// message creation and the hourly removal of expired day folders.
#pragma once

#include "log/ILogMgr.h"
#include "wbase/WLock.h"
#include "wbase/WSemaphore.h"
#include "wbase/WThread.h"

#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Kestrune {

class Logger;

class LogMgr final : public ILogMgr, public WBASELIB::WThread, private WBASELIB::IClockShiftListener
{
public:
    static constexpr size_t kMaxLoggers = 1024;
    static constexpr int kDefaultSaveDays = 30;
    static constexpr double kHousekeepingSeconds = 3600;

    // Starts the housekeeping thread.
    LogMgr();
    // Stops housekeeping, then every logger (each writes out what it has queued).
    ~LogMgr() override;

    int64_t AddLogger(const LoggerConfig* config, LogLevel level) override;
    void RemoveLogger(int64_t id) override;
    bool AddLogWriter(int64_t id, ILogWriter* writer) override;
    bool RemoveLogWriter(int64_t id, ILogWriter* writer) override;
    bool AddLogWriterByName(const char* name, ILogWriter* writer) override;
    bool RemoveLogWriterByName(const char* name, ILogWriter* writer) override;
    void WriteLog(int64_t id, const char* text, unsigned length, LogLevel level) override;
    void SetLogLevel(int64_t id, LogLevel level) override;
    LogLevel GetLogLevel(int64_t id) override;
    void SetLogSaveDays(int days) override;
    ILogMessage* CreateLogMessage(int64_t id, LogLevel level, const char* sourceFile,
                                  int line) override;
    void SetModuleName(const char* name) override;

    // A started logger with a fresh id, taken from the pool; null when none can be had.
    ILogger* CreateLogger(const LoggerConfig* config);
    // Stops the logger and returns it to the pool; pooled loggers live as long as the manager.
    void DestroyLogger(ILogger* logger);

    // One housekeeping pass at the given time (seconds since the epoch): under each folder a
    // logger of this manager writes to, removes the day folders ("YYYY-MM-DD", optionally
    // followed by more text) that lie at least the save days (and at least one day) back.
    void RemoveExpiredLogFolders(double now);

    uint32_t ThreadProc() override;

private:
    struct LevelCache;

    // The housekeeping thread sleeps until its next pass; a move of the time seam wakes it.
    void OnClockShifted() override { m_wake.Release(1); }

    ILogger* FindLoggerByName(const char* name);
    ILogger* FindLoggerById(int64_t id);
    // The thread's cached view of one id, refreshed under the lock when stale.
    const LevelCache& Lookup(int64_t id);
    // Called under the lookup lock after every change of the id or level map.
    static void Invalidate();

    std::map<std::string, ILogger*> m_names;
    std::map<int64_t, ILogger*> m_ids;
    std::map<int64_t, LogLevel> m_levels;
    // Loggers are made one at a time on demand and reused, never freed before the manager,
    // so a line racing RemoveLogger reaches a stopped logger rather than freed memory.
    std::vector<std::unique_ptr<Logger>> m_loggers;
    std::vector<Logger*> m_freeLoggers;
    std::atomic<int> m_nSaveDays{kDefaultSaveDays};
    std::atomic<bool> m_bStop{false};
    WBASELIB::WSemaphore m_wake{0, 1};
    // Names are immutable once published; earlier ones stay until the manager goes, so a
    // message being built never reads a string that changes under it.
    std::atomic<const char*> m_pModuleName;
    std::vector<std::unique_ptr<std::string>> m_moduleNames;
    std::set<std::pair<std::string, ILogWriter*>> m_registry;
    // Folders holding day folders, one per distinct folder a logger of this manager writes to.
    std::set<std::string> m_logRoots;
    std::minstd_rand m_random;
    // Guards everything above except the id and level maps, and is held while loggers are
    // created and writers attached, so it comes before a logger's lock.
    WBASELIB::WLock m_lock;
    // Guards the id and level maps. Taken last and never held while calling out, so that a
    // writer may log (reaching GetLogLevel and WriteLog) while its logger's lock is held.
    WBASELIB::WLock m_lookupLock;
};

// The process-wide manager, created on first use.
LogMgr* GetLogMgrInstance();
void DestroyLogMgrInstance();
// Installs the platform operations, then answers the process-wide manager.
ILogMgr* GetLogMgr();
// Destroys the manager with its loggers, then removes the platform operations.
void ReleaseLogMgr();

} // namespace Kestrune
