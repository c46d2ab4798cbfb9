// An encoded-video source: a camera's capture-and-encode path, to which the media sender
// registers as a sink and whose rate the parameter adaptation steers.
#pragma once

#include "WVideo/IBandwidthAdaptationRangeChange.h"
#include "WVideo/IVideoDataSink.h"
#include "WVideo/VideoCapEncParam.h"

#include "framework/IUnknown.h"

// {3B60AB03-3C06-4C97-9D72-E46B0EFEBFA7}
inline constexpr IID IID_IVideoEncSource = {0x3B60AB03, 0x3C06, 0x4C97,
                                            {0x9D, 0x72, 0xE4, 0x6B, 0x0E, 0xFE, 0xBF, 0xA7}};

class IVideoEncSource : public IUnknown
{
public:
    virtual HRESULT AddDataSink(IVideoDataSink* sink, uint64_t userValue) = 0;
    virtual HRESULT RemoveDataSink(IVideoDataSink* sink) = 0;
    virtual HRESULT SetParam(const Video_CapEnc_Param* param) = 0;
    virtual HRESULT GetParam(Video_CapEnc_Param* param) = 0;
    virtual HRESULT SetSendEnabled(bool enabled) = 0;
    virtual HRESULT GetCapabilities(void* capabilities) = 0;
    virtual HRESULT AdjustVideoParamByWndSize(uint32_t width, uint32_t height) = 0;
    // bit/s.
    virtual HRESULT SetVideoBitRate(uint32_t bitrate) = 0;
    // Null detaches the listener.
    virtual HRESULT SetAdaptationListener(IBandwidthAdaptationRangeChange* listener) = 0;
    virtual HRESULT NotifyLowBandwidth() = 0;

protected:
    ~IVideoEncSource() = default;
};
