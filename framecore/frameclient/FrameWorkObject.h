// The process-wide framework object: the component factory, owner of the built-in services
// (address configuration, timers, memory, logging, network, configuration), and the start and
// stop order that ties them together.
#pragma once

#include "frameclient/IComponentFactory.h"
#include "framework/AddrConfig.h"
#include "framework/ConfigCenter.h"
#include "framework/FrameModule.h"
#include "framework/FrameUnknown.h"
#include "framework/LogCenter.h"
#include "framework/MemoryAllocator.h"
#include "framework/TimerAllocator.h"
#include "framework/WLogAllocator.h"
#include "wbase/WLock.h"
#include "wnetwork/FWNetwork.h"

#include <memory>
#include <vector>

namespace FRAMEWORKSDK {

// A module's table getter, as each component module exports it.
using FrameModuleGetter = HRESULT (*)(FrameModuleFuncTable* table);

class CFrameWorkObject : public CFrameUnknown, public IComponentFactory
{
public:
    // getters: the linked component modules, read once by InitFrameWork in this order.
    explicit CFrameWorkObject(std::vector<FrameModuleGetter> getters);
    ~CFrameWorkObject() override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;
    // Only lowers the count: the framework's life is ended by FrameWork_ExitFrameWork alone.
    uint32_t NonDelegatingRelease() override;

    HRESULT QueryInterface(REFIID iid, void** out) override { return GetOwner()->QueryInterface(iid, out); }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }
    HRESULT CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, void** out) override;
    HRESULT EnumComponent(const GUID* category, EnumComponentProc callback, void* context) override;

    // The start sequence; S_OK at once when it already ran to the end.
    HRESULT InitFrameWork(bool runServer, const wchar_t* componentPath, const wchar_t* logFolder);

private:
    struct ClassRecord
    {
        CLSID clsid;
        GUID category;
    };
    struct ModuleRecord
    {
        FrameModuleFuncTable table;
        std::vector<ClassRecord> classes;
    };

    void TryLoadComponentModule(FrameModuleGetter getter);
    const ModuleRecord* FindComponentModule(REFCLSID clsid) const;
    void FreeAllModules();
    HRESULT ReleaseFrameWork();

    std::vector<FrameModuleGetter> m_getters;
    std::vector<ModuleRecord> m_modules;
    WBASELIB::WLock m_lock;
    CAddrConfig m_addrConfig;
    CTimerAllocator m_timerAllocator;
    CMemoryAllocator m_memoryAllocator;
    LogCenter m_logCenter;
    WLogAllocator m_logAllocator;
    WNET_NETWORK::CFWNetwork m_network;
    CConfigCenter m_configCenter;
    bool m_bInitialized = false;
};

} // namespace FRAMEWORKSDK
