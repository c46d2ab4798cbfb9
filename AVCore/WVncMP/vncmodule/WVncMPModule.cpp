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

#include <atomic>
#include <cstdio>

namespace vncmodule {

namespace {

constexpr int kLoggerWriters = 1;

// The host's row until the host component is part of this build: it creates nothing.
FRAMEWORKSDK::INonDelegatingUnknown* CreateHostUnavailable(IUnknown*, IUnknown*, HRESULT* hr)
{
    KES_LOGT("CreateComponent: the desktop-share host is not available in this build.");
    if (hr)
        *hr = E_NOTIMPL;
    return nullptr;
}

const ComponentClassEntry kClassTable[] = {
    {"VncHostMP", &CLSID_VncHostMP, nullptr, &CreateHostUnavailable},
    {"VncViewMP", &CLSID_VncViewMP, nullptr, &vncview::CVncViewMP::CreateInstance},
};
constexpr uint32_t kClassCount = sizeof(kClassTable) / sizeof(kClassTable[0]);

// Components are created on the owner's thread; the flag is atomic only so that a reader on
// another thread sees it whole.
std::atomic<bool> g_setupDone{false};

void FirstUseSetup(IUnknown* framework)
{
    FrameAttachLogger(framework, kModuleLoggerName, kLoggerWriters);
    WVideo_Initialize(0, &WVncMP_LogPrintf, framework);
    rfb::RegisterVideoEncoding();
    vnclog::WVncLog::Instance().registerLogger();
    rfb::LogWriter::setLogParams(kRfbLogParams);
    KES_LOGT("Create WncMP Component,Version = %s.", kModuleVersionText);
    g_setupDone = true;
}

} // namespace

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
    const HRESULT r = FrameModuleCanUnloadNow();
    if (r == S_OK)
        FrameDetachLogger();
    return r;
}

HRESULT WVncMP_CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, IUnknown* framework, void** out)
{
    if (!g_setupDone)
        FirstUseSetup(framework);
    return FrameModuleCreateComponent(clsid, iid, outer, framework, out, kClassTable, kClassCount);
}

void WVncMP_LogPrintf(const char* file, int line, const char* format, ...)
{
    ::Kestrune::ILogMgr* const manager = g_pLogMgr.load(std::memory_order_acquire);
    const int64_t logger = g_hLogger.load(std::memory_order_acquire);
    if (!::Kestrune::IsLogEnabled(manager, logger, ::Kestrune::LOGLEVEL_TRACE))
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ::Kestrune::LogMessageHolder holder(manager, logger, ::Kestrune::LOGLEVEL_TRACE, file, line);
    holder.Printf("%s", text);
}
