// An audio device without hardware: it emits synthetic encoded frames, each with a full audio
// header, to its capture sinks when the test asks, and keeps what is written to its playback
// sources. Its device names and energies are the test's; with a call log attached it records
// every device operation it is asked ("AudioDevice.StartPlay(3)") and answers the results set.
#pragma once

#include "WAVDevice/IAudioDevice.h"
#include "WAVDevice/IAudioEncSource.h"
#include "avcommon/AVTransHeader.h"
#include "CallLog.h"
#include "waudiofilter/WaveFormat.h"

#include <cstdint>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fakes {

struct FakeAudioDeviceSettings
{
    std::vector<std::wstring> capNames;
    std::vector<std::wstring> playNames;
    // Device 255, the system's default of each kind.
    std::wstring defaultCapName = L"Default Input";
    std::wstring defaultPlayName = L"Default Output";
    int32_t capEnergy = 0;
    int32_t sourceEnergy = 0;
};

class FakeAudioDevice : public IAudioDevice, public IAudioEncSource
{
public:
    explicit FakeAudioDevice(uint32_t streamId) : m_nStreamId(streamId) {}
    virtual ~FakeAudioDevice() = default;

    // Records into the log under the name; operations answer the results set (S_OK otherwise).
    void Attach(CallLog* log, std::string name, std::map<std::string, HRESULT> results = {})
    {
        m_calls = CallRecorder(log, std::move(name));
        m_calls.SetResults(std::move(results));
    }
    void Configure(FakeAudioDeviceSettings settings) { m_settings = std::move(settings); }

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
    uint32_t AddSource(uint32_t sourceType, const WaveFormatEx*) override
    {
        uint32_t id = 0;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            id = ++m_nLastSource;
        }
        m_calls.Call("AddSource", sourceType, id);
        return id;
    }
    HRESULT RemoveSource(uint32_t sourceId) override
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_clocks.erase(sourceId);
        }
        return m_calls.Call("RemoveSource", sourceId);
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
    HRESULT GetParam(uint32_t, void*, uint32_t) override { return E_NOTIMPL; }
    // Processing parameters: the value as a number (4 bytes, or 1).
    HRESULT SetParam(uint32_t type, const void* value, uint32_t size) override
    {
        int64_t number = -1;
        if (value && size == 4)
            number = *static_cast<const int32_t*>(value);
        else if (value && size == 1)
            number = *static_cast<const uint8_t*>(value);
        return m_calls.Call("SetParam", type, number, size);
    }

    int32_t GetCapDevicesCount() override { return static_cast<int32_t>(m_settings.capNames.size()); }
    int32_t GetPlayDevicesCount() override { return static_cast<int32_t>(m_settings.playNames.size()); }
    HRESULT GetCapDeviceInfo(uint32_t index, wchar_t* name, uint32_t size) override
    {
        return CopyName(m_settings.capNames, m_settings.defaultCapName, index, name, size);
    }
    HRESULT GetPlayDeviceInfo(uint32_t index, wchar_t* name, uint32_t size) override
    {
        return CopyName(m_settings.playNames, m_settings.defaultPlayName, index, name, size);
    }
    HRESULT StartCapture(uint32_t index) override { return m_calls.Call("StartCapture", index); }
    HRESULT StopCapture() override { return m_calls.Call("StopCapture"); }
    HRESULT StartPlay(uint32_t index) override { return m_calls.Call("StartPlay", index); }
    HRESULT StopPlay() override { return m_calls.Call("StopPlay"); }
    HRESULT StartAudioDevice(uint32_t capture, uint32_t play) override
    {
        return m_calls.Call("StartAudioDevice", capture, play);
    }
    HRESULT StopAudioDevice() override { return m_calls.Call("StopAudioDevice"); }
    HRESULT SetAudioEngine(uint32_t engine) override { return m_calls.Call("SetAudioEngine", engine); }
    HRESULT SetCapInputType(uint32_t input) override { return m_calls.Call("SetCapInputType", input); }
    HRESULT SetCapVolume(int32_t volume) override { return m_calls.Call("SetCapVolume", volume); }
    HRESULT SetPlayVolume(int32_t volume) override { return m_calls.Call("SetPlayVolume", volume); }
    HRESULT SetCapMute(bool mute) override { return m_calls.Call("SetCapMute", mute); }
    HRESULT SetPlayMute(bool mute) override { return m_calls.Call("SetPlayMute", mute); }
    HRESULT SetPlaySoftMute(bool mute) override { return m_calls.Call("SetPlaySoftMute", mute); }
    HRESULT GetCapEnergy(int32_t* energy, int32_t* max, int32_t* min) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return Energy(m_settings.capEnergy, energy, max, min);
    }
    // A source given its own energy answers it; any other the settings' one.
    HRESULT GetSourceEnergy(uint32_t sourceId, int32_t* energy, int32_t* max, int32_t* min) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_sourceEnergy.find(sourceId);
        return Energy(it == m_sourceEnergy.end() ? m_settings.sourceEnergy : it->second, energy, max, min);
    }
    void SetCapEnergy(int32_t energy)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_settings.capEnergy = energy;
    }
    void SetSourceEnergy(uint32_t sourceId, int32_t energy)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_sourceEnergy[sourceId] = energy;
    }
    HRESULT Enable(bool) override { return S_OK; }

    int32_t GetEncoderCount() override { return 0; }
    HRESULT GetEncoderInfo(uint32_t, int32_t*, int32_t*, wchar_t*, uint32_t) override { return E_NOTIMPL; }
    // Hands a block to every playback sink, as the audio thread does with what it plays. Like
    // a real device, a sink removed is never called once the removal has returned.
    void Play(const std::vector<uint8_t>& block)
    {
        std::lock_guard<std::mutex> calling(m_playCallMutex);
        std::vector<std::pair<IAudioDataSink*, uint64_t>> sinks;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            sinks = m_playSinks;
        }
        for (auto& [sink, user] : sinks)
            sink->OnAudioData(block.data(), static_cast<uint32_t>(block.size()), user);
    }
    size_t PlaySinkCount()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_playSinks.size();
    }
    HRESULT AddPlayDataSink(IAudioDataSink* sink, uint64_t user) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_playSinks.emplace_back(sink, user);
        return S_OK;
    }
    HRESULT RemovePlayDataSink(IAudioDataSink* sink) override
    {
        std::lock_guard<std::mutex> calling(m_playCallMutex);
        std::lock_guard<std::mutex> guard(m_mutex);
        std::erase_if(m_playSinks, [sink](const auto& entry) { return entry.first == sink; });
        return S_OK;
    }
    // 48 kHz stereo 16-bit.
    HRESULT GetPlayDataFormat(WaveFormatEx* format) override
    {
        if (!format)
            return E_POINTER;
        *format = WaveFormatEx{1, 2, 48000, 192000, 4, 16, 0};
        return S_OK;
    }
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
    HRESULT GetPlayEnergy(int32_t*, int32_t*, int32_t*) override { return E_NOTIMPL; }
    HRESULT GetCapVolume(int32_t*, int32_t*, int32_t*) override { return E_NOTIMPL; }
    HRESULT GetSysCapVolume(int32_t*, int32_t*, int32_t*) override { return E_NOTIMPL; }
    HRESULT GetPlayVolume(int32_t*, int32_t*, int32_t*) override { return E_NOTIMPL; }
    HRESULT GetSysPlayVolume(int32_t*, int32_t*, int32_t*) override { return E_NOTIMPL; }
    HRESULT GetCapMute(bool*) override { return E_NOTIMPL; }
    HRESULT GetPlayMute(bool*) override { return E_NOTIMPL; }
    HRESULT GetSysPlayMute(bool*) override { return E_NOTIMPL; }
    HRESULT GetSysCapMute(bool*) override { return E_NOTIMPL; }
    HRESULT GetCapInputType(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetPlayLocal(bool) override { return E_NOTIMPL; }
    HRESULT GetPlayLocal(bool*) override { return E_NOTIMPL; }
    HRESULT GetPlaySoftMute(bool*) override { return E_NOTIMPL; }
    HRESULT StartDelayDetect(const char*, uint32_t, IAudioDelayDetectNotify*) override { return E_NOTIMPL; }
    HRESULT StopDelayDetect() override { return E_NOTIMPL; }
    HRESULT SetEchoDelayTime(uint32_t) override { return E_NOTIMPL; }
    HRESULT UpdateAudioDevice() override { return E_NOTIMPL; }

protected:
    CallRecorder& Calls() { return m_calls; }

private:
    static HRESULT CopyName(const std::vector<std::wstring>& names, const std::wstring& fallback, uint32_t index,
                            wchar_t* out, uint32_t size)
    {
        if (!out || size == 0)
            return E_POINTER;
        const std::wstring* name = index == 255 ? &fallback : index < names.size() ? &names[index] : nullptr;
        if (!name)
            return E_FAIL;
        std::wcsncpy(out, name->c_str(), size - 1);
        out[size - 1] = L'\0';
        return S_OK;
    }
    static HRESULT Energy(int32_t value, int32_t* energy, int32_t* max, int32_t* min)
    {
        if (energy)
            *energy = value;
        if (max)
            *max = 100;
        if (min)
            *min = 0;
        return S_OK;
    }

    CallRecorder m_calls{nullptr, "AudioDevice"};
    FakeAudioDeviceSettings m_settings;
    const uint32_t m_nStreamId;
    std::recursive_mutex m_deliveryMutex;
    std::mutex m_mutex;
    std::vector<std::pair<IAudioDataSink*, uint64_t>> m_sinks;
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> m_written;
    std::map<uint32_t, IPlaySyncTime*> m_clocks;
    uint32_t m_nLastSource = 0;
    std::vector<std::pair<IAudioDataSink*, uint64_t>> m_playSinks;
    std::mutex m_playCallMutex; // held while the playback sinks are called
    std::map<uint32_t, int32_t> m_sourceEnergy;
};

} // namespace fakes
