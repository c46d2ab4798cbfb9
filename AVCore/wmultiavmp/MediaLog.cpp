// Atomics: session, timer and encoder threads log while the processor attaches or detaches.
#include "wmultiavmp/MediaLog.h"

#include <atomic>

namespace wmultiavmp {

namespace {
std::atomic<Kestrune::ILogMgr*> g_mediaLogMgr{nullptr};
std::atomic<int64_t> g_mediaLogger{0};
} // namespace

void SetMediaLogger(Kestrune::ILogMgr* manager, int64_t logger)
{
    g_mediaLogger.store(logger, std::memory_order_release);
    g_mediaLogMgr.store(manager, std::memory_order_release);
}

Kestrune::ILogMgr* GetMediaLogMgr()
{
    return g_mediaLogMgr.load(std::memory_order_acquire);
}

int64_t GetMediaLogger()
{
    return g_mediaLogger.load(std::memory_order_acquire);
}

} // namespace wmultiavmp
