// An audio device without hardware: it emits synthetic encoded frames, each with a full audio
// header, to its capture sinks when the test asks, and keeps what is written to its playback
// sources.
#pragma once

#include "WAVDevice/IAudioDevice.h"
#include "WAVDevice/IAudioEncSource.h"
#include "avcommon/AVTransHeader.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace fakes {

class FakeAudioDevice final : public IAudioDevice, public IAudioEncSource
{
public:
    explicit FakeAudioDevice(uint32_t streamId) : m_nStreamId(streamId) {}

    // A frame: full header (codec, duration index, timestamp, n extension bytes 0xEE) then
    // payload bytes counting up from 0.
    static std::vector<uint8_t> MakeFrame(uint8_t codec, uint8_t durationIndex, uint32_t timestamp,
                                          uint32_t payloadBytes, uint8_t extCount = 0)
    {
        avcommon::AudioFrameHeader header;
        header.codec = codec;
        header.encoderFields = 1; // bit 4, set by every encoder
        header.timestamp = timestamp;
        header.durationIndex = durationIndex;
        header.extCount = extCount;
        std::vector<uint8_t> frame(avcommon::kFullAudioHeaderSize + extCount + payloadBytes, 0xEE);
        header.Write(frame.data());
        for (uint32_t i = 0; i < payloadBytes; ++i)
            frame[avcommon::kFullAudioHeaderSize + extCount + i] = static_cast<uint8_t>(i);
        return frame;
    }

    // Hands the frame to every capture sink, as the encode chain does; the sinks may write into
    // it until they return.
    void Emit(std::vector<uint8_t> frame)
    {
        // As a real encoder does: once RemoveDataSink returns, no call is in flight or to come.
        std::lock_guard<std::recursive_mutex> delivery(m_deliveryMutex);
        std::vector<std::pair<IAudioDataSink*, uint64_t>> sinks;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            sinks = m_sinks;
        }
        for (auto& [sink, user] : sinks)
            sink->OnAudioData(frame.data(), static_cast<uint32_t>(frame.size()), user);
    }

    std::vector<std::vector<uint8_t>> Written(uint32_t sourceId)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_written[sourceId];
    }
    IPlaySyncTime* ClockOf(uint32_t sourceId)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_clocks[sourceId];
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
        if (iid == IID_IAudioDevice || iid == IID_IUnknown)
            *out = static_cast<IAudioDevice*>(this);
        else if (iid == IID_IAudioEncSource)
            *out = static_cast<IAudioEncSource*>(this);
        else
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    uint32_t GetStreamID() override { return m_nStreamId; }
    uint32_t GetSourceStreamID(uint32_t) override { return 0; }
    uint32_t AddSource(uint32_t, const WaveFormatEx*) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return ++m_nLastSource;
    }
    HRESULT RemoveSource(uint32_t sourceId) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_clocks.erase(sourceId);
        return S_OK;
    }
    HRESULT SetSyncTime(uint32_t sourceId, IPlaySyncTime* clock) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_clocks[sourceId] = clock;
        return S_OK;
    }
    HRESULT WriteSource(uint32_t sourceId, const void* data, uint32_t length) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_written[sourceId].emplace_back(bytes, bytes + length);
        return S_OK;
    }
    HRESULT AddCapDataSink(IAudioDataSink* sink, uint64_t userValue) override { return AddDataSink(sink, userValue); }
    HRESULT RemoveCapDataSink(IAudioDataSink* sink) override { return RemoveDataSink(sink); }
    HRESULT AddDataSink(IAudioDataSink* sink, uint64_t userValue) override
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
    HRESULT RemoveDataSink(IAudioDataSink* sink) override
    {
        std::lock_guard<std::recursive_mutex> delivery(m_deliveryMutex);
        std::lock_guard<std::mutex> guard(m_mutex);
        std::erase_if(m_sinks, [sink](const auto& entry) { return entry.first == sink; });
        return S_OK;
    }
    HRESULT SetParam(uint32_t, const void*, uint32_t) override { return S_OK; }
    HRESULT GetParam(uint32_t, void*, uint32_t) override { return E_NOTIMPL; }
    HRESULT Enable(bool) override { return S_OK; }

    int32_t GetCapDevicesCount() override { return 0; }
    HRESULT GetCapDeviceInfo(uint32_t, wchar_t*, uint32_t) override { return E_NOTIMPL; }
    int32_t GetPlayDevicesCount() override { return 0; }
    HRESULT GetPlayDeviceInfo(uint32_t, wchar_t*, uint32_t) override { return E_NOTIMPL; }
    int32_t GetEncoderCount() override { return 0; }
    HRESULT GetEncoderInfo(uint32_t, int32_t*, int32_t*, wchar_t*, uint32_t) override { return E_NOTIMPL; }
    HRESULT StartCapture(uint32_t) override { return E_NOTIMPL; }
    HRESULT StopCapture() override { return E_NOTIMPL; }
    HRESULT StartPlay(uint32_t) override { return E_NOTIMPL; }
    HRESULT StopPlay() override { return E_NOTIMPL; }
    HRESULT AddPlayDataSink(IAudioDataSink*, uint64_t) override { return E_NOTIMPL; }
    HRESULT RemovePlayDataSink(IAudioDataSink*) override { return E_NOTIMPL; }
    HRESULT GetPlayDataFormat(WaveFormatEx*) override { return E_NOTIMPL; }
    HRESULT AddSysPlayDataSink(IAudioDataSink*) override { return E_NOTIMPL; }
    HRESULT RemoveSysPlayDataSink(IAudioDataSink*) override { return E_NOTIMPL; }
    HRESULT Reserved() override { return E_NOTIMPL; }
    HRESULT AddCapRawDataSink(IAudioDataSink*, uint64_t) override { return E_NOTIMPL; }
    HRESULT RemoveCapRawDataSink(IAudioDataSink*) override { return E_NOTIMPL; }
    HRESULT GetCapFormat(WaveFormatEx*) override { return E_NOTIMPL; }
    HRESULT AddCapProcessedDataSink(IAudioDataSink*, uint64_t) override { return E_NOTIMPL; }
    HRESULT RemoveCapProcessedDataSink(IAudioDataSink*) override { return E_NOTIMPL; }
    HRESULT GetCapDataFormat(WaveFormatEx*) override { return E_NOTIMPL; }
    uint32_t SourceIsExist(uint32_t) override { return 0; }
    HRESULT SetSourceVolume(uint32_t, int32_t) override { return E_NOTIMPL; }
    HRESULT GetSourceVolume(uint32_t, int32_t*, int32_t*, int32_t*) override { return E_NOTIMPL; }
    HRESULT GetSourceEnergy(uint32_t, int32_t*, int32_t*, int32_t*) override { return E_NOTIMPL; }
    HRESULT GetPlayEnergy(int32_t*, int32_t*, int32_t*) override { return E_NOTIMPL; }
    HRESULT GetCapEnergy(int32_t*, int32_t*, int32_t*) override { return E_NOTIMPL; }
    HRESULT SetCapVolume(int32_t) override { return E_NOTIMPL; }
    HRESULT GetCapVolume(int32_t*, int32_t*, int32_t*) override { return E_NOTIMPL; }
    HRESULT GetSysCapVolume(int32_t*, int32_t*, int32_t*) override { return E_NOTIMPL; }
    HRESULT SetPlayVolume(int32_t) override { return E_NOTIMPL; }
    HRESULT GetPlayVolume(int32_t*, int32_t*, int32_t*) override { return E_NOTIMPL; }
    HRESULT GetSysPlayVolume(int32_t*, int32_t*, int32_t*) override { return E_NOTIMPL; }
    HRESULT SetCapMute(bool) override { return E_NOTIMPL; }
    HRESULT GetCapMute(bool*) override { return E_NOTIMPL; }
    HRESULT SetPlayMute(bool) override { return E_NOTIMPL; }
    HRESULT GetPlayMute(bool*) override { return E_NOTIMPL; }
    HRESULT GetSysPlayMute(bool*) override { return E_NOTIMPL; }
    HRESULT GetSysCapMute(bool*) override { return E_NOTIMPL; }
    HRESULT SetCapInputType(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetCapInputType(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetPlayLocal(bool) override { return E_NOTIMPL; }
    HRESULT GetPlayLocal(bool*) override { return E_NOTIMPL; }
    HRESULT SetPlaySoftMute(bool) override { return E_NOTIMPL; }
    HRESULT GetPlaySoftMute(bool*) override { return E_NOTIMPL; }
    HRESULT SetAudioEngine(uint32_t) override { return E_NOTIMPL; }
    HRESULT StartAudioDevice(uint32_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT StopAudioDevice() override { return E_NOTIMPL; }
    HRESULT StartDelayDetect(const char*, uint32_t, void*) override { return E_NOTIMPL; }
    HRESULT StopDelayDetect() override { return E_NOTIMPL; }
    HRESULT SetEchoDelayTime(uint32_t) override { return E_NOTIMPL; }
    HRESULT UpdateAudioDevice() override { return E_NOTIMPL; }

private:
    const uint32_t m_nStreamId;
    std::recursive_mutex m_deliveryMutex;
    std::mutex m_mutex;
    std::vector<std::pair<IAudioDataSink*, uint64_t>> m_sinks;
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> m_written;
    std::map<uint32_t, IPlaySyncTime*> m_clocks;
    uint32_t m_nLastSource = 0;
};

} // namespace fakes
