// What the C interface of the capture-and-encode source calls, one operation per slot; the
// capture object of the device module reaches them by the same numbers.
#pragma once

#include "WVideo/IBandwidthAdaptationRangeChange.h"
#include "WVideo/VideoCapEncParam.h"
#include "WVideo/proc/VideoEncodedCallback.h"
#include "wbase/WTypes.h"

#include <cstdint>

namespace WVideo {

// Abstract face of a running capture-and-encode source, held by callers of the C functions as an
// opaque handle. Those functions check the handle for null and then forward to the matching
// method, so an implementation is reached only through a live object. Creation runs StartCapture
// before the handle is given out, and destruction runs StopCapture before the delete. Calls go by
// slot number, so declaration order is part of the contract: a method inserted or moved shifts
// every slot after it.
class CVideoCapEncInterface
{
public:
    // Virtual because WVideo_CapEnc_Destroy deletes the source through this base pointer.
    virtual ~CVideoCapEncInterface() = default;

    virtual void SetText3(int32_t line, const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x,
                          int32_t y) = 0;
    virtual void SetText2(const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x, int32_t y) = 0;
    virtual void SetText(const wchar_t* text) = 0;
    virtual void SetRawDataCallback(void* context, VideoRawCallback callback) = 0;
    virtual void EnableEncode(bool enable) = 0;
    virtual bool SetUseExternalImageData(bool use) = 0;
    virtual void StopCapture() = 0;
    // A failure code here makes WVideo_CapEnc_Create delete the object, so the caller never
    // receives a source that did not start.
    virtual HRESULT StartCapture(const Video_CapEnc_Param& param) = 0;
    virtual bool SetVideoBitRate(uint32_t bitrate) = 0;
    virtual bool SetVideoMinBitrate(uint32_t bitrate) = 0;
    virtual bool SetAdaptationListener(IBandwidthAdaptationRangeChange* listener) = 0;
    virtual HRESULT SetParam(const Video_CapEnc_Param& param) = 0;
    virtual bool GetParam(Video_CapEnc_Param* param) = 0;
    // Slots 15 to 28 reach the driver (nothing and 0 without one).
    virtual void ShowCrossbar(void* ownerWindow) = 0;
    virtual void ShowConfigPage(void* ownerWindow) = 0;
    virtual void ShowPropertyPage(void* ownerWindow) = 0;
    virtual int32_t GetVideoInputInfo(int32_t index, wchar_t* name, int32_t size, int32_t* type) = 0;
    // Chosen by WVideo_CapEnc_SetVideoInput when its byIndex is false; the index is then not
    // passed on.
    virtual int32_t SetVideoInputByType(int32_t type) = 0;
    virtual int32_t SetVideoInputByIndex(int32_t index, int32_t type, bool byIndex) = 0;
    virtual int32_t GetVideoInputCount() = 0;
    virtual int32_t SetVideoColor(int32_t which, int32_t value) = 0;
    virtual int32_t GetVideoColor(int32_t which, int32_t* value) = 0;
    virtual void WriteVideoSample(const uint8_t* buffer, uint32_t size, double time) = 0;
    virtual bool AdjustVideoParamByWndSize(uint16_t width, uint16_t height) = 0;
};

} // namespace WVideo
