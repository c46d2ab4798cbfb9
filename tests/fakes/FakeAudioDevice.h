// An audio device without hardware: it emits synthetic encoded frames, each with a full audio
// header, to its capture sinks when the test asks, and keeps what is written to its playback
// sources. Its device names and energies are the test's; with a call log attached it records
// every device operation it is asked ("AudioDevice.StartPlay(3)") and answers the results set.
#pragma once

#include "CallLog.h"
#include "WAVDevice/IAudioDevice.h"
#include "WAVDevice/IAudioEncSource.h"
#include "avcommon/AVTransHeader.h"
#include "waudiofilter/conversion/WaveFormat.h"

#include <cstdint>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fakes {

struct FakeAudioDeviceSettings
{
    // The list's size is the device count and a name's position is its device index; the default
    // device is not counted.
    std::vector<std::wstring> capNames;
    std::vector<std::wstring> playNames;
    // Device 255, the system's default of each kind.
    std::wstring defaultCapName = L"Default Input";
    std::wstring defaultPlayName = L"Default Output";
    // Answered as it stands, next to a fixed range of 0 to 100; nothing clamps it.
    int32_t capEnergy = 0;
    // For sources that were given no energy of their own through SetSourceEnergy.
    int32_t sourceEnergy = 0;
    // Encoder i answers id 100 + i and bit rate 16000 * (i + 1).
    std::vector<std::wstring> encoderNames;
    // Answered only with recordQueries; SetCapInputType is recorded but does not change it.
    uint32_t capInputType = 0;
    // PCM whose fields agree with each other: 2 channels of 16 bits make 4 bytes a block, and
    // 48000 blocks make 192000 bytes a second. A test that changes one field should change the
    // others to match.
    WaveFormatEx playFormat{1, 2, 48000, 192000, 4, 16, 0};
    // The settings window's questions (names, counts, formats, levels, switches, sinks, source
    // operations) are recorded too, with what was passed in; the values they answer are the
    // settings' above, or for levels (value, max, min) = (7, 100, 1), and true for switches.
    bool recordQueries = false;
};

// Capture sinks, playback sinks and sources are kept in lists under m_mutex, while a second mutex
// for each direction is held during delivery so that a removal waits for it. The delivery mutex is
// taken before m_mutex, and sinks are called and the log written with m_mutex released. Emit and
// Play drive the sinks; Written, ClockOf and the counts show what users of the device did. Sinks
// and clocks are plain pointers that the device does not own. Attach and Configure take no lock,
// so they belong before other threads use the device.
class FakeAudioDevice : public IAudioDevice, public IAudioEncSource
{
public:
    explicit FakeAudioDevice(uint32_t streamId) : m_nStreamId(streamId) {}
    virtual ~FakeAudioDevice() = default;

    // Records into the log under the name; operations answer the results set (S_OK otherwise).
    void Attach(CallLog* log, std::string name, std::map<std::string, HRESULT> results = {})
    {
        // Results are keyed by the operation's bare name, such as "StartPlay", without the
        // component's name. Attaching again replaces the log, the name and the results together.
        m_calls = CallRecorder(log, std::move(name));
        m_calls.SetResults(std::move(results));
    }
    // Replaces all settings, a capture energy set through SetCapEnergy included; energies set for
    // single sources stay.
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
        // Filling everything with 0xEE leaves the extension bytes done, as the header and the
        // payload overwrite the rest. With extCount 2 the two bytes after the header keep 0xEE and
        // the payload starts at the third.
        std::vector<uint8_t> frame(avcommon::kFullAudioHeaderSize + extCount + payloadBytes, 0xEE);
        header.Write(frame.data());
        // The cast wraps, so payload byte 255 is 0xFF and byte 256 is 0 again.
        for (uint32_t i = 0; i < payloadBytes; ++i)
            frame[avcommon::kFullAudioHeaderSize + extCount + i] = static_cast<uint8_t>(i);
        return frame;
    }

    // With recordQueries: records the operation and answers its result; the operation then
    // writes its answers. Without: answers `fallback` (the fake's answer before queries were
    // recorded) and writes nothing.
    template <typename... Args>
    HRESULT Query(HRESULT fallback, const char* op, const Args&... args)
    {
        // While recording, `fallback` is not used: an operation that answers E_NOTIMPL otherwise
        // then answers S_OK unless the test set a result for it.
        return m_settings.recordQueries ? m_calls.Call(op, args...) : fallback;
    }
    bool RecordsQueries() const { return m_settings.recordQueries; }

    // Hands the frame to every capture sink, as the encode chain does; the sinks may write into
    // it until they return.
    void Emit(std::vector<uint8_t> frame)
    {
        // As a real encoder does: once RemoveDataSink returns, no call is in flight or to come.
        std::lock_guard<std::recursive_mutex> delivery(m_deliveryMutex);
        // The list is copied so that m_mutex is free during the calls and a sink may call back
        // into the device. RemoveDataSink then takes m_deliveryMutex again on the same thread,
        // which is why that one is recursive.
        std::vector<std::pair<IAudioDataSink*, uint64_t>> sinks;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            sinks = m_sinks;
        }
        // The sinks share one buffer and are called in the order they were added, so what one
        // writes into it the next one sees.
        for (auto& [sink, user] : sinks)
            sink->OnAudioData(frame.data(), static_cast<uint32_t>(frame.size()), user);
    }

    std::vector<std::vector<uint8_t>> Written(uint32_t sourceId)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Returns a copy made under the lock. An id never written gives an empty list, and a
        // removed source's blocks can still be read.
        return m_written[sourceId];
    }
    IPlaySyncTime* ClockOf(uint32_t sourceId)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Null for a source without a clock or one that was removed.
        return m_clocks[sourceId];
    }
    size_t SinkCount()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Counts the sinks of AddDataSink and AddCapDataSink together, as both use the same list.
        return m_sinks.size();
    }

    // Takes no reference for the caller, in keeping with AddRef and Release below, and sets the
    // output to null for an unknown interface.
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // IUnknown is answered through the same base each time, so asking for it by way of either
        // interface gives the same pointer.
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
    // Fixed counts: references do not decide the object's life. Whoever made it must keep it until
    // its users are done with it.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    uint32_t GetStreamID() override { return m_nStreamId; }
    uint32_t GetSourceStreamID(uint32_t) override { return 0; }
    uint32_t AddSource(uint32_t sourceType, const WaveFormatEx*) override
    {
        uint32_t id = 0;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            // Ids count up from 1 and are not reused after a removal, so blocks of different
            // sources do not mix in m_written.
            id = ++m_nLastSource;
        }
        // Recorded without recordQueries too, with the new id last: the first source, of type 3,
        // gives "AddSource(3,1)". A result set for this operation has no effect, as the id is what
        // is returned.
        m_calls.Call("AddSource", sourceType, id);
        return id;
    }
    HRESULT RemoveSource(uint32_t sourceId) override
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            // Only the clock is dropped; what was written stays for the test to inspect after the
            // source is gone.
            m_clocks.erase(sourceId);
        }
        return m_calls.Call("RemoveSource", sourceId);
    }
    HRESULT SetSyncTime(uint32_t sourceId, IPlaySyncTime* clock) override
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_clocks[sourceId] = clock;
        }
        // Pointers appear in the log as "ptr" or "null", so texts such as "SetSyncTime(1,ptr)" do
        // not vary between runs.
        return Query(S_OK, "SetSyncTime", sourceId, clock);
    }
    HRESULT WriteSource(uint32_t sourceId, const void* data, uint32_t length) override
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            const auto* bytes = static_cast<const uint8_t*>(data);
            // Copies the bytes, so the caller may reuse its buffer. The id is not checked, and the
            // block is kept even if the test set a failure as the result.
            m_written[sourceId].emplace_back(bytes, bytes + length);
        }
        return Query(S_OK, "WriteSource", sourceId, length);
    }
    HRESULT AddCapDataSink(IAudioDataSink* sink, uint64_t userValue) override
    {
        // The sink is registered before the result is looked up, so a failure set by the test
        // still leaves it in the list. A null sink fails here and is not recorded.
        const HRESULT hr = AddDataSink(sink, userValue);
        return FAILED(hr) ? hr : Query(hr, "AddCapDataSink", sink, userValue);
    }
    HRESULT RemoveCapDataSink(IAudioDataSink* sink) override
    {
        const HRESULT hr = RemoveDataSink(sink);
        return FAILED(hr) ? hr : Query(hr, "RemoveCapDataSink", sink);
    }
    HRESULT AddDataSink(IAudioDataSink* sink, uint64_t userValue) override
    {
        if (!sink)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_mutex);
        // Adding a sink again succeeds but keeps the first user value, and the sink still gets
        // each frame once.
        for (auto& entry : m_sinks)
            if (entry.first == sink)
                return S_OK;
        m_sinks.emplace_back(sink, userValue);
        return S_OK;
    }
    HRESULT RemoveDataSink(IAudioDataSink* sink) override
    {
        // Waits for an Emit running on another thread to finish. The two locks are taken in the
        // same order as in Emit; the opposite order could deadlock.
        std::lock_guard<std::recursive_mutex> delivery(m_deliveryMutex);
        std::lock_guard<std::mutex> guard(m_mutex);
        // Removing a sink that is not in the list is no error.
        std::erase_if(m_sinks, [sink](const auto& entry) { return entry.first == sink; });
        return S_OK;
    }
    HRESULT GetParam(uint32_t type, void*, uint32_t size) override { return Query(E_NOTIMPL, "GetParam", type, size); }
    // Processing parameters: the value as a number (4 bytes, or 1).
    HRESULT SetParam(uint32_t type, const void* value, uint32_t size) override
    {
        // -1 stands for a null value or a size other than 4 or 1. A single byte is read as
        // unsigned, so 0xFF is recorded as 255, while four such bytes are recorded as -1.
        int64_t number = -1;
        if (value && size == 4)
            number = *static_cast<const int32_t*>(value);
        else if (value && size == 1)
            number = *static_cast<const uint8_t*>(value);
        return m_calls.Call("SetParam", type, number, size);
    }

    int32_t GetCapDevicesCount() override
    {
        // The result is dropped because a count has no way to report failure; the question is only
        // recorded.
        Query(S_OK, "GetCapDevicesCount");
        return static_cast<int32_t>(m_settings.capNames.size());
    }
    int32_t GetPlayDevicesCount() override
    {
        Query(S_OK, "GetPlayDevicesCount");
        return static_cast<int32_t>(m_settings.playNames.size());
    }
    HRESULT GetCapDeviceInfo(uint32_t index, wchar_t* name, uint32_t size) override
    {
        // With a failure set by the test the name buffer is left untouched.
        const HRESULT hr = Query(S_OK, "GetCapDeviceInfo", index, size);
        return FAILED(hr) ? hr : CopyName(m_settings.capNames, m_settings.defaultCapName, index, name, size);
    }
    HRESULT GetPlayDeviceInfo(uint32_t index, wchar_t* name, uint32_t size) override
    {
        const HRESULT hr = Query(S_OK, "GetPlayDeviceInfo", index, size);
        return FAILED(hr) ? hr : CopyName(m_settings.playNames, m_settings.defaultPlayName, index, name, size);
    }
    // The start, stop and set operations are recorded whatever recordQueries says and keep no
    // state. Stopping without a start answers like any other stop, and a volume or mute set here
    // does not show in the matching getter.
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
        // Asked before the lock is taken, so that the log is not written with m_mutex held.
        const HRESULT hr = Query(S_OK, "GetCapEnergy");
        std::lock_guard<std::mutex> guard(m_mutex);
        return FAILED(hr) ? hr : Energy(m_settings.capEnergy, energy, max, min);
    }
    // A source given its own energy answers it; any other the settings' one.
    HRESULT GetSourceEnergy(uint32_t sourceId, int32_t* energy, int32_t* max, int32_t* min) override
    {
        const HRESULT hr = Query(S_OK, "GetSourceEnergy", sourceId);
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_sourceEnergy.find(sourceId);
        return FAILED(hr) ? hr : Energy(it == m_sourceEnergy.end() ? m_settings.sourceEnergy : it->second, energy, max, min);
    }
    // Unlike Configure it takes the lock, so a test can change the level while another thread
    // reads it.
    void SetCapEnergy(int32_t energy)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_settings.capEnergy = energy;
    }
    void SetSourceEnergy(uint32_t sourceId, int32_t energy)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The id is not checked, so an energy may be set before the source exists; it stays until
        // set again.
        m_sourceEnergy[sourceId] = energy;
    }
    HRESULT Enable(bool) override { return S_OK; }

    int32_t GetEncoderCount() override
    {
        Query(S_OK, "GetEncoderCount");
        return static_cast<int32_t>(m_settings.encoderNames.size());
    }
    HRESULT GetEncoderInfo(uint32_t index, int32_t* encoderId, int32_t* bitrate, wchar_t* name, uint32_t size) override
    {
        const HRESULT hr = Query(E_NOTIMPL, "GetEncoderInfo", index, size);
        if (FAILED(hr) || !RecordsQueries())
            return hr;
        // Written before the name is looked up: index 2 gives id 102 and bit rate 48000 even if
        // the list has fewer names and the call then ends in E_FAIL.
        if (encoderId)
            *encoderId = 100 + static_cast<int32_t>(index);
        if (bitrate)
            *bitrate = 16000 * (static_cast<int32_t>(index) + 1);
        return CopyName(m_settings.encoderNames, L"", index, name, size);
    }
    // Hands a block to every playback sink, as the audio thread does with what it plays. Like
    // a real device, a sink removed is never called once the removal has returned.
    void Play(const std::vector<uint8_t>& block)
    {
        // Held during the calls, which makes RemovePlayDataSink wait for them. It is not
        // recursive, unlike the capture side's, so a playback sink must not call Play or
        // RemovePlayDataSink from within its callback.
        std::lock_guard<std::mutex> calling(m_playCallMutex);
        std::vector<std::pair<IAudioDataSink*, uint64_t>> sinks;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            sinks = m_playSinks;
        }
        for (auto& [sink, user] : sinks)
            sink->OnAudioData(block.data(), static_cast<uint32_t>(block.size()), user);
    }
    // Plays the blocks in order on a thread of the device's own, as its audio thread does, and
    // returns once they are played.
    void PlayOnOwnThread(const std::vector<std::vector<uint8_t>>& blocks)
    {
        // Capturing the blocks by reference is fine because the thread is joined before this
        // returns. The caller must not hold a lock that a sink takes, or the join would not end.
        std::thread audio([this, &blocks] {
            for (const std::vector<uint8_t>& block : blocks)
                Play(block);
        });
        audio.join();
    }
    size_t PlaySinkCount()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_playSinks.size();
    }
    HRESULT AddPlayDataSink(IAudioDataSink* sink, uint64_t user) override
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            // No check for duplicates, unlike the capture side: a sink added twice is called twice
            // for each block, each time with its own user value, and one removal drops both
            // entries.
            m_playSinks.emplace_back(sink, user);
        }
        return Query(S_OK, "AddPlayDataSink", sink, user);
    }
    HRESULT RemovePlayDataSink(IAudioDataSink* sink) override
    {
        {
            // Same order as in Play: the calling mutex first, then the list's. Both are released
            // before the removal is recorded.
            std::lock_guard<std::mutex> calling(m_playCallMutex);
            std::lock_guard<std::mutex> guard(m_mutex);
            std::erase_if(m_playSinks, [sink](const auto& entry) { return entry.first == sink; });
        }
        return Query(S_OK, "RemovePlayDataSink", sink);
    }
    // The settings' format: 48 kHz stereo 16-bit unless the test set another.
    HRESULT GetPlayDataFormat(WaveFormatEx* format) override
    {
        if (!format)
            return E_POINTER;
        // Records the sample rate the caller passed in, so this has to come before the format is
        // overwritten. The format is filled in whatever the result.
        const HRESULT hr = Query(S_OK, "GetPlayDataFormat", format->nSamplesPerSec);
        *format = m_settings.playFormat;
        return hr;
    }
    // Operations that answer a plain E_NOTIMPL like this one are not recorded, even with
    // recordQueries, and keep nothing.
    HRESULT AddSysPlayDataSink(IAudioDataSink*) override { return E_NOTIMPL; }
    HRESULT RemoveSysPlayDataSink(IAudioDataSink*) override { return E_NOTIMPL; }
    HRESULT Reserved() override { return E_NOTIMPL; }
    HRESULT AddCapRawDataSink(IAudioDataSink*, uint64_t) override { return E_NOTIMPL; }
    HRESULT RemoveCapRawDataSink(IAudioDataSink*) override { return E_NOTIMPL; }
    HRESULT GetCapFormat(WaveFormatEx*) override { return E_NOTIMPL; }
    HRESULT AddCapProcessedDataSink(IAudioDataSink*, uint64_t) override { return E_NOTIMPL; }
    HRESULT RemoveCapProcessedDataSink(IAudioDataSink*) override { return E_NOTIMPL; }
    HRESULT GetCapDataFormat(WaveFormatEx*) override { return E_NOTIMPL; }
    // With recordQueries, 1 for every source the device handed out.
    uint32_t SourceIsExist(uint32_t sourceId) override
    {
        if (!RecordsQueries())
            return 0;
        Query(S_OK, "SourceIsExist", sourceId);
        std::lock_guard<std::mutex> guard(m_mutex);
        // Ids are handed out in sequence from 1, so a range check is enough. After three sources 1
        // to 3 exist and 4 does not; a removed one still counts.
        return sourceId != 0 && sourceId <= m_nLastSource ? 1 : 0;
    }
    HRESULT SetSourceVolume(uint32_t sourceId, int32_t volume) override
    {
        // The volume is recorded but not kept; GetSourceVolume goes on answering the fixed level.
        return Query(E_NOTIMPL, "SetSourceVolume", sourceId, volume);
    }
    HRESULT GetSourceVolume(uint32_t sourceId, int32_t* volume, int32_t* max, int32_t* min) override
    {
        return Level(Query(E_NOTIMPL, "GetSourceVolume", sourceId), volume, max, min);
    }
    HRESULT GetPlayEnergy(int32_t* energy, int32_t* max, int32_t* min) override
    {
        return Level(Query(E_NOTIMPL, "GetPlayEnergy"), energy, max, min);
    }
    HRESULT GetCapVolume(int32_t* volume, int32_t* max, int32_t* min) override
    {
        return Level(Query(E_NOTIMPL, "GetCapVolume"), volume, max, min);
    }
    HRESULT GetSysCapVolume(int32_t*, int32_t*, int32_t*) override { return E_NOTIMPL; }
    HRESULT GetPlayVolume(int32_t* volume, int32_t* max, int32_t* min) override
    {
        return Level(Query(E_NOTIMPL, "GetPlayVolume"), volume, max, min);
    }
    HRESULT GetSysPlayVolume(int32_t*, int32_t*, int32_t*) override { return E_NOTIMPL; }
    HRESULT GetCapMute(bool* mute) override { return Switch(Query(E_NOTIMPL, "GetCapMute"), mute); }
    HRESULT GetPlayMute(bool* mute) override { return Switch(Query(E_NOTIMPL, "GetPlayMute"), mute); }
    HRESULT GetSysPlayMute(bool*) override { return E_NOTIMPL; }
    HRESULT GetSysCapMute(bool*) override { return E_NOTIMPL; }
    // Records the value passed in; answers the settings' input type.
    HRESULT GetCapInputType(uint32_t* input) override
    {
        // A null pointer is recorded as 0, the same as a passed value of 0.
        const HRESULT hr = Query(E_NOTIMPL, "GetCapInputType", input ? *input : 0u);
        if (RecordsQueries() && input)
            *input = m_settings.capInputType;
        return hr;
    }
    HRESULT SetPlayLocal(bool local) override { return Query(E_NOTIMPL, "SetPlayLocal", local); }
    HRESULT GetPlayLocal(bool* local) override { return Switch(Query(E_NOTIMPL, "GetPlayLocal"), local); }
    HRESULT GetPlaySoftMute(bool* mute) override { return Switch(Query(E_NOTIMPL, "GetPlaySoftMute"), mute); }
    HRESULT StartDelayDetect(const char*, uint32_t, IAudioDelayDetectNotify*) override { return E_NOTIMPL; }
    HRESULT StopDelayDetect() override { return E_NOTIMPL; }
    HRESULT SetEchoDelayTime(uint32_t) override { return E_NOTIMPL; }
    HRESULT UpdateAudioDevice() override { return Query(E_NOTIMPL, "UpdateAudioDevice"); }

protected:
    // Lets a derived fake record its own operations under the same name and with the same set of
    // results.
    CallRecorder& Calls() { return m_calls; }

private:
    // The size counts characters, not bytes, and the buffer must really hold that many, because
    // wcsncpy fills the rest after a short name with zeros.
    static HRESULT CopyName(const std::vector<std::wstring>& names, const std::wstring& fallback, uint32_t index,
                            wchar_t* out, uint32_t size)
    {
        if (!out || size == 0)
            return E_POINTER;
        // 255 is tested first, so it means the default device however long the list is. Any other
        // index past the list's end gives E_FAIL and leaves the buffer alone.
        const std::wstring* name = index == 255 ? &fallback : index < names.size() ? &names[index] : nullptr;
        if (!name)
            return E_FAIL;
        // Copies at most size - 1 characters and sets the terminator itself, as wcsncpy adds none
        // to a name that is cut: with size 4, "Default Input" becomes "Def".
        std::wcsncpy(out, name->c_str(), size - 1);
        out[size - 1] = L'\0';
        return S_OK;
    }
    // Passes the given result through. While recording it writes the values even next to a failure
    // the test set; each output pointer may be null.
    HRESULT Level(HRESULT hr, int32_t* value, int32_t* max, int32_t* min) const
    {
        if (!RecordsQueries())
            return hr;
        if (value)
            *value = 7;
        if (max)
            *max = 100;
        if (min)
            *min = 1;
        return hr;
    }
    HRESULT Switch(HRESULT hr, bool* on) const
    {
        if (RecordsQueries() && on)
            *on = true;
        return hr;
    }
    // Its lower bound is 0 where Level answers 1, and it needs no recordQueries, so energies can
    // be read in either mode.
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

    // Until Attach gives it a log it records nothing and answers S_OK.
    CallRecorder m_calls{nullptr, "AudioDevice"};
    FakeAudioDeviceSettings m_settings;
    const uint32_t m_nStreamId;
    // Held by Emit for the whole delivery and by RemoveDataSink; taken before m_mutex where both
    // are needed.
    std::recursive_mutex m_deliveryMutex;
    // Guards the lists and maps below, the last source id and the settings' capture energy. The
    // other settings are read without it.
    std::mutex m_mutex;
    std::vector<std::pair<IAudioDataSink*, uint64_t>> m_sinks;
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> m_written;
    // Not owned: a clock must outlive its entry's use by the test, or be dropped through
    // RemoveSource.
    std::map<uint32_t, IPlaySyncTime*> m_clocks;
    uint32_t m_nLastSource = 0;
    std::vector<std::pair<IAudioDataSink*, uint64_t>> m_playSinks;
    std::mutex m_playCallMutex; // held while the playback sinks are called
    std::map<uint32_t, int32_t> m_sourceEnergy;
};

} // namespace fakes
