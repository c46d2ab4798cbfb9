// The file manager module: its class table and the table getter the program hands to the
// framework. Its lines go to the module log it shares with the whiteboard core.
#include "filemanager/FileManager.h"

#include "frameclient/FrameSdk.h"

namespace {

constexpr const wchar_t* kModuleLogName = L"filemanager";
constexpr int kModuleLogLevel = 3;
constexpr int kModuleLogMask = 3;

const ComponentClassEntry kClassTable[] = {
    {"FileManager2", &CLSID_FileManager2, nullptr, &CFileManager::CreateInstance}};
constexpr uint32_t kClassCount = sizeof(kClassTable) / sizeof(kClassTable[0]);

HRESULT GetClassTable(const ComponentClassEntry** table, uint32_t* count, uint32_t)
{
    return FrameModuleAnswerClassTable(kClassTable, kClassCount, table, count);
}

HRESULT CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, IUnknown* framework, void** out)
{
    FrameCreateModuleWLog(framework, kModuleLogName, kModuleLogLevel, kModuleLogMask);
    return FrameModuleCreateComponent(clsid, iid, outer, framework, out, kClassTable, kClassCount);
}

} // namespace

HRESULT FileManager_GetFuncTable(FrameModuleFuncTable* table)
{
    FrameModuleFuncTable entries{};
    entries.pfnGetVersion = &FrameModuleGetVersion;
    entries.pfnGetClassTable = &GetClassTable;
    entries.pfnCanUnloadNow = &FrameModuleCanUnloadNow;
    entries.pfnCreateComponent = &CreateComponent;
    return FrameModuleFillFuncTable(table, entries);
}
