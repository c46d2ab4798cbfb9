// The camera driver contract of the capture-and-encode source: a driver opens one camera,
// describes the frames it produces and hands each to its callback on the camera's thread.
#pragma once

#include "WVideo/VideoCapEncParam.h"
#include "WVideo/image/BitmapInfoHeader.h"
#include "wbase/WTypes.h"

#include <cstdint>

namespace WVideo {

// What a driver calls with every frame; time in seconds.
class CVideoDataCallback
{
public:
    virtual ~CVideoDataCallback() = default;
    virtual void OnVideoSample(const uint8_t* buffer, uint32_t size, double time) = 0;
};

class CVideoDriver
{
public:
    virtual ~CVideoDriver() = default;

    // A changed parameter record while running.
    virtual bool SetParam(const Video_Capture_Param& param) = 0;
    // Opens the camera and starts delivering frames to callback; a negative code when the
    // camera cannot be opened.
    virtual HRESULT StartCapture(const Video_Capture_Param& param, CVideoDataCallback* callback) = 0;
    // No frame reaches the callback once this returns.
    virtual void StopCapture() = 0;
    virtual void GetFormat(BitmapInfoHeader* format) = 0;
    virtual bool CanDeinterlace() = 0;
    virtual void EnableDeinterlace(bool enable) = 0;
    virtual bool CanDenoise() = 0;
    virtual void EnableDenoise(bool enable) = 0;
    virtual void ShowCrossbar(void* ownerWindow) = 0;
    virtual void ShowConfigPage(void* ownerWindow) = 0;
    virtual void ShowPropertyPage(void* ownerWindow) = 0;
    virtual int32_t GetVideoInputInfo(int32_t index, wchar_t* name, int32_t size, int32_t* type) = 0;
    virtual int32_t SetVideoInputByType(int32_t type) = 0;
    virtual int32_t SetVideoInputByIndex(int32_t index, int32_t type, bool byIndex) = 0;
    virtual int32_t GetVideoInputCount() = 0;
    virtual int32_t SetVideoColor(int32_t which, int32_t value) = 0;
    virtual int32_t GetVideoColor(int32_t which, int32_t* value) = 0;
    // Injects a frame as if captured; time 0 means now.
    virtual void WriteVideoSample(const uint8_t* buffer, uint32_t size, double time) = 0;
};

} // namespace WVideo
