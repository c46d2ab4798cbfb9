#include "sessionlog.h"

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

bool SessionLogEnabled(int /*level*/)
{
    return g_bSinkSet.load(std::memory_order_acquire);
}

void SessionLogPrintf(int level, const char* /*file*/, int /*line*/, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);

    std::lock_guard<std::mutex> guard(g_sinkMutex);
    if (g_pSink)
        g_pSink(level, text, g_pSinkUser);
}

void SetSessionLogSinkForTesting(SessionLogSink sink, void* user)
{
    std::lock_guard<std::mutex> guard(g_sinkMutex);
    g_pSink = sink;
    g_pSinkUser = user;
    g_bSinkSet.store(sink != nullptr, std::memory_order_release);
}

} // namespace sessionlayer
