// The media module's entry points.
#include "wmultiavmp/MultiAVMPModule.h"

#include "wmultiavmp/adjust/AVAutoAdjustParam.h"
#include "wmultiavmp/MultiAVMPImpl.h"
#include "frameclient/FrameSdk.h"
#include "log/Log.h"

#include <atomic>
#include <mutex>

namespace wmultiavmp {

namespace {

// Exposes the component class to the framework through a table of entry functions and manages what
// the process shares: one logger attachment and one set of adaptation thresholds. Creating a
// component attaches the logger if needed, loads the thresholds once and then builds the object
// from the class table. A successful unload query undoes the attachment, so a later creation
// attaches it again.
constexpr int kLoggerWriters = 1; // the file writer

// Guards g_loggerAttached and the attach and detach calls themselves, so that the flag and the
// logger change together.
std::mutex g_loggerLock;
bool g_loggerAttached = false;
std::once_flag g_adjustParamsLoaded;

const ComponentClassEntry kClassTable[] = {
    {"MultiAVMP", &CLSID_MultiAVMP, nullptr, &CMultiAVMPImpl::CreateInstance},
};
constexpr uint32_t kClassCount = sizeof(kClassTable) / sizeof(kClassTable[0]);

} // namespace

bool IsModuleLoggerAttached()
{
    std::lock_guard<std::mutex> guard(g_loggerLock);
    return g_loggerAttached;
}

} // namespace wmultiavmp

using namespace wmultiavmp;

HRESULT MultiAVMP_GetFuncTable(FrameModuleFuncTable* table)
{
    FrameModuleFuncTable entries{};
    entries.pfnGetVersion = &MultiAVMP_GetVersion;
    entries.pfnGetClassTable = &MultiAVMP_GetClassTable;
    entries.pfnCanUnloadNow = &MultiAVMP_CanUnloadNow;
    entries.pfnCreateComponent = &MultiAVMP_CreateComponent;
    return FrameModuleFillFuncTable(table, entries);
}

HRESULT MultiAVMP_GetVersion(uint32_t* version, uint32_t* count, uint32_t* reserved)
{
    return FrameModuleGetVersion(version, count, reserved);
}

HRESULT MultiAVMP_GetClassTable(const ComponentClassEntry** table, uint32_t* count, uint32_t)
{
    return FrameModuleAnswerClassTable(kClassTable, kClassCount, table, count);
}

HRESULT MultiAVMP_CanUnloadNow()
{
    const HRESULT hr = FrameModuleCanUnloadNow();
    if (hr == S_OK)
    {
        // The flag makes repeated queries detach once; the thresholds stay as loaded.
        std::lock_guard<std::mutex> guard(g_loggerLock);
        if (g_loggerAttached)
        {
            FrameDetachLogger();
            g_loggerAttached = false;
        }
    }
    return hr;
}

HRESULT MultiAVMP_CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, IUnknown* framework,
                                  void** out)
{
    {
        std::lock_guard<std::mutex> guard(g_loggerLock);
        // A failed attach leaves the flag false, so the next creation tries again; this creation
        // goes on regardless.
        if (!g_loggerAttached)
            g_loggerAttached = SUCCEEDED(FrameAttachLogger(framework, kModuleLoggerName, kLoggerWriters));
    }
    // After the logger, so that the thresholds in force are logged; the file is read once per
    // process, as the adjusters of every later component share the sets.
    std::call_once(g_adjustParamsLoaded, [] {
        // Defaults come first so that loaded values can replace them.
        CAVAutoAdjustParam::Module().InitParam();
        CAVAutoAdjustParam::Module().LoadParam();
    });
    return FrameModuleCreateComponent(clsid, iid, outer, framework, out, kClassTable, kClassCount);
}
