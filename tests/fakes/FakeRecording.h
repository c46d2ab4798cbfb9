// A screen recorder and an audio mixing group without capture or files: each records its calls
// and keeps every byte of audio written to it, for the recording tests to compare.
#pragma once

#include "FakeComponentSet.h"

#include "WAVDevice/IAudioGroup.h"
#include "WRecordFile/IScreenRecorder.h"

#include <mutex>
#include <vector>

namespace fakes {

// The audio written to a fake, per source (0 for a recorder), in arrival order.
class WrittenAudio
{
public:
    void Add(uint32_t source, const void* data, uint32_t length)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        std::lock_guard<std::mutex> guard(m_mutex);
        // A null pointer stores nothing, whatever the length, and does not create an entry for the
        // source. Blocks of one source are joined end to end: 4 bytes and then 6 read back as a
        // single run of 10, so block boundaries are lost.
        if (bytes)
            m_bytes[source].insert(m_bytes[source].end(), bytes, bytes + length);
    }
    // Returns a copy taken under the lock, so a test can compare it while another thread goes on
    // adding. A source without audio gives an empty vector; find is used because operator[] would
    // insert an entry and is not available on a const map.
    std::vector<uint8_t> Of(uint32_t source) const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_bytes.find(source);
        return it == m_bytes.end() ? std::vector<uint8_t>{} : it->second;
    }

private:
    // Mutable so that the const Of can lock it too.
    mutable std::mutex m_mutex;
    std::map<uint32_t, std::vector<uint8_t>> m_bytes;
};

// Control calls go to the shared log of the component set, while audio goes to the audio member
// under source 0. The recorder is given the address of that log, so the set has to outlive it.
class FakeScreenRecorder : public IScreenRecorder
{
public:
    static constexpr const char* kClassName = "ScreenRecorder";
    explicit FakeScreenRecorder(FakeComponentSet& set)
        : m_name(set.NameFor(kClassName, true)), m_calls(&set.log, m_name)
    {
        // Results are looked up by class name and not by the name of the instance, so recorders
        // created from one set start with the same results.
        m_calls.SetResults(set.ResultsFor(kClassName));
    }
    virtual ~FakeScreenRecorder() = default;

    // Answers for its own interface id alone; any other id, IID_IUnknown included, clears the
    // output and gives E_NOINTERFACE. No reference is counted for the pointer handed out.
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = iid == IID_IScreenRecorder ? static_cast<IScreenRecorder*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // The counts are constants: Release does not destroy the object, so its lifetime stays with
    // whoever created it.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    HRESULT StartScreenRecord(const ScreenRecordShortParam*, const wchar_t* fileName) override
    {
        // The parameter block is left out of the log entry; a test sees the file name alone.
        return m_calls.Call("StartScreenRecord", fileName);
    }
    HRESULT PauseRecord(bool pause) override { return m_calls.Call("PauseRecord", pause); }
    HRESULT StopRecord() override { return m_calls.Call("StopRecord"); }
    // Not logged per call (a call per audio block); the bytes are kept.
    HRESULT WriteAudioData(const void* data, uint32_t length) override
    {
        // The bytes are stored before the result is looked up, so a write that a test makes fail
        // still shows up in the audio.
        audio.Add(0, data, length);
        return m_calls.Result("WriteAudioData");
    }
    uint32_t GetRecordTime() override { return recordTime; }
    // The "GetWriteError" result a test sets, as the errno of a failed write.
    int32_t GetWriteError() override { return m_calls.Result("GetWriteError"); }
    // The "GetKeptTime" result a test sets, as the milliseconds kept of a file whose writes failed.
    uint32_t GetKeptTime() override { return static_cast<uint32_t>(m_calls.Result("GetKeptTime")); }
    HRESULT StartRecord(const ScreenRecordParam* param, const wchar_t* fileName) override
    {
        // A null parameter block is logged as the pointer itself followed by the file name, two
        // arguments instead of the usual seven, because its fields cannot be read.
        if (!param)
            return m_calls.Call("StartRecord", param, fileName);
        return m_calls.Call("StartRecord", param->bHasVideo, param->nWidth, param->nHeight, param->bHasAudio,
                            param->nSampleRate, param->nChannels, fileName);
    }

    // Has to stay declared above m_calls: members are initialised in declaration order, and the
    // constructor passes this name to the call recorder.
    std::string m_name;
    WrittenAudio audio;
    uint32_t recordTime = 0;

private:
    CallRecorder m_calls;
};

// Keeps no mixing state: sources are a running counter, operations go to the log, and written
// blocks are stored per source id in the audio member.
class FakeAudioGroup : public IAudioGroup
{
public:
    static constexpr const char* kClassName = "AudioGroup";
    explicit FakeAudioGroup(FakeComponentSet& set) : m_name(set.NameFor(kClassName, true)), m_calls(&set.log, m_name)
    {
        m_calls.SetResults(set.ResultsFor(kClassName));
    }
    virtual ~FakeAudioGroup() = default;

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = iid == IID_IAudioGroup ? static_cast<IAudioGroup*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    // Logs the sample count and leaves the output buffer untouched, so a caller must not expect
    // mixed samples in it.
    HRESULT MixTwo(int16_t*, const int16_t*, uint32_t count) override { return m_calls.Call("MixTwo", count); }
    HRESULT MixThree(int16_t*, const int16_t*, const int16_t*, uint32_t count) override
    {
        return m_calls.Call("MixThree", count);
    }
    HRESULT Create(const WaveFormatEx* format) override { return m_calls.Call("Create", format); }
    HRESULT Destroy() override { return m_calls.Call("Destroy"); }
    // Ids are valid from 1 up to the last one handed out: after three calls of AddSource, 1 to 3
    // exist while 0 and 4 do not.
    bool SourceIsExist(uint32_t id) override { return id != 0 && id <= m_nLastSource; }
    uint32_t AddSource(uint32_t kind, const WaveFormatEx*) override
    {
        // The counter is raised inside the argument list, so the entry already holds the new id:
        // the first source is logged and returned as 1. The result of the logged call is ignored,
        // since the method answers an id and not an HRESULT.
        m_calls.Call("AddSource", kind, ++m_nLastSource);
        return m_nLastSource;
    }
    HRESULT SetSyncTime(uint32_t id, IPlaySyncTime* clock) override { return m_calls.Call("SetSyncTime", id, clock); }
    HRESULT RemoveSource(uint32_t id) override { return m_calls.Call("RemoveSource", id); }
    HRESULT WriteSourceData(uint32_t id, const void* data, uint32_t length) override
    {
        // The id is not checked against the sources added; bytes are kept under whatever id the
        // caller passes, which lets a test notice a write to an unexpected one.
        audio.Add(id, data, length);
        return m_calls.Result("WriteSourceData");
    }
    uint32_t ReadSourceData(uint32_t, void*, uint32_t) override { return 0; }
    HRESULT SetSourceVolume(uint32_t id, int32_t volume) override
    {
        return m_calls.Call("SetSourceVolume", id, volume);
    }
    int32_t GetSourceVolume(uint32_t) override { return 0; }
    HRESULT EnableSourceCalEnergy(uint32_t id, bool on) override { return m_calls.Call("EnableSourceCalEnergy", id, on); }
    // The same test-set value answers for each source and for the whole mix, whether or not the
    // calculation was enabled.
    int32_t GetSourceEnergy(uint32_t) override { return energy; }
    uint32_t Mix(void*, uint32_t) override { return 0; }
    int32_t GetEnergy() override { return energy; }
    HRESULT EnableCalEnergy(bool on) override { return m_calls.Call("EnableCalEnergy", on); }

    std::string m_name;
    WrittenAudio audio;
    int32_t energy = 0;

private:
    CallRecorder m_calls;
    uint32_t m_nLastSource = 0;
};

} // namespace fakes
