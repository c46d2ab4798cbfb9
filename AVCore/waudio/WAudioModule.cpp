// The log function is read on the audio threads while an entry may replace it: it is atomic.
// The centre is guarded and handed out with a reference of its own.
#include "waudio/WAudioModule.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::atomic<WAudioLogFunction> g_log{nullptr};
std::mutex g_centreMutex;
FRAMEWORKSDK::CFramePtr<IConfigCenter> g_centre;

} // namespace

void WAudioSetLogFunction(WAudioLogFunction log)
{
    g_log.store(log);
}

void WAudioSetConfigCenter(IConfigCenter* centre)
{
    FRAMEWORKSDK::CFramePtr<IConfigCenter> next(centre);
    {
        std::lock_guard lock(g_centreMutex);
        std::swap(next, g_centre);
    }
    // The old centre is released here, outside the lock.
}

FRAMEWORKSDK::CFramePtr<IConfigCenter> WAudioGetConfigCenter()
{
    std::lock_guard lock(g_centreMutex);
    return g_centre;
}

void WAudioLog(const char* file, int line, const char* format, ...)
{
    const WAudioLogFunction log = g_log.load();
    if (!log)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The text goes through "%s" so a '%' that came from a device name is never re-read.
    log(file, line, "%s", text);
}
