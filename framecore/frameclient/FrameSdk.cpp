/*
 * Connects the program to the framework's logging by asking the framework's IUnknown for its log
 * centre or log allocator. Attaching keeps one reference to the log centre and publishes a manager
 * and logger handle for call sites to use; detaching withdraws that pair before giving the
 * reference back. A separate process-wide file log is created once and held until released. One
 * lock guards the kept pointers.
 */
#include "frameclient/FrameSdk.h"

#include "framework/ILogCenter.h"
#include "log/Log.h"
#include "wbase/WLock.h"

namespace {
// Attach and detach run at start-up, component creation and stop; the lock keeps two modules
// attaching at once from leaking a log-centre reference.
WBASELIB::WLock g_sdkLock;
ILogCenter* g_pLogCenter = nullptr;
IWLog* g_pModuleWLog = nullptr;
} // namespace

HRESULT FrameAttachLogger(IUnknown* framework, const char* moduleName, int writerTypes)
{
    if (!framework || !moduleName)
        return E_FAIL;
    WBASELIB::WAutoLock guard(&g_sdkLock);
    ILogCenter* center = nullptr;
    const HRESULT hr = framework->QueryInterface(IID_ILogCenter, reinterpret_cast<void**>(&center));
    if (FAILED(hr))
        return hr;
    // The new reference is already held here, so attaching again to the same centre cannot drop
    // its last reference.
    if (g_pLogCenter)
        g_pLogCenter->Release();
    g_pLogCenter = center;

    Kestrune::ILogMgr* manager = center->GetLogMgr();
    const int64_t logger = manager ? center->RegisterLogger(moduleName, static_cast<uint32_t>(writerTypes),
                                                            Kestrune::LOGLEVEL_TRACE, nullptr)
                                   : 0;
    if (!logger)
    {
        g_pLogMgr.store(nullptr, std::memory_order_release);
        g_hLogger.store(0, std::memory_order_release);
        g_pLogCenter->Release();
        g_pLogCenter = nullptr;
        return E_INVALIDARG;
    }
    // Handle first, manager second: a reader that acquires a non-null manager is then sure to see
    // its handle too.
    g_hLogger.store(logger, std::memory_order_release);
    g_pLogMgr.store(manager, std::memory_order_release);
    return S_OK;
}

HRESULT FrameDetachLogger()
{
    WBASELIB::WAutoLock guard(&g_sdkLock);
    const int64_t logger = g_hLogger.load(std::memory_order_acquire);
    // Call sites stop logging before the logger goes away.
    g_pLogMgr.store(nullptr, std::memory_order_release);
    g_hLogger.store(0, std::memory_order_release);
    if (g_pLogCenter)
    {
        if (logger)
            g_pLogCenter->UnregisterLogger(logger);
        g_pLogCenter->Release();
        g_pLogCenter = nullptr;
    }
    return S_OK;
}

HRESULT FrameCreateWLog(IUnknown* framework, const wchar_t* name, int level, int mask, IWLog** out)
{
    if (!framework || !name)
        return E_FAIL;
    IWLogAllocator* allocator = nullptr;
    const HRESULT hr =
        framework->QueryInterface(IID_IWLogAllocator, reinterpret_cast<void**>(&allocator));
    if (FAILED(hr))
        return hr;
    const HRESULT created = allocator->CreateLog(name, level, static_cast<uint32_t>(mask), out);
    allocator->Release();
    // Other success codes are folded into S_OK; failures pass through unchanged.
    return SUCCEEDED(created) ? S_OK : created;
}

HRESULT FrameCreateModuleWLog(IUnknown* framework, const wchar_t* name, int level, int mask)
{
    WBASELIB::WAutoLock guard(&g_sdkLock);
    if (g_pModuleWLog)
        return S_OK;
    // FrameCreateWLog takes no lock itself, so it can be called with g_sdkLock held.
    return FrameCreateWLog(framework, name, level, mask, &g_pModuleWLog);
}

// Adds no reference: the pointer is good only until FrameReleaseModuleWLog.
IWLog* FrameGetModuleWLog()
{
    WBASELIB::WAutoLock guard(&g_sdkLock);
    return g_pModuleWLog;
}

HRESULT FrameReleaseModuleWLog()
{
    WBASELIB::WAutoLock guard(&g_sdkLock);
    if (g_pModuleWLog)
    {
        g_pModuleWLog->Release();
        // Clearing the pointer lets a later FrameCreateModuleWLog make a new log.
        g_pModuleWLog = nullptr;
    }
    return S_OK;
}
