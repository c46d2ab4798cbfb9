// The fake stream layer as a complete audio manager: a recording echo canceller that passes the
// near end through (or, when asked, the real one) and volumes held as set.
#pragma once

#include "fakes/FakeAudioStreams.h"
#include "waudio/AudioManagerBase.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace fakes {

// Passes the near end through unchanged and keeps every reference sample it is given.
class RecordingCanceller : public waudio::IAECProcessor
{
public:
    bool Init(WaveFormatEx* format) override
    {
        // The caller's format is rewritten in place to one channel, so format must not be null and
        // the caller has to read it back after Init.
        format->nChannels = 1;
        UpdatePcmWaveFormat(format);
        return true;
    }
    void Uninit() override {}
    void Reset() override {}
    uint32_t GetAEC() override { return aec; }
    void SetAEC(uint32_t value) override { aec = value; }
    // Gain, noise and voice settings are dropped: a value set here reads back as 0, unlike aec and
    // reserved, which are kept.
    uint32_t GetAGC() override { return 0; }
    void SetAGC(uint32_t) override {}
    uint32_t GetANS() override { return 0; }
    void SetANS(uint32_t) override {}
    uint32_t GetVAD() override { return 0; }
    void SetVAD(uint32_t) override {}
    uint32_t GetReserved() override { return reserved; }
    void SetReserved(uint32_t value) override { reserved = value; }
    void ProcessCapture(const int16_t* nearSamples, int count, int16_t* output, int* produced, bool* silent) override
    {
        // count is in samples, not bytes, and output needs room for all of them.
        std::copy(nearSamples, nearSamples + count, output);
        *produced = count;
        *silent = false;
    }
    void PutFarEnd(const int16_t* samples, int count) override
    {
        // Reset and Uninit leave far alone, so the record runs on across them for the life of the
        // object.
        std::lock_guard lock(mutex);
        far.insert(far.end(), samples, samples + count);
    }
    void SetUpdateDelay(int) override {}
    // Counts the calls only; the callback is neither kept nor called, so no delay is ever
    // reported.
    void StartDelayDetect(void*, waudio::AecDelayFunction) override { ++delayStarts; }
    void StopDelayDetect() override {}
    void SetEchoDelayTime(int) override {}
    bool DoProcessFrame(const int16_t*, const int16_t*, int16_t*, int, bool*, int) override { return true; }

    uint32_t aec = 0;
    uint32_t reserved = 0;
    int delayStarts = 0;
    // Guards far alone. A test that reads far while another thread may still call PutFarEnd must
    // take this lock itself.
    std::mutex mutex;
    std::vector<int16_t> far;
};

// Volumes held as set; opening always succeeds.
class HeldVolume : public waudio::IVolumeControl
{
public:
    bool OpenSpeaker(uint32_t) override { return true; }
    bool CloseSpeaker() override { return true; }
    bool SetSpeakerMute(bool) override { return true; }
    bool SpeakerMute(bool* enabled) override { return *enabled = false, true; }
    // The comma operator stores the value and then returns true; returning the assignment itself
    // would report failure for volume 0.
    bool SetSpeakerVolume(uint32_t volume) override { return speaker = volume, true; }
    bool SpeakerVolume(uint32_t* volume) override { return *volume = speaker, true; }
    // The range is reported but not enforced: setting 70000 is stored and read back as 70000.
    uint32_t MaxSpeakerVolume() override { return 65535; }
    uint32_t MinSpeakerVolume() override { return 0; }
    bool OpenMicrophone(uint32_t) override { return true; }
    bool CloseMicrophone() override { return true; }
    bool SetMicrophoneMute(bool) override { return true; }
    bool MicrophoneMute(bool* enabled) override { return *enabled = false, true; }
    bool SetMicrophoneVolume(uint32_t volume) override { return microphone = volume, true; }
    bool MicrophoneVolume(uint32_t* volume) override { return *volume = microphone, true; }
    uint32_t MaxMicrophoneVolume() override { return 65535; }
    uint32_t MinMicrophoneVolume() override { return 0; }
    bool SelectInputByType(int) override { return false; }
    bool GetInputType(int*) override { return false; }

    uint32_t speaker = 0;
    uint32_t microphone = 0;
};

// The fake stream layer as a manager, with a recording canceller (or, when asked, the real
// one) and held volumes.
class ManagerOnFakes : public FakeAudioStreams
{
public:
    // Device 0 is the default for both directions; if it has no input channels, for example, the
    // default capture index becomes -1.
    ManagerOnFakes(std::vector<FakeSoundDevice> devices, bool realCanceller = false)
        : FakeAudioStreams(std::move(devices), 0, 0), m_real(realCanceller)
    {
    }

    // Borrowed pointers, null until the matching Create call below. The returned unique_ptr owns
    // the object, so they must not be deleted here or used once that owner is gone.
    RecordingCanceller* canceller = nullptr;
    HeldVolume* volume = nullptr;

protected:
    std::unique_ptr<waudio::IVolumeControl> CreateVolumeControl() override
    {
        auto made = std::make_unique<HeldVolume>();
        // The address is taken before ownership leaves; after the return, made is empty. A further
        // call points volume at the newer object.
        volume = made.get();
        return made;
    }
    std::unique_ptr<waudio::IAECProcessor> CreateEchoCanceller() override
    {
        // On this path canceller stays null, so tests asking for the real one cannot read far or
        // delayStarts.
        if (m_real)
            return FakeAudioStreams::CreateEchoCanceller();
        auto made = std::make_unique<RecordingCanceller>();
        canceller = made.get();
        return made;
    }

private:
    bool m_real;
};

} // namespace fakes
