// The logging call site: the program-wide manager/logger pair and the statement macros.
//
//   KES_LOGT("CFoo::Bar id=%u\n", id);          // level 2 through the program-wide pair
//   KES_LOG_TO(mgr, id, Kestrune::LOGLEVEL_ERROR, "..."); // a module's own pair
//
// The level is tested before anything is built, so a suppressed statement evaluates none of
// its arguments and costs one GetLogLevel call.
#pragma once

#include "log/ILogMgr.h"

#include <atomic>
#include <cstdint>

// Set by the framework when a module attaches its logger and cleared when it detaches; the last
// module to attach wins.
extern std::atomic<Kestrune::ILogMgr*> g_pLogMgr;
extern std::atomic<int64_t> g_hLogger;

namespace Kestrune {

// Log statements under way. A statement counts itself before it reads a manager pointer and
// until it has emitted its line; the manager is destroyed only once its pointers are cleared
// and the count has fallen to 0, so a statement that read a pointer just before it was
// cleared never reaches freed memory.
// Counted per thread group on cache lines of their own, so that threads logging at once do not
// meet on one counter.
struct alignas(64) LogCallSlot
{
    std::atomic<int> count{0};
};
inline constexpr int kLogCallSlots = 64;
extern LogCallSlot g_logCallSlots[kLogCallSlots];
int NextLogCallSlot();

inline LogCallSlot& ThisThreadLogCallSlot()
{
    static thread_local LogCallSlot& slot = g_logCallSlots[NextLogCallSlot()];
    return slot;
}

class LogCallGuard
{
public:
    LogCallGuard() : m_slot(ThisThreadLogCallSlot()) { m_slot.count.fetch_add(1, std::memory_order_seq_cst); }
    ~LogCallGuard() { m_slot.count.fetch_sub(1, std::memory_order_release); }
    LogCallGuard(const LogCallGuard&) = delete;
    LogCallGuard& operator=(const LogCallGuard&) = delete;

private:
    LogCallSlot& m_slot;
};

// Returns once no statement is under way; callers clear the pointers first.
void WaitForLogCalls();

inline bool IsLogEnabled(ILogMgr* manager, int64_t id, LogLevel level)
{
    return manager && id != 0 && manager->GetLogLevel(id) <= level;
}

// Scope object of a log statement: holds the message, emits it when the scope ends.
class LogMessageHolder
{
public:
    LogMessageHolder(ILogMgr* manager, int64_t id, LogLevel level, const char* sourceFile,
                     int line)
        : m_pMessage(manager ? manager->CreateLogMessage(id, level, sourceFile, line) : nullptr)
    {
    }
    ~LogMessageHolder() { delete m_pMessage; }
    LogMessageHolder(const LogMessageHolder&) = delete;
    LogMessageHolder& operator=(const LogMessageHolder&) = delete;

    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The held message (null without a manager), for GetStream and Print.
    ILogMessage* Get() const { return m_pMessage; }

private:
    ILogMessage* m_pMessage;
};

} // namespace Kestrune

#define KES_LOG_TO(manager, id, level, ...)                                                      \
    do                                                                                           \
    {                                                                                            \
        const ::Kestrune::LogCallGuard kesLogCall_;                                              \
        ::Kestrune::ILogMgr* const kesLogMgr_ = (manager);                                      \
        const int64_t kesLogId_ = (id);                                                          \
        const ::Kestrune::LogLevel kesLogLevel_ = (level);                                      \
        if (::Kestrune::IsLogEnabled(kesLogMgr_, kesLogId_, kesLogLevel_))                      \
        {                                                                                        \
            ::Kestrune::LogMessageHolder kesLogHolder_(kesLogMgr_, kesLogId_, kesLogLevel_,     \
                                                       __FILE__, __LINE__);                      \
            kesLogHolder_.Printf(__VA_ARGS__);                                                   \
        }                                                                                        \
    } while (0)

#define KES_LOG(level, ...)                                                                      \
    KES_LOG_TO(g_pLogMgr.load(std::memory_order_acquire),                                       \
               g_hLogger.load(std::memory_order_acquire), level, __VA_ARGS__)

#define KES_LOGI(...) KES_LOG(::Kestrune::LOGLEVEL_INFO, __VA_ARGS__)
#define KES_LOGT(...) KES_LOG(::Kestrune::LOGLEVEL_TRACE, __VA_ARGS__)
#define KES_LOGW(...) KES_LOG(::Kestrune::LOGLEVEL_WARNING, __VA_ARGS__)
#define KES_LOGE(...) KES_LOG(::Kestrune::LOGLEVEL_ERROR, __VA_ARGS__)
#define KES_LOGF(...) KES_LOG(::Kestrune::LOGLEVEL_FATAL, __VA_ARGS__)
