// A module whose component classes are registered but not yet built.
#pragma once

#include "framework/FrameModule.h"

namespace modules {

// The create function of every row of a pending module: logs that the component is not
// available and creates nothing.
FRAMEWORKSDK::INonDelegatingUnknown* CreateUnavailable(IUnknown* outer, IUnknown* framework,
                                                        HRESULT* hr);

// The body of a pending module's table getter.
template <const ComponentClassEntry* Rows, uint32_t Count>
struct PendingModule
{
    static HRESULT GetClassTable(const ComponentClassEntry** table, uint32_t* count, uint32_t)
    {
        return FrameModuleAnswerClassTable(Rows, Count, table, count);
    }
    static HRESULT CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, IUnknown* framework,
                                   void** out)
    {
        return FrameModuleCreateComponent(clsid, iid, outer, framework, out, Rows, Count);
    }
    static HRESULT GetFuncTable(FrameModuleFuncTable* table)
    {
        FrameModuleFuncTable entries{};
        entries.pfnGetVersion = &FrameModuleGetVersion;
        entries.pfnGetClassTable = &GetClassTable;
        entries.pfnCanUnloadNow = &FrameModuleCanUnloadNow;
        entries.pfnCreateComponent = &CreateComponent;
        return FrameModuleFillFuncTable(table, entries);
    }
};

} // namespace modules
