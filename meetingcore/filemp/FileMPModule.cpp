// The file-transfer module: its class table and the table getter the program hands to the
// framework. Creating a component (re)makes the module's "FileMP" log.
#include "filemp/FileLog.h"
#include "filemp/FileMP.h"

#include "frameclient/FrameSdk.h"

namespace {

constexpr const wchar_t* kModuleLogName = L"FileMP";
constexpr int kModuleLogLevel = 3;
constexpr int kModuleLogMask = 3;

const ComponentClassEntry kClassTable[] = {{"FileMP2", &CLSID_FileMP2, nullptr, &CFileMP::CreateInstance}};
constexpr uint32_t kClassCount = sizeof(kClassTable) / sizeof(kClassTable[0]);

HRESULT GetClassTable(const ComponentClassEntry** table, uint32_t* count, uint32_t)
{
    return FrameModuleAnswerClassTable(kClassTable, kClassCount, table, count);
}

HRESULT CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, IUnknown* framework, void** out)
{
    IWLog* log = nullptr;
    if (SUCCEEDED(FrameCreateWLog(framework, kModuleLogName, kModuleLogLevel, kModuleLogMask, &log)) && log)
    {
        FileMPSetLog(log);
        log->Release(); // the file log keeps its own reference
    }
    const HRESULT hr = FrameModuleCreateComponent(clsid, iid, outer, framework, out, kClassTable, kClassCount);
    if (CFileMP::LiveCount() == 0)
        FileMPSetLog(nullptr);
    return hr;
}

} // namespace

HRESULT FileMP_GetFuncTable(FrameModuleFuncTable* table)
{
    FrameModuleFuncTable entries{};
    entries.pfnGetVersion = &FrameModuleGetVersion;
    entries.pfnGetClassTable = &GetClassTable;
    entries.pfnCanUnloadNow = &FrameModuleCanUnloadNow;
    entries.pfnCreateComponent = &CreateComponent;
    return FrameModuleFillFuncTable(table, entries);
}
