#include "frameclient/FrameClient.h"

#include "framework/FrameLog.h"
#include "wbase/WLock.h"
#include "wbase/WSysUtil.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

using FRAMEWORKSDK::CFrameWorkObject;
using FRAMEWORKSDK::FrameModuleGetter;

namespace {

std::vector<FrameModuleGetter>& ComponentModules()
{
    static std::vector<FrameModuleGetter> getters;
    return getters;
}

// The singleton and the client binding are touched only by start and stop on the main thread;
// the lock keeps a stray second caller from seeing half a start.
WBASELIB::WLock g_frameLock;
std::unique_ptr<CFrameWorkObject> g_pFrameWork;
FrameModuleFuncTable g_clientTable{};
bool g_bClientInitialized = false;

constexpr const char* kFrameVersion = "03.08.05.03";

// The framework module's class table: the framework object is made only by InitFrameWork, so
// its row creates nothing.
FRAMEWORKSDK::INonDelegatingUnknown* CreateNothing(IUnknown*, IUnknown*, HRESULT* hr)
{
    if (hr)
        *hr = E_FAIL;
    return nullptr;
}
const ComponentClassEntry kFrameWorkClasses[] = {
    {"FrameWorkObject", &CLSID_FrameWorkObject, nullptr, &CreateNothing},
};

HRESULT FrameWork_GetClassTable(const ComponentClassEntry** table, uint32_t* count, uint32_t)
{
    return FrameModuleAnswerClassTable(kFrameWorkClasses, 1, table, count);
}

HRESULT FrameWork_CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, IUnknown* framework,
                                  void** out)
{
    FRAME_LOGT("Create framework Component,Version = %s.\n", kFrameVersion);
    return FrameModuleCreateComponent(clsid, iid, outer, framework, out, kFrameWorkClasses, 1);
}

HRESULT FrameWork_InitFrameWork(bool runServer, const wchar_t* componentPath, const wchar_t* logFolder)
{
    WBASELIB::WAutoLock guard(&g_frameLock);
    if (g_pFrameWork)
        return S_OK;
    g_pFrameWork.reset(new (std::nothrow) CFrameWorkObject(ComponentModules()));
    if (!g_pFrameWork)
        return E_OUTOFMEMORY;
    return g_pFrameWork->InitFrameWork(runServer, componentPath, logFolder);
}

HRESULT FrameWork_ExitFrameWork()
{
    WBASELIB::WAutoLock guard(&g_frameLock);
    g_pFrameWork.reset();
    return S_OK;
}

HRESULT FrameWork_QueryInterface(REFIID iid, void** out)
{
    WBASELIB::WAutoLock guard(&g_frameLock);
    if (!g_pFrameWork)
        return E_UNEXPECTED;
    return g_pFrameWork->NonDelegatingQueryInterface(iid, out);
}

// A program that ends without FrameClient_Exit still stops the framework before the
// libraries' own globals are destroyed: this handler is registered after the framework and
// everything it made at start exist, so it runs before their destructors.
void ExitAtProcessEnd() { FrameClient_Exit(); }

} // namespace

void FrameSetComponentModules(std::vector<FrameModuleGetter> getters)
{
    WBASELIB::WAutoLock guard(&g_frameLock);
    ComponentModules() = std::move(getters);
}

HRESULT FrameWork_GetFuncTable(FrameModuleFuncTable* table)
{
    FrameModuleFuncTable entries{};
    entries.pfnGetVersion = &FrameModuleGetVersion;
    entries.pfnGetClassTable = &FrameWork_GetClassTable;
    entries.pfnCanUnloadNow = &FrameModuleCanUnloadNow;
    entries.pfnCreateComponent = &FrameWork_CreateComponent;
    entries.pfnInitFrameWork = &FrameWork_InitFrameWork;
    entries.pfnExitFrameWork = &FrameWork_ExitFrameWork;
    entries.pfnQueryInterface = &FrameWork_QueryInterface;
    return FrameModuleFillFuncTable(table, entries, kFrameWorkTableSize);
}

HRESULT FrameClient_Start(bool runServer, const wchar_t* componentFolder, const wchar_t* logFolder,
                          IComponentFactory** out)
{
    std::string folder = WBASELIB::WideToUtf8(logFolder);
    if (!folder.empty() && access(folder.c_str(), F_OK) != 0)
        folder.clear();
    // Component modules are linked in, so nobody searches this path; it names where they are
    // looked for, for the log.
    std::string searchPath = std::string(GetDocumentsPath()) + ";" + WBASELIB::WideToUtf8(componentFolder);
    return FrameClient_Init(runServer, searchPath.c_str(), folder.c_str(), out);
}

HRESULT FrameClient_Init(bool runServer, const char* componentPath, const char* logFolderUtf8,
                         IComponentFactory** out)
{
    if (g_bClientInitialized)
        return S_OK;
    g_clientTable = FrameModuleFuncTable{};
    g_clientTable.cbSize = kFrameWorkTableSize;
    HRESULT hr = FrameWork_GetFuncTable(&g_clientTable);
    if (FAILED(hr))
        return hr;
    // Paths are UTF-8 on this platform.
    const std::wstring path = WBASELIB::Utf8ToWide(componentPath);
    const std::wstring folder = WBASELIB::Utf8ToWide(logFolderUtf8);
    hr = g_clientTable.pfnInitFrameWork(runServer, path.c_str(), folder.c_str());
    if (FAILED(hr))
        return hr;
    hr = g_clientTable.pfnQueryInterface(IID_IComponentFactory, reinterpret_cast<void**>(out));
    if (SUCCEEDED(hr))
    {
        g_bClientInitialized = true;
        static const bool exitRegistered = std::atexit(&ExitAtProcessEnd) == 0;
        (void)exitRegistered;
    }
    return hr;
}

HRESULT FrameClient_Exit()
{
    if (g_bClientInitialized)
    {
        g_clientTable.pfnExitFrameWork();
        g_bClientInitialized = false;
    }
    return S_OK;
}
