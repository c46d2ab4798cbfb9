// The desktop-share viewer component: shows another participant's shared screen.
#pragma once

#include "framework/IUnknown.h"
#include "wbase/WNotify.h"

#include <cstdint>

// The viewer's settings record; the application fills it, the container passes it through.
struct VncViewConfig;

// {6E1C7A3B-52D4-4F0E-9B8A-2D7F41C3E9A5}
inline constexpr IID IID_IVncViewMP = {0x6E1C7A3B, 0x52D4, 0x4F0E, {0x9B, 0x8A, 0x2D, 0x7F, 0x41, 0xC3, 0xE9, 0xA5}};
// {AA99E59F-8D74-4DE4-922A-D355CDA7CDC8}
inline constexpr CLSID CLSID_VncViewMP = {0xAA99E59F, 0x8D74, 0x4DE4, {0x92, 0x2A, 0xD3, 0x55, 0xCD, 0xA7, 0xCD, 0xC8}};

class IVncViewMP : public IUnknown
{
public:
    virtual HRESULT Initialize(IUnknown* sessionManager, const WBASE_NOTIFY* notify) = 0;
    virtual HRESULT StartView(const GUID* shareId, uint32_t localUserId, uint32_t remoteUserId, uint32_t checkCode,
                              uint16_t appId, const char* serverAddr, const VncViewConfig* config) = 0;
    virtual HRESULT SetConfig(const VncViewConfig* config) = 0;
    virtual HRESULT GetConfig(VncViewConfig* config) = 0;
    virtual HRESULT StopView() = 0;
    // Before the first login: frames go to the sink the value points to instead of a window.
    virtual HRESULT SetViewOption(uintptr_t option) = 0;

protected:
    ~IVncViewMP() = default;
};
