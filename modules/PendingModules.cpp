// Class tables of the component modules that are not part of this build yet. Each moves to its
// own library, with its real create functions, when the component is built.
#include "modules/ModuleList.h"
#include "modules/PendingModule.h"

#include "framework/FrameLog.h"
#include "vnchost/VncHostClass.h"

namespace modules {

FRAMEWORKSDK::INonDelegatingUnknown* CreateUnavailable(IUnknown*, IUnknown*, HRESULT* hr)
{
    FRAME_LOGT("CreateComponent: the component is not available in this build.\n");
    if (hr)
        *hr = E_NOTIMPL;
    return nullptr;
}

namespace {

// Class ids as the components publish them.
constexpr CLSID CLSID_VncHostMP = {0xDE481BA0, 0xC9DF, 0x4977, {0xB1, 0x78, 0xCE, 0x01, 0xD0, 0x3E, 0x4B, 0xEF}};
constexpr CLSID CLSID_VncViewMP = {0xAA99E59F, 0x8D74, 0x4DE4, {0x92, 0x2A, 0xD3, 0x55, 0xCD, 0xA7, 0xCD, 0xC8}};

constexpr ComponentClassEntry kVncMP[] = {{"VncHostMP", &CLSID_VncHostMP, nullptr, &vnchost::CreateVncHostMP},
                                          {"VncViewMP", &CLSID_VncViewMP, nullptr, &CreateUnavailable}};

template <const ComponentClassEntry* Rows, uint32_t Count>
HRESULT Getter(FrameModuleFuncTable* table)
{
    return PendingModule<Rows, Count>::GetFuncTable(table);
}

} // namespace
} // namespace modules

using namespace modules;

HRESULT VncMP_GetFuncTable(FrameModuleFuncTable* t) { return Getter<kVncMP, 2>(t); }

std::vector<FRAMEWORKSDK::FrameModuleGetter> ComponentModuleList()
{
    return {&SessionManager_GetFuncTable, &WAVDevice_GetFuncTable,  &ScreenRecorder_GetFuncTable,
            &MultiAVMP_GetFuncTable,      &VncMP_GetFuncTable,      &FileMP_GetFuncTable,
            &FileManager_GetFuncTable,    &MultiWhiteBoard_GetFuncTable};
}
