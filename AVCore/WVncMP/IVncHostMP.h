// The desktop-share host component: shares the local screen (and optionally its sound) with
// the room through the room's desktop-share server.
#pragma once

#include "framework/IUnknown.h"
#include "wbase/WNotify.h"

#include <cstdint>

class IMultiAVMP;
class IAudioDevice;
// The host's settings record; the application fills it, the container passes it through.
struct VncHostConfig;

// {40D9DA08-9C8A-4CF3-AFCA-C08A3BA16054}
inline constexpr IID IID_IVncHostMP = {0x40D9DA08, 0x9C8A, 0x4CF3, {0xAF, 0xCA, 0xC0, 0x8A, 0x3B, 0xA1, 0x60, 0x54}};
// {DE481BA0-C9DF-4977-B178-CE01D03E4BEF}
inline constexpr CLSID CLSID_VncHostMP = {0xDE481BA0, 0xC9DF, 0x4977, {0xB1, 0x78, 0xCE, 0x01, 0xD0, 0x3E, 0x4B, 0xEF}};

class IVncHostMP : public IUnknown
{
public:
    // The media processor and the audio device are kept without a reference.
    virtual HRESULT Initialize(IUnknown* sessionManager, const WBASE_NOTIFY* notify, IMultiAVMP* avmp,
                               IAudioDevice* audioDevice) = 0;
    virtual HRESULT StartHost(const GUID* shareId, uint32_t localUserId, uint32_t checkCode, uint16_t appId,
                              const char* serverAddr, const VncHostConfig* config) = 0;
    virtual HRESULT SetConfig(const VncHostConfig* config) = 0;
    virtual HRESULT GetConfig(VncHostConfig* config) = 0;
    virtual HRESULT SetAudioVolume(int32_t volume) = 0;
    virtual HRESULT GetAudioVolume(int32_t* volume) = 0;
    virtual HRESULT StopHost() = 0;
    virtual HRESULT InputVideoData(const void* data, uint32_t length) = 0;
    virtual HRESULT InputAudioData(const void* data, uint32_t length) = 0;

protected:
    ~IVncHostMP() = default;
};
