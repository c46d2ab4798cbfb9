/*
 * Gives the component framework its entry functions and creates the host and viewer from one class
 * table. The first creation runs FirstUseSetup, which leaves behind an exit object, an attached
 * logger and an initialized video library. TearDown, reached from that exit object at the
 * framework's end or from a granted unload, releases the video library and clears the set-up flag,
 * so a later creation sets the module up again.
 */
#include "vncmodule/WVncMPModule.h"

#include "WVideo/WVideo.h"
#include "WVncMP/IVncHostMP.h"
#include "WVncMP/IVncViewMP.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/vncview/CVncViewMP.h"
#include "frameclient/FrameSdk.h"
#include "log/Log.h"
#include "rfbvideo/RfbVideo.h"
#include "vncmodule/WVncLog.h"
#include "vnchost/VncHostClass.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

namespace vncmodule {

void TearDown();

namespace {

constexpr int kLoggerWriters = 1;

const ComponentClassEntry kClassTable[] = {
    {"VncHostMP", &CLSID_VncHostMP, nullptr, &vnchost::CreateVncHostMP},
    {"VncViewMP", &CLSID_VncViewMP, nullptr, &vncview::CVncViewMP::CreateInstance},
};
// Derived from the array, so a row added to the table is counted without a second edit.
constexpr uint32_t kClassCount = sizeof(kClassTable) / sizeof(kClassTable[0]);

// Components are created on the owner's thread; the flag is atomic only so that a reader on
// another thread sees it whole.
std::atomic<bool> g_setupDone{false};

// Undoes the set-up when the framework ends: the video library holds the framework's
// configuration centre, which must be let go while it still exists. A framework started again
// later gets the set-up again.
class ModuleExit final : public FRAMEWORKSDK::CFrameUnknown
{
public:
    explicit ModuleExit(IUnknown* framework) : CFrameUnknown("VncMPModuleExit", nullptr, framework)
    {
        JoinFrameExit();
    }

protected:
    void OnFrameExit() override { TearDown(); }
};

std::mutex g_exitMutex;
ModuleExit* g_exit = nullptr; // under g_exitMutex; the module's reference

void FirstUseSetup(IUnknown* framework)
{
    {
        std::lock_guard<std::mutex> guard(g_exitMutex);
        if (!g_exit) {
            g_exit = new ModuleExit(framework);
            // This reference keeps the exit object alive until TearDown gives it back.
            g_exit->NonDelegatingAddRef();
        }
    }
    FrameAttachLogger(framework, kModuleLoggerName, kLoggerWriters);
    WVideo_Initialize(0, &WVncMP_LogPrintf, framework);
    rfb::RegisterVideoEncoding();
    // The parameters set next name the logger WVNCLOG, so it is registered before they are
    // applied.
    vnclog::WVncLog::Instance().registerLogger();
    rfb::LogWriter::setLogParams(kRfbLogParams);
    KES_LOGT("Create WncMP Component,Version = %s.", kModuleVersionText);
    g_setupDone = true;
}

} // namespace

void TearDown()
{
    // The pointer is taken out under the lock and used outside it. A second call finds null and
    // returns, so WVideo_Release runs once for each exit object.
    ModuleExit* exit = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_exitMutex);
        std::swap(exit, g_exit);
    }
    if (!exit)
        return;
    WVideo_Release();
    g_setupDone = false;
    // Comes last because TearDown may be running inside this very object's OnFrameExit.
    exit->NonDelegatingRelease();
}

bool SetupDone()
{
    return g_setupDone;
}

} // namespace vncmodule

using namespace vncmodule;

HRESULT WVncMP_GetFuncTable(FrameModuleFuncTable* table)
{
    FrameModuleFuncTable entries{};
    entries.pfnGetVersion = &WVncMP_GetVersion;
    entries.pfnGetClassTable = &WVncMP_GetClassTable;
    entries.pfnCanUnloadNow = &WVncMP_CanUnloadNow;
    entries.pfnCreateComponent = &WVncMP_CreateComponent;
    return FrameModuleFillFuncTable(table, entries);
}

HRESULT WVncMP_GetVersion(uint32_t* version, uint32_t* second, uint32_t* third)
{
    if (version)
        *version = kFrameModuleVersion;
    if (second)
        *second = 1;
    if (third && *third != 0)
        *third = 0;
    return S_OK;
}

HRESULT WVncMP_GetClassTable(const ComponentClassEntry** table, uint32_t* count, uint32_t)
{
    return FrameModuleAnswerClassTable(kClassTable, kClassCount, table, count);
}

HRESULT WVncMP_CanUnloadNow()
{
    // The module's own exit object is the one live object that does not keep it loaded.
    int32_t own = 0;
    {
        std::lock_guard<std::mutex> guard(g_exitMutex);
        own = g_exit ? 1 : 0;
    }
    // With only the exit object alive the count is 1 against 1 and unloading goes on; one
    // component more makes it 2 against 1 and the answer is S_FALSE.
    if (FRAMEWORKSDK::FrameObjectCount.load() > own)
        return S_FALSE;
    // The video library was given WVncMP_LogPrintf, so it is released before the logger is
    // detached.
    TearDown();
    FrameDetachLogger();
    return S_OK;
}

HRESULT WVncMP_CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, IUnknown* framework, void** out)
{
    // Runs before the class is looked up, so even a request for an unknown class leaves the module
    // set up.
    if (!g_setupDone)
        FirstUseSetup(framework);
    return FrameModuleCreateComponent(clsid, iid, outer, framework, out, kClassTable, kClassCount);
}

void WVncMP_LogPrintf(const char* file, int line, const char* format, ...)
{
    ::Kestrune::ILogMgr* const manager = g_pLogMgr.load(std::memory_order_acquire);
    const int64_t logger = g_hLogger.load(std::memory_order_acquire);
    // Tested before formatting, so a line the log does not take costs no formatting.
    if (!::Kestrune::IsLogEnabled(manager, logger, ::Kestrune::LOGLEVEL_TRACE))
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ::Kestrune::LogMessageHolder holder(manager, logger, ::Kestrune::LOGLEVEL_TRACE, file, line);
    // The finished text goes in as an argument, so a percent sign in it is not read as a format
    // again.
    holder.Printf("%s", text);
}
