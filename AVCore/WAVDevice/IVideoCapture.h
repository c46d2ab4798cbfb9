// The seam between the video device and whatever produces one stream's encoded frames. The
// device manager makes one per stream when capture starts, runs StartCapture and lets it go with
// Release when capture stops. Results are 32-bit codes: 0 for success.
#pragma once

#include "WVideo/IBandwidthAdaptationRangeChange.h"
#include "WVideo/IVideoDataSink.h"
#include "WVideo/VideoCapEncParam.h"
#include "WVideo/proc/VideoEncodedCallback.h"
#include "wbase/WTypes.h"

#include <cstdint>

namespace av_device {

class IVideoCapture
{
public:
    // Every encoded frame goes to sink with user value 0; the sink is not owned.
    virtual HRESULT StartCapture(const Video_CapEnc_Param* param, IVideoDataSink* sink) = 0;
    virtual HRESULT StopCapture() = 0;
    virtual HRESULT SetUseExternalImageData(bool use) = 0;
    virtual HRESULT SetVideoBitRate(uint32_t bitrate) = 0;
    virtual HRESULT SetVideoMinBitrate(uint32_t bitrate) = 0;
    virtual HRESULT SetAdaptationListener(IBandwidthAdaptationRangeChange* listener) = 0;
    virtual HRESULT SetParam(const Video_CapEnc_Param* param) = 0;
    virtual HRESULT GetParam(Video_CapEnc_Param* param) = 0;
    virtual HRESULT ShowPropertyPage(void* ownerWindow) = 0;
    virtual HRESULT ShowConfigPage(void* ownerWindow) = 0;
    virtual HRESULT ShowCrossbar(void* ownerWindow) = 0;
    // A count, not a code.
    virtual int32_t GetVideoInputCount() = 0;
    virtual HRESULT GetVideoInputInfo(int32_t index, wchar_t* name, int32_t size, int32_t* type) = 0;
    virtual HRESULT GetVideoColor(int32_t which, int32_t* value) = 0;
    virtual HRESULT SetVideoColor(int32_t which, int32_t value) = 0;
    virtual HRESULT SetVideoInput(int32_t index, int32_t type, bool byIndex) = 0;
    virtual HRESULT SetText(const wchar_t* text) = 0;
    virtual HRESULT SetText2(const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x, int32_t y) = 0;
    virtual HRESULT SetText3(int32_t line, const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x,
                             int32_t y) = 0;
    virtual HRESULT SetRawDataCallback(void* context, WVideo::VideoRawCallback callback) = 0;
    virtual HRESULT EnableEncode(bool enable) = 0;
    // 1 for the built-in camera path, 0 for a plug-in.
    virtual HRESULT GetCapabilities(uint32_t* capabilities) = 0;
    virtual HRESULT WriteVideoSample(const uint8_t* buffer, uint32_t size, double time) = 0;
    // Deletes the object.
    virtual HRESULT Release() = 0;
    virtual HRESULT AdjustVideoParamByWndSize(int32_t width, int32_t height) = 0;
    // Dumps the encoded elementary stream to a file of the dump folder, until StopRecordCapEnc.
    virtual HRESULT StartRecordCapEnc() = 0;
    virtual HRESULT StopRecordCapEnc() = 0;

protected:
    virtual ~IVideoCapture() = default;
};

} // namespace av_device
