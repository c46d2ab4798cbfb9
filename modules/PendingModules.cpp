// Class tables of the component modules that are not part of this build yet. Each moves to its
// own library, with its real create functions, when the component is built.
#include "modules/ModuleList.h"
#include "modules/PendingModule.h"

#include "framework/FrameLog.h"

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
constexpr CLSID CLSID_VideoRenderManager = {0x03663AB5, 0xFBFA, 0x43D8, {0xB1, 0x6A, 0x0F, 0xDF, 0x52, 0xBB, 0x9B, 0xB7}};
constexpr CLSID CLSID_VideoDevice = {0x01E61E19, 0xF77F, 0x40C3, {0x9C, 0x03, 0x0A, 0x4F, 0xBA, 0xAB, 0x6A, 0x6A}};
constexpr CLSID CLSID_GlobalDeviceManager = {0x02C99EAE, 0xF379, 0x4236, {0xA6, 0x77, 0x82, 0xF0, 0x40, 0x85, 0x1A, 0x47}};
constexpr CLSID CLSID_AudioDevice = {0xF0645FDB, 0xA8E3, 0x45BD, {0x8C, 0x1A, 0x54, 0x23, 0x7A, 0x1F, 0x6E, 0xBF}};
constexpr CLSID CLSID_AudioProcessor = {0xA18A0F2B, 0x0503, 0x4DA0, {0x95, 0x95, 0x02, 0x61, 0x14, 0x4A, 0x72, 0xEA}};
constexpr CLSID CLSID_AudioGroup = {0xA1557819, 0x07D6, 0x4392, {0xA9, 0xDB, 0xF3, 0xD5, 0x8A, 0x8C, 0x0F, 0x9A}};
constexpr CLSID CLSID_VncHostMP = {0xDE481BA0, 0xC9DF, 0x4977, {0xB1, 0x78, 0xCE, 0x01, 0xD0, 0x3E, 0x4B, 0xEF}};
constexpr CLSID CLSID_VncViewMP = {0xAA99E59F, 0x8D74, 0x4DE4, {0x92, 0x2A, 0xD3, 0x55, 0xCD, 0xA7, 0xCD, 0xC8}};

constexpr ComponentClassEntry kAVDevice[] = {
    {"VideoRenderManager", &CLSID_VideoRenderManager, nullptr, &CreateUnavailable},
    {"VideoDevice", &CLSID_VideoDevice, nullptr, &CreateUnavailable},
    {"GlobalDeviceManager", &CLSID_GlobalDeviceManager, nullptr, &CreateUnavailable},
    {"AudioDevice", &CLSID_AudioDevice, nullptr, &CreateUnavailable},
    {"AudioProcessor", &CLSID_AudioProcessor, nullptr, &CreateUnavailable},
    {"AudioGroup", &CLSID_AudioGroup, nullptr, &CreateUnavailable}};
constexpr ComponentClassEntry kVncMP[] = {{"VncHostMP", &CLSID_VncHostMP, nullptr, &CreateUnavailable},
                                          {"VncViewMP", &CLSID_VncViewMP, nullptr, &CreateUnavailable}};

template <const ComponentClassEntry* Rows, uint32_t Count>
HRESULT Getter(FrameModuleFuncTable* table)
{
    return PendingModule<Rows, Count>::GetFuncTable(table);
}

} // namespace
} // namespace modules

using namespace modules;

HRESULT AVDevice_GetFuncTable(FrameModuleFuncTable* t) { return Getter<kAVDevice, 6>(t); }
HRESULT VncMP_GetFuncTable(FrameModuleFuncTable* t) { return Getter<kVncMP, 2>(t); }

std::vector<FRAMEWORKSDK::FrameModuleGetter> ComponentModuleList()
{
    return {&SessionManager_GetFuncTable, &AVDevice_GetFuncTable,   &ScreenRecorder_GetFuncTable,
            &MultiAVMP_GetFuncTable,      &VncMP_GetFuncTable,      &FileMP_GetFuncTable,
            &FileManager_GetFuncTable,    &MultiWhiteBoard_GetFuncTable};
}
