// A camera without hardware: it emits synthetic encoded frames, each with a full video header,
// to its sinks when the test asks, and records the rate and size requests of the adaptation.
#pragma once

#include "WVideo/IVideoDevice.h"
#include "WVideo/IVideoEncSource.h"
#include "avcommon/AVTransHeader.h"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace fakes {

class FakeVideoDevice final : public IVideoDevice, public IVideoEncSource
{
public:
    explicit FakeVideoDevice(uint32_t streamId) : m_nStreamId(streamId) {}

    static std::vector<uint8_t> MakeFrame(bool keyFrame, uint16_t width, uint16_t height, uint32_t timestamp,
                                          uint32_t payloadBytes, uint8_t extCount = 0, uint8_t codec = 3)
    {
        avcommon::VideoFrameHeader header;
        header.codec = codec;
        header.keyFrame = keyFrame;
        header.width8 = static_cast<uint16_t>(width / 8);
        header.height8 = static_cast<uint16_t>(height / 8);
        header.timestamp = timestamp;
        header.extCount = extCount;
        std::vector<uint8_t> frame(avcommon::kFullVideoHeaderSize + extCount + payloadBytes, 0xEE);
        header.Write(frame.data());
        for (uint32_t i = 0; i < payloadBytes; ++i)
            frame[avcommon::kFullVideoHeaderSize + extCount + i] = static_cast<uint8_t>(i * 7);
        return frame;
    }

    void Emit(std::vector<uint8_t> frame, bool keyFrame)
    {
        // As a real encoder does: once RemoveDataSink returns, no call is in flight or to come.
        std::lock_guard<std::recursive_mutex> delivery(m_deliveryMutex);
        std::vector<std::pair<IVideoDataSink*, uint64_t>> sinks;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            sinks = m_sinks;
        }
        for (auto& [sink, user] : sinks)
            sink->OnVideoData(user, frame.data(), static_cast<uint32_t>(frame.size()), keyFrame);
    }

    std::vector<uint32_t> Bitrates()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_bitrates;
    }
    std::vector<std::pair<uint32_t, uint32_t>> WindowSizes()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_windowSizes;
    }
    IBandwidthAdaptationRangeChange* Listener()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_pListener;
    }
    size_t SinkCount()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_sinks.size();
    }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IVideoDevice || iid == IID_IUnknown)
            *out = static_cast<IVideoDevice*>(this);
        else if (iid == IID_IVideoEncSource)
            *out = static_cast<IVideoEncSource*>(this);
        else
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    uint32_t GetStreamId() override { return m_nStreamId; }
    HRESULT AddDataSink(IVideoDataSink* sink, uint64_t userValue) override
    {
        if (!sink)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_mutex);
        for (auto& entry : m_sinks)
            if (entry.first == sink)
                return S_OK;
        m_sinks.emplace_back(sink, userValue);
        return S_OK;
    }
    HRESULT RemoveDataSink(IVideoDataSink* sink) override
    {
        std::lock_guard<std::recursive_mutex> delivery(m_deliveryMutex);
        std::lock_guard<std::mutex> guard(m_mutex);
        std::erase_if(m_sinks, [sink](const auto& entry) { return entry.first == sink; });
        return S_OK;
    }
    HRESULT SetParam(const Video_CapEnc_Param* param) override
    {
        if (!param)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_mutex);
        m_param = *param;
        return S_OK;
    }
    HRESULT GetParam(Video_CapEnc_Param* param) override
    {
        if (!param)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_mutex);
        *param = m_param;
        return S_OK;
    }
    HRESULT AdjustVideoParamByWndSize(uint32_t width, uint32_t height) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_windowSizes.emplace_back(width, height);
        return S_OK;
    }
    HRESULT SetVideoBitRate(uint32_t bitrate) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bitrates.push_back(bitrate);
        return S_OK;
    }
    HRESULT SetAdaptationListener(IBandwidthAdaptationRangeChange* listener) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_pListener = listener;
        return S_OK;
    }
    HRESULT SetSendEnabled(bool) override { return S_OK; }

    int32_t GetCapDevicesCount() override { return 0; }
    HRESULT GetCapDeviceInfo(uint32_t, wchar_t*, uint32_t) override { return E_NOTIMPL; }
    int32_t GetCapDeviceInfo(VideoCapDevInfo*, uint32_t) override { return 0; }
    HRESULT NotifyCapDeviceChange() override { return E_NOTIMPL; }
    HRESULT StartCapture(const Video_CapEnc_Param*) override { return E_NOTIMPL; }
    HRESULT StopCapture() override { return E_NOTIMPL; }
    HRESULT SetUseExternalImageData() override { return E_NOTIMPL; }
    HRESULT ShowPropertyPage(void*) override { return E_NOTIMPL; }
    HRESULT ShowConfigPage(void*) override { return E_NOTIMPL; }
    HRESULT ShowCrossbar(void*) override { return E_NOTIMPL; }
    int32_t GetVideoInputCount() override { return 0; }
    HRESULT GetVideoInputInfo(uint32_t, wchar_t*, uint32_t, int32_t*) override { return E_NOTIMPL; }
    HRESULT GetVideoColor(int32_t, int32_t*) override { return E_NOTIMPL; }
    HRESULT SetVideoColor(int32_t, int32_t) override { return E_NOTIMPL; }
    HRESULT SetVideoInput(int32_t, int32_t, bool) override { return E_NOTIMPL; }
    HRESULT SetText(const wchar_t*) override { return E_NOTIMPL; }
    HRESULT SetText2(const wchar_t*, uint32_t, int32_t, int32_t, int32_t, int32_t) override { return E_NOTIMPL; }
    HRESULT SetText3(int32_t, const wchar_t*, uint32_t, int32_t, int32_t, int32_t, int32_t) override { return E_NOTIMPL; }
    HRESULT Enable(bool) override { return E_NOTIMPL; }
    HRESULT WriteVideoSample(const uint8_t*, uint32_t, double) override { return E_NOTIMPL; }
    HRESULT StartRecordCapEnc() override { return E_NOTIMPL; }
    HRESULT StopRecordCapEnc() override { return E_NOTIMPL; }
    HRESULT SetEventNotify(const WBASE_NOTIFY*) override { return E_NOTIMPL; }
    HRESULT SetVideoMinBitrate(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetCapabilities(void*) override { return E_NOTIMPL; }
    HRESULT NotifyLowBandwidth() override { return E_NOTIMPL; }

private:
    const uint32_t m_nStreamId;
    std::recursive_mutex m_deliveryMutex;
    std::mutex m_mutex;
    std::vector<std::pair<IVideoDataSink*, uint64_t>> m_sinks;
    Video_CapEnc_Param m_param;
    std::vector<uint32_t> m_bitrates;
    std::vector<std::pair<uint32_t, uint32_t>> m_windowSizes;
    IBandwidthAdaptationRangeChange* m_pListener = nullptr;
};

} // namespace fakes
