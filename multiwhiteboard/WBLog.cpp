#include "multiwhiteboard/WBLog.h"

#include "frameclient/FrameSdk.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace multiwhiteboard {

namespace {

// Level of ordinary lines; the module log is made at level 3, so they are written.
constexpr int kWBLogLevel = 3;

std::mutex g_sinkMutex;
WBLogSink g_pSink = nullptr;
void* g_pSinkUser = nullptr;

} // namespace

void WBLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);

    if (IWLog* log = FrameGetModuleWLog())
        log->LogA(kWBLogLevel, "%s", text.c_str());

    WBLogSink sink = nullptr;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_sinkMutex);
        sink = g_pSink;
        user = g_pSinkUser;
    }
    // Called outside the lock: a sink may log in turn.
    if (sink)
        sink(text.c_str(), user);
}

void SetWBLogSinkForTesting(WBLogSink sink, void* user)
{
    std::lock_guard<std::mutex> guard(g_sinkMutex);
    g_pSink = sink;
    g_pSinkUser = user;
}

} // namespace multiwhiteboard
