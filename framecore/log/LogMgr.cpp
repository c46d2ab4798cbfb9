/*
 * Registers named loggers and carries each finished log line to the logger its id stands for.
 * AddLogger takes a logger from a pool, gives it an id and publishes it in the name, id and level
 * maps. A line made by CreateLogMessage comes back through WriteLog when the message is deleted,
 * and the logger is found through a per-thread cache that a shared generation counter keeps fresh.
 * Code that needs both locks takes m_lock before m_lookupLock. A housekeeping thread, started by
 * the constructor, deletes day folders past their age.
 */
#include "log/LogMgr.h"

#include "log/Log.h"
#include "log/LogMessage.h"
#include "log/LogPlatform.h"
#include "log/Logger.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <new>

namespace Kestrune {

namespace {

constexpr size_t kMaxModuleName = 511;

// Bumped under a manager's lookup lock after every change of its ids or levels; a thread's cached
// lookup is valid while the counter has not moved. One counter for all managers, so a manager
// built at the address of a destroyed one cannot match a stale cache entry.
std::atomic<uint64_t> g_generation{1};

// "YYYY-MM-DD" at the start of a name, as the file writer makes them.
bool ParseDayFolder(const std::string& name, int* year, int* month, int* day)
{
    static constexpr char kPattern[] = "dddd-dd-dd";
    if (name.size() < sizeof(kPattern) - 1)
        return false;
    for (size_t i = 0; i + 1 < sizeof(kPattern); ++i)
    {
        const bool digit = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
        // A 'd' asks for a digit, any other place for a dash: "2024-03-01_old" passes on its first
        // ten characters, "2024_03_01" fails.
        if (kPattern[i] == 'd' ? !digit : name[i] != '-')
            return false;
    }
    *year = std::stoi(name.substr(0, 4));
    *month = std::stoi(name.substr(5, 2));
    *day = std::stoi(name.substr(8, 2));
    // Only the ranges are checked, not the length of the month: 2023-02-31 passes, and
    // DaysFromCivil counts it on into March.
    return *month >= 1 && *month <= 12 && *day >= 1 && *day <= 31;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int year, int month, int day)
{
    // The year is counted from March, which puts the leap day at its end and lets one formula
    // serve all months. 2024-03-01 gives era 5, yoe 24, doy 0 and doe 8766, so 730485 + 8766 -
    // 719468 = 19783 days.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Local midnight of a date. Built from the UTC offset that localtime reports rather than with
// mktime: mktime re-reads the time zone on every call, which races with other threads' time
// conversions.
double LocalMidnight(const LogPlatformOps& ops, int year, int month, int day)
{
    const time_t utcMidnight = static_cast<time_t>(DaysFromCivil(year, month, day) * 86400);
    time_t guess = utcMidnight;
    for (int i = 0; i < 2; ++i) // the second round settles an offset that changed in between
    {
        struct tm local{};
        if (!ops.LocalTime(&guess, &local))
            break;
        // Local time ahead of UTC reaches midnight earlier: at UTC+2 tm_gmtoff is 7200 and the
        // result lies 7200 seconds before utcMidnight. If the conversion fails, the last guess
        // stands.
        guess = utcMidnight - local.tm_gmtoff;
    }
    return static_cast<double>(guess);
}

// A function-local static is built on first use, so the lock is ready even for a caller that runs
// during static initialisation.
WBASELIB::WLock& InstanceLock()
{
    static WBASELIB::WLock lock;
    return lock;
}

std::atomic<LogMgr*> g_instance{nullptr};

} // namespace

// A thread's last lookup. There is one entry per thread, so a thread that alternates between two
// ids takes the lookup lock each time. Unknown ids are cached too, as a null logger with
// LOGLEVEL_FATAL.
struct LogMgr::LevelCache
{
    const LogMgr* manager = nullptr;
    int64_t id = 0;
    uint64_t generation = 0;
    LogLevel level = LOGLEVEL_FATAL;
    ILogger* logger = nullptr;
};

// The listener is registered before the thread starts, so no clock shift is missed once the thread
// sleeps. Start comes last because ThreadProc uses the members at once.
LogMgr::LogMgr()
    : m_pModuleName(""), m_random(static_cast<std::minstd_rand::result_type>(time(nullptr)))
{
    Invalidate();
    WBASELIB::AddClockShiftListener(this);
    Start();
}

// The stop flag is set before the semaphore is released, so the woken thread sees it in its loop
// condition. The maps are emptied and the caches made stale before the loggers die, and the
// loggers are destroyed outside both locks because they still write out lines then.
LogMgr::~LogMgr()
{
    m_bStop.store(true);
    m_wake.Release(1);
    WThread::Stop();
    WBASELIB::RemoveClockShiftListener(this);
    {
        WBASELIB::WAutoLock guard(&m_lock);
        WBASELIB::WAutoLock lookup(&m_lookupLock);
        m_names.clear();
        m_ids.clear();
        m_levels.clear();
        Invalidate();
    }
    // Each logger stops itself, writing out what it still holds.
    m_freeLoggers.clear();
    m_loggers.clear();
}

void LogMgr::Invalidate() { g_generation.fetch_add(1); }

// The reference points to the thread's single entry and holds only until the same thread's next
// call. A new thread's entry has a null manager, so its first call goes to the maps.
const LogMgr::LevelCache& LogMgr::Lookup(int64_t id)
{
    // Constant-initialised, so reaching it costs no guard on the hot path.
    static thread_local LevelCache cache;
    if (cache.manager == this && cache.id == id && cache.generation == g_generation.load())
        return cache;
    WBASELIB::WAutoLock guard(&m_lookupLock);
    // Read under the lock: this manager cannot change the maps until it is released.
    cache.generation = g_generation.load();
    cache.manager = this;
    cache.id = id;
    const auto level = m_levels.find(id);
    cache.level = level == m_levels.end() ? LOGLEVEL_FATAL : level->second;
    const auto logger = m_ids.find(id);
    cache.logger = logger == m_ids.end() ? nullptr : logger->second;
    return cache;
}

ILogger* LogMgr::FindLoggerByName(const char* name)
{
    if (!name)
        return nullptr;
    WBASELIB::WAutoLock guard(&m_lock);
    const auto it = m_names.find(name);
    return it == m_names.end() ? nullptr : it->second;
}

ILogger* LogMgr::FindLoggerById(int64_t id)
{
    if (id == 0)
        return nullptr;
    WBASELIB::WAutoLock guard(&m_lock);
    const auto it = m_ids.find(id);
    return it == m_ids.end() ? nullptr : it->second;
}

// Returns the id, or 0 for a null config, a full registry or a failed creation. A name already in
// use gives back the existing logger's id and leaves its level and settings as they are.
int64_t LogMgr::AddLogger(const LoggerConfig* config, LogLevel level)
{
    if (!config)
        return 0;
    LoggerConfig copy = *config;
    copy.szLogFolder[sizeof(copy.szLogFolder) - 1] = '\0';
    copy.szLoggerName[sizeof(copy.szLoggerName) - 1] = '\0';

    // Held to the end, so that checking the name and publishing it are one step. FindLoggerByName
    // and CreateLogger take it again, so the lock must let its owner re-enter.
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_names.size() >= kMaxLoggers)
        return 0;
    if (ILogger* existing = FindLoggerByName(copy.szLoggerName))
        return existing->GetId();
    ILogger* logger = CreateLogger(&copy);
    if (!logger)
        return 0;
    const int64_t id = logger->GetId();
    const std::string name = logger->GetName();
    m_names[name] = logger;
    {
        // Logger and level appear under one lock, so Lookup cannot find an id that has only one of
        // them.
        WBASELIB::WAutoLock lookup(&m_lookupLock);
        m_ids[id] = logger;
        m_levels[id] = level;
        Invalidate();
    }
    std::string root;
    if ((copy.dwWriterTypes & LOG_WRITER_FILE) && GetLogRootFolder(copy, &root))
        m_logRoots.insert(root);
    // Attaches writers registered under this name before the logger existed, or left from an
    // earlier logger of that name. The null pointer marks the low end of the name's pairs.
    for (auto it = m_registry.lower_bound({name, nullptr});
         it != m_registry.end() && it->first == name; ++it)
        logger->AddWriter(it->second);
    return id;
}

// Only starts the logger; entering it in the maps is left to AddLogger. The lock also guards
// m_random and the pool.
ILogger* LogMgr::CreateLogger(const LoggerConfig* config)
{
    if (!config)
        return nullptr;
    WBASELIB::WAutoLock guard(&m_lock);
    Logger* logger = nullptr;
    if (!m_freeLoggers.empty())
    {
        logger = m_freeLoggers.back();
        m_freeLoggers.pop_back();
    }
    else
    {
        auto made = std::unique_ptr<Logger>(new (std::nothrow) Logger());
        if (!made)
            return nullptr;
        logger = made.get();
        m_loggers.push_back(std::move(made));
    }
    int64_t id = 0;
    // Draws again until the id is neither 0, which means "no logger", nor registered. The factor
    // is at least 1, so it cannot force a zero product.
    while (id == 0 || FindLoggerById(id))
    {
        const uint64_t base = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(logger)) ^ 0x12345678u;
        const uint64_t factor = m_random() % 1000000007u + 1;
        id = static_cast<int64_t>(base * factor); // wraps like a 64-bit register
    }
    logger->Init(this, id, config);
    return logger;
}

// Stops the logger before pooling it, so CreateLogger cannot hand out one that still runs. Stop is
// called without taking m_lock here, as it may have queued lines to write.
void LogMgr::DestroyLogger(ILogger* logger)
{
    if (!logger)
        return;
    logger->Stop();
    if (auto* pooled = dynamic_cast<Logger*>(logger))
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_freeLoggers.push_back(pooled);
    }
}

// The entries go under the lock, so of two calls with the same id only one finds the logger and it
// enters the pool once. The registry keeps its writers for a later logger of the same name.
void LogMgr::RemoveLogger(int64_t id)
{
    ILogger* logger = nullptr;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        logger = FindLoggerById(id);
        if (!logger)
            return;
        m_names.erase(logger->GetName());
        WBASELIB::WAutoLock lookup(&m_lookupLock);
        m_ids.erase(id);
        m_levels.erase(id);
        Invalidate();
    }
    DestroyLogger(logger);
}

// The registry holds the bare pointer under the logger's name. A writer must therefore be removed
// before it is deleted, or a later AddLogger of that name would attach a dangling pointer.
bool LogMgr::AddLogWriter(int64_t id, ILogWriter* writer)
{
    if (id == 0 || !writer)
        return false;
    WBASELIB::WAutoLock guard(&m_lock);
    ILogger* logger = FindLoggerById(id);
    if (!logger)
        return false;
    m_registry.insert({logger->GetName(), writer});
    logger->AddWriter(writer);
    return true;
}

bool LogMgr::RemoveLogWriter(int64_t id, ILogWriter* writer)
{
    if (id == 0 || !writer)
        return false;
    WBASELIB::WAutoLock guard(&m_lock);
    ILogger* logger = FindLoggerById(id);
    if (!logger)
        return false;
    m_registry.erase({logger->GetName(), writer});
    logger->RemoveWriter(writer);
    return true;
}

// Succeeds without a logger of that name as well: the pair waits in the registry until AddLogger
// creates one.
bool LogMgr::AddLogWriterByName(const char* name, ILogWriter* writer)
{
    if (!name || !writer)
        return false;
    WBASELIB::WAutoLock guard(&m_lock);
    m_registry.insert({name, writer});
    if (ILogger* logger = FindLoggerByName(name))
        logger->AddWriter(writer);
    return true;
}

bool LogMgr::RemoveLogWriterByName(const char* name, ILogWriter* writer)
{
    if (!name || !writer)
        return false;
    WBASELIB::WAutoLock guard(&m_lock);
    m_registry.erase({name, writer});
    if (ILogger* logger = FindLoggerByName(name))
        logger->RemoveWriter(writer);
    return true;
}

void LogMgr::WriteLog(int64_t id, const char* text, unsigned length, LogLevel level)
{
    if (id == 0)
        return;
    // The manager's lock is not held while the logger works.
    if (ILogger* logger = Lookup(id).logger)
        logger->Write(text, length, level);
}

// Takes only the lookup lock. An unknown id is ignored rather than inserted, which keeps the keys
// of m_levels and m_ids the same.
void LogMgr::SetLogLevel(int64_t id, LogLevel level)
{
    if (id == 0)
        return;
    WBASELIB::WAutoLock guard(&m_lookupLock);
    const auto it = m_levels.find(id);
    if (it == m_levels.end())
        return;
    it->second = level;
    Invalidate();
}

LogLevel LogMgr::GetLogLevel(int64_t id)
{
    return id == 0 ? LOGLEVEL_FATAL : Lookup(id).level;
}

void LogMgr::SetLogSaveDays(int days) { m_nSaveDays.store(days); }

// The caller owns the message; deleting it ends the line and passes it to WriteLog.
ILogMessage* LogMgr::CreateLogMessage(int64_t id, LogLevel level, const char* sourceFile, int line)
{
    return new (std::nothrow)
        LogMessage(this, m_pModuleName.load(std::memory_order_acquire), id, level, sourceFile, line);
}

// Each name sits in its own heap string, so the published pointer stays valid when the vector
// grows, even for short names stored inside the string object.
void LogMgr::SetModuleName(const char* name)
{
    if (!name)
        return;
    auto copy = std::make_unique<std::string>(name, strnlen(name, kMaxModuleName));
    WBASELIB::WAutoLock guard(&m_lock);
    m_pModuleName.store(copy->c_str(), std::memory_order_release);
    m_moduleNames.push_back(std::move(copy));
}

void LogMgr::RemoveExpiredLogFolders(double now)
{
    // The roots are copied so that m_lock is not held during the disk work.
    std::vector<std::string> roots;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        roots.assign(m_logRoots.begin(), m_logRoots.end());
    }
    const int saveDays = m_nSaveDays.load();
    const LogPlatformOps& ops = LogOps();
    std::vector<std::string> names;
    for (const std::string& root : roots)
    {
        ops.ListSubDirs(root.c_str(), &names);
        for (const std::string& name : names)
        {
            int year, month, day;
            if (!ParseDayFolder(name, &year, &month, &day))
                continue;
            const double midnight = LocalMidnight(ops, year, month, day);
            // Whole days since the folder's midnight: with 30 save days, a folder 29.9 days old
            // gives 29 and stays. The test for days > 0 keeps today's and future folders even when
            // the save days are 0 or negative.
            const int days = static_cast<int>((now - midnight) / 86400);
            if (days > 0 && days >= saveDays)
                ops.RemoveDirTree((root + name).c_str());
        }
    }
}

// lastPass starts at 0, so with a present-day clock the first pass runs at once. If the clock
// moves back, the time left can exceed an hour, and the wait is capped at one.
uint32_t LogMgr::ThreadProc()
{
    double lastPass = 0;
    while (!m_bStop.load())
    {
        const double now = LogOps().GetTime();
        const double left = lastPass + kHousekeepingSeconds - now;
        if (left > 0)
        {
            // Asleep until the pass is due: the destructor, or a move of the time seam, ends
            // the wait early, and the time is looked at again.
            m_wake.Wait(static_cast<int>(std::min(left, kHousekeepingSeconds) * 1000.0) + 1);
            continue;
        }
        RemoveExpiredLogFolders(now);
        lastPass = now;
    }
    return 0;
}

// The pointer is read again under the lock, since another thread may have created the manager in
// the meantime.
LogMgr* GetLogMgrInstance()
{
    if (LogMgr* manager = g_instance.load(std::memory_order_acquire))
        return manager;
    WBASELIB::WAutoLock guard(&InstanceLock());
    LogMgr* manager = g_instance.load(std::memory_order_acquire);
    if (!manager)
    {
        manager = new LogMgr();
        g_instance.store(manager, std::memory_order_release);
    }
    return manager;
}

// The lock is held until the delete is done, so a thread asking for a new manager waits until the
// old one is gone.
void DestroyLogMgrInstance()
{
    WBASELIB::WAutoLock guard(&InstanceLock());
    LogMgr* manager = g_instance.exchange(nullptr);
    // A statement that read a pointer to the manager before it was cleared finishes first.
    if (manager)
        WaitForLogCalls();
    delete manager;
}

ILogMgr* GetLogMgr()
{
    InstallLogPlatform();
    return GetLogMgrInstance();
}

void ReleaseLogMgr()
{
    DestroyLogMgrInstance();
    RemoveLogPlatform();
}

} // namespace Kestrune
