// The program's component factory: creates components by class id and lists the known classes.
#pragma once

#include "framework/IUnknown.h"

// {F9C9B576-DE20-47F0-AEC1-2217F2483A25}
inline constexpr IID IID_IComponentFactory = {
    0xF9C9B576, 0xDE20, 0x47F0, {0xAE, 0xC1, 0x22, 0x17, 0xF2, 0x48, 0x3A, 0x25}};
// {AB7DA4AA-3107-4347-A257-A4DCEFB66580}
inline constexpr CLSID CLSID_FrameWorkObject = {
    0xAB7DA4AA, 0x3107, 0x4347, {0xA2, 0x57, 0xA4, 0xDC, 0xEF, 0xB6, 0x65, 0x80}};

// Called once per class; the return value is ignored.
using EnumComponentProc = int (*)(const GUID* category, const CLSID* clsid, void* context);

class IComponentFactory : public IUnknown
{
public:
    // E_FAIL for a class no module holds; otherwise the module's answer. The new component
    // gets this factory as its framework pointer.
    virtual HRESULT CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, void** out) = 0;
    // Every class whose category equals *category, in module and table order. E_POINTER for a
    // null callback.
    virtual HRESULT EnumComponent(const GUID* category, EnumComponentProc callback, void* context) = 0;

protected:
    ~IComponentFactory() = default;
};
