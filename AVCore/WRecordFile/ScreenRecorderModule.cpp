/*
 * Publishes the recorder class to the component framework through a table of four entry points.
 * Listing and creation read the same class table, so a row added there reaches both. Creation
 * attaches the module's logger, and an unload query answered with S_OK detaches it.
 */
#include "WRecordFile/ScreenRecorderModule.h"

#include "WRecordFile/RecordLog.h"
#include "WRecordFile/ScreenRecorder.h"
#include "frameclient/FrameSdk.h"

namespace {

const ComponentClassEntry kClassTable[] = {
    {"ScreenRecorder", &CLSID_ScreenRecorder, nullptr, &wrecordfile::CScreenRecorder::CreateInstance},
};
// Derived from the array, so it follows added rows; the single row gives 1.
constexpr uint32_t kClassCount = sizeof(kClassTable) / sizeof(kClassTable[0]);

} // namespace

HRESULT ScreenRecorder_GetFuncTable(FrameModuleFuncTable* table)
{
    FrameModuleFuncTable entries{};
    entries.pfnGetVersion = &FrameModuleGetVersion;
    entries.pfnGetClassTable = &ScreenRecorder_GetClassTable;
    entries.pfnCanUnloadNow = &ScreenRecorder_CanUnloadNow;
    entries.pfnCreateComponent = &ScreenRecorder_CreateComponent;
    return FrameModuleFillFuncTable(table, entries);
}

HRESULT ScreenRecorder_GetClassTable(const ComponentClassEntry** table, uint32_t* count, uint32_t)
{
    return FrameModuleAnswerClassTable(kClassTable, kClassCount, table, count);
}

HRESULT ScreenRecorder_CanUnloadNow()
{
    const HRESULT hr = FrameModuleCanUnloadNow();
    // With any other answer the logger stays, since a living component may still use it.
    if (hr == S_OK)
        wrecordfile::DetachRecordLogger();
    return hr;
}

HRESULT ScreenRecorder_CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, IUnknown* framework, void** out)
{
    // Attached before the object exists, so construction already finds the logger in place.
    wrecordfile::AttachRecordLogger(framework);
    return FrameModuleCreateComponent(clsid, iid, outer, framework, out, kClassTable, kClassCount);
}
