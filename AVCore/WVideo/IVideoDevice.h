// The video device component: camera capture and encoding of one local stream.
#pragma once

#include "WVideo/IVideoDataSink.h"
#include "WVideo/VideoCapDevInfo.h"
#include "WVideo/VideoCapEncParam.h"

#include "framework/IUnknown.h"
#include "wbase/WNotify.h"

// {180E0C5C-5987-4EE0-94CC-B7921044EFDC}
inline constexpr IID IID_IVideoDevice = {0x180E0C5C, 0x5987, 0x4EE0,
                                         {0x94, 0xCC, 0xB7, 0x92, 0x10, 0x44, 0xEF, 0xDC}};

// {01E61E19-F77F-40C3-9C03-0A4FBAAB6A6A}
inline constexpr CLSID CLSID_VideoDevice = {0x01E61E19, 0xF77F, 0x40C3,
                                            {0x9C, 0x03, 0x0A, 0x4F, 0xBA, 0xAB, 0x6A, 0x6A}};

// Callers hold this by reference count: the protected destructor makes delete through the
// interface a compile error, leaving Release as the way to let go. The order of the virtual
// methods is part of the binary contract, so inserting or moving one breaks callers that were not
// rebuilt.
class IVideoDevice : public IUnknown
{
public:
    virtual uint32_t GetStreamId() = 0;
    virtual int32_t GetCapDevicesCount() = 0;
    virtual HRESULT GetCapDeviceInfo(uint32_t index, wchar_t* name, uint32_t size) = 0;
    // Overload that takes an array with room for count records; unlike the one above it returns a
    // plain number, not an HRESULT.
    virtual int32_t GetCapDeviceInfo(VideoCapDevInfo* devices, uint32_t count) = 0;
    virtual HRESULT NotifyCapDeviceChange() = 0;
    virtual HRESULT StartCapture(const Video_CapEnc_Param* param) = 0;
    virtual HRESULT StopCapture() = 0;
    virtual HRESULT SetUseExternalImageData() = 0;
    // The sink has no reference count, so it must outlive its registration. userValue matches the
    // first argument of OnVideoData, which lets one sink tell its sources apart.
    virtual HRESULT AddDataSink(IVideoDataSink* sink, uint64_t userValue) = 0;
    virtual HRESULT RemoveDataSink(IVideoDataSink* sink) = 0;
    // Takes the whole record with no mask of changed fields, so start from GetParam to alter one
    // value. Frame rate stands in both capParam and encParam. The key frame interval counts
    // frames: the default 15 at 15 frames a second is one second, but at 30 it is half a second.
    virtual HRESULT SetParam(const Video_CapEnc_Param* param) = 0;
    virtual HRESULT GetParam(Video_CapEnc_Param* param) = 0;
    virtual HRESULT ShowPropertyPage(void* ownerWindow) = 0;
    virtual HRESULT ShowConfigPage(void* ownerWindow) = 0;
    virtual HRESULT ShowCrossbar(void* ownerWindow) = 0;
    virtual int32_t GetVideoInputCount() = 0;
    virtual HRESULT GetVideoInputInfo(uint32_t index, wchar_t* name, uint32_t size, int32_t* type) = 0;
    virtual HRESULT GetVideoColor(int32_t which, int32_t* value) = 0;
    virtual HRESULT SetVideoColor(int32_t which, int32_t value) = 0;
    virtual HRESULT SetVideoInput(int32_t index, int32_t type, bool byIndex) = 0;
    virtual HRESULT SetText(const wchar_t* text) = 0;
    virtual HRESULT SetText2(const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x, int32_t y) = 0;
    virtual HRESULT SetText3(int32_t line, const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x,
                             int32_t y) = 0;
    virtual HRESULT Enable(bool enable) = 0;
    virtual HRESULT WriteVideoSample(const uint8_t* buffer, uint32_t size, double time) = 0;
    virtual HRESULT AdjustVideoParamByWndSize(uint32_t width, uint32_t height) = 0;
    virtual HRESULT StartRecordCapEnc() = 0;
    virtual HRESULT StopRecordCapEnc() = 0;
    virtual HRESULT SetEventNotify(const WBASE_NOTIFY* notify) = 0;
    virtual HRESULT SetVideoMinBitrate(uint32_t bitrate) = 0;

protected:
    ~IVideoDevice() = default;
};
