/*
 * Answers the framework's module calls from one table of classes. MultiWhiteBoard_GetFuncTable
 * hands out the entry points; GetClassTable and CreateComponent behind them both read kClassTable,
 * so a class added there is listed and can be created without further changes here.
 */
#include "multiwhiteboard/MultiWhiteBoardModule.h"

#include "multiwhiteboard/graphics/MultiWBGraphicsHelper.h"
#include "multiwhiteboard/MultiWhiteBoard.h"
#include "multiwhiteboard/files/RemoteFileConvert.h"
#include "multiwhiteboard/WBLog.h"

#include "frameclient/FrameSdk.h"

namespace multiwhiteboard {

namespace {

// The module log every whiteboard line goes to; shared with the file manager, whichever module
// makes it first names it.
constexpr const wchar_t* kModuleLogName = L"TQWB";
constexpr int kModuleLogLevel = 3;
constexpr int kModuleLogMask = 3;

const ComponentClassEntry kClassTable[] = {
    {"MultiWhiteBoard", &CLSID_MultiWhiteBoard, nullptr, &IMultiWhiteBoardImp::CreateInstance},
    {"MultiWBGraphicsHelper", &CLSID_MultiWBGraphicsHelper, nullptr, &IMultiWBGraphicsHelperImp::CreateInstance},
    {"RemoteFileConvert", &CLSID_RemoteFileConvert, nullptr, &IRemoteFileConvertImp::CreateInstance},
};
// Worked out from the table, so it follows when an entry is added or removed.
constexpr uint32_t kClassCount = sizeof(kClassTable) / sizeof(kClassTable[0]);

HRESULT GetClassTable(const ComponentClassEntry** table, uint32_t* count, uint32_t)
{
    return FrameModuleAnswerClassTable(kClassTable, kClassCount, table, count);
}

HRESULT CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, IUnknown* framework, void** out)
{
    // The log comes before the component, because creating one already writes lines
    // (IMultiWhiteBoardImp::CreateInstance does at its start) and WBLog skips the module log while
    // there is none.
    FrameCreateModuleWLog(framework, kModuleLogName, kModuleLogLevel, kModuleLogMask);
    return FrameModuleCreateComponent(clsid, iid, outer, framework, out, kClassTable, kClassCount);
}

} // namespace

} // namespace multiwhiteboard

HRESULT MultiWhiteBoard_GetFuncTable(FrameModuleFuncTable* table)
{
    // Starts with all fields zero, so an entry point not set below is null rather than random.
    FrameModuleFuncTable entries{};
    entries.pfnGetVersion = &FrameModuleGetVersion;
    entries.pfnGetClassTable = &multiwhiteboard::GetClassTable;
    entries.pfnCanUnloadNow = &FrameModuleCanUnloadNow;
    entries.pfnCreateComponent = &multiwhiteboard::CreateComponent;
    return FrameModuleFillFuncTable(table, entries);
}
