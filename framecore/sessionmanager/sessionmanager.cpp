/*
 * Connects the session manager to the framework's generic module helpers. The function table
 * exposes four entries, and both the class listing and component creation work from the same
 * one-row class table. Creating a component attaches the module's logger, and a successful unload
 * query detaches it.
 */
#include "sessionmanager/sessionmanager.h"

#include "sessionmanager/isessionmanager.h"
#include "sessionmanager/sessionlog.h"
#include "sessionmanager/session/wsessionmanager.h"

#include "frameclient/FrameSdk.h"

using sessionlayer::kLogTrace;

namespace {

constexpr const char* kModuleVersion = "03.08.05.03";
constexpr const char* kModuleLogger = "TQNet";
constexpr int kLoggerWriters = 1; // the file writer

const ComponentClassEntry kClassTable[] = {
    {"SessionManager2", &CLSID_SessionManager2, nullptr, &CWSessionManager::CreateInstance},
};
// Derived from the table, so a new row is both listed and creatable without another change.
constexpr uint32_t kClassCount = sizeof(kClassTable) / sizeof(kClassTable[0]);

} // namespace

HRESULT SessionManager_GetFuncTable(FrameModuleFuncTable* table)
{
    FrameModuleFuncTable entries{};
    entries.pfnGetVersion = &SessionManager_GetVersion;
    entries.pfnGetClassTable = &SessionManager_GetClassTable;
    entries.pfnCanUnloadNow = &SessionManager_CanUnloadNow;
    entries.pfnCreateComponent = &SessionManager_CreateComponent;
    return FrameModuleFillFuncTable(table, entries);
}

HRESULT SessionManager_GetVersion(uint32_t* version, uint32_t* second, uint32_t* reserved)
{
    return FrameModuleGetVersion(version, second, reserved);
}

HRESULT SessionManager_GetClassTable(const ComponentClassEntry** table, uint32_t* count, uint32_t)
{
    return FrameModuleAnswerClassTable(kClassTable, kClassCount, table, count);
}

HRESULT SessionManager_CanUnloadNow()
{
    // The logger is detached only on S_OK; with any other result it stays attached for components
    // still in use.
    const HRESULT hr = FrameModuleCanUnloadNow();
    if (hr == S_OK)
        FrameDetachLogger();
    return hr;
}

HRESULT SessionManager_CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, IUnknown* framework, void** out)
{
    // Attaching comes first so that the line below, and whatever the component logs while being
    // created, can reach the logger.
    FrameAttachLogger(framework, kModuleLogger, kLoggerWriters);
    SESSION_LOG(kLogTrace, "Create SessionManager Component,Version = %s.\n", kModuleVersion);
    return FrameModuleCreateComponent(clsid, iid, outer, framework, out, kClassTable, kClassCount);
}
