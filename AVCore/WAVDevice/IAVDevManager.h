// The global device manager's interface: microphones through the audio engine, the camera list,
// capture plug-ins and device changes.
#pragma once

#include "WVideo/VideoCapDevInfo.h"
#include "framework/IUnknown.h"

#include <cstdint>

// {B250B92C-992E-4A1E-9125-3863B452330B}
inline constexpr IID IID_IAVDevManager = {0xB250B92C, 0x992E, 0x4A1E, {0x91, 0x25, 0x38, 0x63, 0xB4, 0x52, 0x33, 0x0B}};
// The "GlobalDeviceManager" class. {02C99EAE-F379-4236-A677-82F040851A47}
inline constexpr CLSID CLSID_GlobalDeviceManager = {0x02C99EAE, 0xF379, 0x4236,
                                                    {0xA6, 0x77, 0x82, 0xF0, 0x40, 0x85, 0x1A, 0x47}};

class IAVDevManager : public IUnknown
{
public:
    virtual HRESULT AddAudioPlugin(void* plugin, const wchar_t* name) = 0;
    virtual HRESULT AddVideoPlugin(void* plugin, const wchar_t* name) = 0;
    virtual HRESULT RemoveAudioPlugin(void* plugin) = 0;
    virtual HRESULT RemoveVideoPlugin(void* plugin) = 0;
    virtual int32_t GetAudioCapDevCount() = 0;
    // size: the buffer's characters; a name that does not fit with its terminator is refused.
    virtual HRESULT GetAudioCapDevInfo(uint32_t index, wchar_t* name, uint32_t size) = 0;
    virtual uint32_t GetVideoCapDevCount() = 0;
    virtual HRESULT GetVideoCapDevInfo(uint32_t index, wchar_t* name, uint32_t size) = 0;
    // Copies at most count records of the camera list; answers how many.
    virtual uint32_t GetVideoCapDevInfo(VideoCapDevInfo* records, uint32_t count) = 0;
    virtual HRESULT NotifyCapDeviceChange() = 0;
    virtual bool QueryVideoCapDevice(uint32_t index) = 0;

protected:
    ~IAVDevManager() = default;
};
