// The record module's logger pair: atomics for the capture, audio and writer threads that log
// while the module entry attaches or detaches; the mutex keeps two attaches from registering
// the logger twice.
#include "WRecordFile/RecordLog.h"

#include "WRecordFile/ScreenRecorderModule.h"
#include "framework/ILogCenter.h"

#include <atomic>
#include <mutex>

namespace wrecordfile {

namespace {

constexpr uint32_t kLoggerWriters = Kestrune::LOG_WRITER_FILE;

std::mutex g_attachMutex;
ILogCenter* g_logCenter = nullptr; // held while the logger is registered
std::atomic<Kestrune::ILogMgr*> g_recordLogMgr{nullptr};
std::atomic<int64_t> g_recordLogger{0};

} // namespace

bool AttachRecordLogger(IUnknown* framework)
{
    std::lock_guard<std::mutex> guard(g_attachMutex);
    if (g_logCenter)
        return true;
    ILogCenter* center = nullptr;
    if (!framework || FAILED(framework->QueryInterface(IID_ILogCenter, reinterpret_cast<void**>(&center))) ||
        !center)
        return false;
    Kestrune::ILogMgr* manager = center->GetLogMgr();
    const int64_t logger =
        manager ? center->RegisterLogger(kModuleLoggerName, kLoggerWriters, Kestrune::LOGLEVEL_TRACE, nullptr) : 0;
    if (!logger)
    {
        center->Release();
        return false;
    }
    g_logCenter = center;
    g_recordLogger.store(logger, std::memory_order_release);
    g_recordLogMgr.store(manager, std::memory_order_release);
    return true;
}

void DetachRecordLogger()
{
    std::lock_guard<std::mutex> guard(g_attachMutex);
    if (!g_logCenter)
        return;
    const int64_t logger = g_recordLogger.load(std::memory_order_acquire);
    // Call sites stop logging before the logger goes away.
    g_recordLogMgr.store(nullptr, std::memory_order_release);
    g_recordLogger.store(0, std::memory_order_release);
    Kestrune::WaitForLogCalls();
    g_logCenter->UnregisterLogger(logger);
    g_logCenter->Release();
    g_logCenter = nullptr;
}

Kestrune::ILogMgr* GetRecordLogMgr()
{
    return g_recordLogMgr.load(std::memory_order_acquire);
}

int64_t GetRecordLogger()
{
    return g_recordLogger.load(std::memory_order_acquire);
}

} // namespace wrecordfile
