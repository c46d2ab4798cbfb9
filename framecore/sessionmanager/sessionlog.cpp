/*
 * Formats a log line once and delivers the same text to the module's logger and to an optional
 * sink. SessionLogEnabled is the gate tested first, and either destination opens it. The sink and
 * its user value change together under a mutex, while an atomic flag lets the usual case skip that
 * lock.
 */
#include "sessionmanager/sessionlog.h"

#include "log/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace sessionlayer {

namespace {
std::atomic<bool> g_bSinkSet{false};
std::mutex g_sinkMutex;
SessionLogSink g_pSink = nullptr;
void* g_pSinkUser = nullptr;
} // namespace

// The module's logger ("TQNet") is the program-wide pair that the framework sets when the
// module attaches it.
bool SessionLogEnabled(int level)
{
    const Kestrune::LogCallGuard call;
    return g_bSinkSet.load(std::memory_order_acquire) ||
           Kestrune::IsLogEnabled(g_pLogMgr.load(std::memory_order_acquire),
                                  g_hLogger.load(std::memory_order_acquire),
                                  static_cast<Kestrune::LogLevel>(level));
}

void SessionLogPrintf(int level, const char* file, int line, const char* format, ...)
{
    // Longer text is cut to 1023 characters plus the terminator.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);

    {
        const Kestrune::LogCallGuard call;
        Kestrune::ILogMgr* manager = g_pLogMgr.load(std::memory_order_acquire);
        const int64_t id = g_hLogger.load(std::memory_order_acquire);
        const auto logLevel = static_cast<Kestrune::LogLevel>(level);
        // Tested again because the sink alone may have let this line through.
        if (Kestrune::IsLogEnabled(manager, id, logLevel))
        {
            Kestrune::LogMessageHolder holder(manager, id, logLevel, file, line);
            holder.Printf("%s", text);
        }
    }

    if (g_bSinkSet.load(std::memory_order_acquire))
    {
        // The sink may have been removed since the flag was read, hence the second check under the
        // lock. The lock is held during the call, so a sink must not log through this layer or
        // replace itself.
        std::lock_guard<std::mutex> guard(g_sinkMutex);
        if (g_pSink)
            g_pSink(level, text, g_pSinkUser);
    }
}

void SetSessionLogSinkForTesting(SessionLogSink sink, void* user)
{
    std::lock_guard<std::mutex> guard(g_sinkMutex);
    g_pSink = sink;
    g_pSinkUser = user;
    g_bSinkSet.store(sink != nullptr, std::memory_order_release);
}

} // namespace sessionlayer
