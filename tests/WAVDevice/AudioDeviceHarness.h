// An audio device component over the fake stream layer, made by its create function with the
// configuration keys a test names, and sinks that keep what reaches them.
#pragma once

#include "fakes/FakeAudioManager.h"

#include "WAVDevice/AudioDevice.h"
#include "framework/ConfigCenter.h"
#include "waudio/WAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace devtest {

// The stream layer every engine made from now on gets: one duplex device that takes the
// formats the device component can ask for.
inline std::atomic<fakes::ManagerOnFakes*>& LastStreams()
{
    static std::atomic<fakes::ManagerOnFakes*> last{nullptr};
    return last;
}

inline waudio::CAudioManagerBase* MakeDeviceStreams()
{
    auto* made = new fakes::ManagerOnFakes({fakes::FakeSoundDevice{
        "Headset", 2, 2, {{16000, 1}, {16000, 2}, {48000, 1}, {48000, 2}}}});
    LastStreams().store(made);
    return made;
}

// A framework object that answers no service.
class IdentityFramework final : public IUnknown
{
public:
    HRESULT QueryInterface(REFIID, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
};

// The framework object as the device sees it: IUnknown and a configuration centre.
class ConfigFramework final : public IUnknown
{
public:
    ConfigFramework() : m_pConfig(new CConfigCenter(nullptr)) { m_pConfig->AddRef(); }
    ~ConfigFramework() { m_pConfig->Release(); }
    ConfigFramework(const ConfigFramework&) = delete;
    ConfigFramework& operator=(const ConfigFramework&) = delete;

    void Set(const char* key, const char* value) { m_pConfig->Set(key, value); }
    void WithoutConfig() { m_bNoConfig = true; }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IConfigCenter && !m_bNoConfig)
        {
            m_pConfig->AddRef();
            *out = static_cast<IConfigCenter*>(m_pConfig);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

private:
    CConfigCenter* m_pConfig;
    bool m_bNoConfig = false;
};

// Keeps every block; tests wait for a number of blocks, never for a time.
class KeepingSink final : public IAudioDataSink
{
public:
    int32_t OnAudioData(const void* data, uint32_t length, uint64_t userValue) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        {
            std::lock_guard lock(m_mutex);
            m_blocks.emplace_back(bytes, bytes + length);
            m_users.push_back(userValue);
        }
        m_changed.notify_all();
        return 0;
    }
    // False when fewer than n blocks came within a generous bound (a failure, not a timing).
    bool WaitFor(size_t n)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_blocks.size() >= n; });
    }
    // The same for a block of this length.
    bool WaitForLength(size_t length, std::chrono::milliseconds bound = std::chrono::seconds(20))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, bound, [&] {
            for (const auto& b : m_blocks)
                if (b.size() == length)
                    return true;
            return false;
        });
    }
    std::vector<std::vector<uint8_t>> Blocks()
    {
        std::lock_guard lock(m_mutex);
        return m_blocks;
    }
    std::vector<uint64_t> Users()
    {
        std::lock_guard lock(m_mutex);
        return m_users;
    }
    size_t Count()
    {
        std::lock_guard lock(m_mutex);
        return m_blocks.size();
    }
    size_t Bytes()
    {
        std::lock_guard lock(m_mutex);
        size_t n = 0;
        for (const auto& b : m_blocks)
            n += b.size();
        return n;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::vector<uint8_t>> m_blocks;
    std::vector<uint64_t> m_users;
};

// frames × channels interleaved samples of a 440 Hz tone at amplitude 8000, continuing from
// firstFrame.
inline std::vector<int16_t> Tone(uint64_t firstFrame, uint32_t frames, int channels, uint32_t rate)
{
    std::vector<int16_t> out(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    for (uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[static_cast<size_t>(i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] = static_cast<int16_t>(
                8000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * static_cast<double>(firstFrame + i) / rate));
    return out;
}

// A device made through its create function; the fake stream layer stands in for the sound
// system of every engine made while the harness lives.
class DeviceHarness
{
public:
    static constexpr uint32_t kMarkerBytes = 314;

    explicit DeviceHarness(const std::vector<std::pair<const char*, const char*>>& keys = {}, bool config = true)
    {
        WAudioSetCreateForTesting(&MakeDeviceStreams);
        for (const auto& [key, value] : keys)
            m_framework.Set(key, value);
        if (!config)
            m_framework.WithoutConfig();
        HRESULT hr = E_FAIL;
        FRAMEWORKSDK::INonDelegatingUnknown* unknown = av_device::CAudioDevice::CreateInstance(nullptr, &m_framework, &hr);
        EXPECT_EQ(hr, S_OK);
        if (unknown)
            unknown->NonDelegatingQueryInterface(IID_IAudioDevice, reinterpret_cast<void**>(&device));
        // The device manager's first update fills the engine's device lists in the program.
        if (device)
            device->UpdateAudioDevice();
    }
    ~DeviceHarness()
    {
        if (device)
            device->Release();
        WAudioSetCreateForTesting(nullptr);
        LastStreams().store(nullptr);
    }
    DeviceHarness(const DeviceHarness&) = delete;
    DeviceHarness& operator=(const DeviceHarness&) = delete;

    // The callback part, as the engine's audio threads call it.
    av_device::IAudioEngineCallback* Callback() { return Impl(); }
    // Takes the sink out of every list before it goes: the worker may be about to call it.
    void Forget(KeepingSink& sink)
    {
        device->RemoveCapDataSink(&sink);
        device->RemoveCapRawDataSink(&sink);
        device->RemoveCapProcessedDataSink(&sink);
        device->RemovePlayDataSink(&sink);
    }
    av_device::CAudioDevice* Impl() { return static_cast<av_device::CAudioDevice*>(device); }
    fakes::ManagerOnFakes* Streams() { return LastStreams().load(); }
    WaveFormatEx Format()
    {
        WaveFormatEx format{};
        device->GetCapDataFormat(&format);
        return format;
    }
    uint32_t FrameBytes() { return Format().nAvgBytesPerSec / 50; }

    // Queues a raw capture block behind everything queued before and waits until the worker
    // has handed it on: whatever was queued earlier has been dealt with. Not while muted.
    void Drain()
    {
        KeepingSink marker;
        device->AddCapRawDataSink(&marker, 0);
        // A length no test chunk has, so that an earlier chunk is not taken for the marker. A
        // marker that found the pool full was dropped, as any chunk would be: it goes again.
        std::vector<uint8_t> block(kMarkerBytes);
        bool reached = false;
        for (int attempt = 0; attempt < 40 && !reached; ++attempt)
        {
            Callback()->HandleCaptureCallback(block.data(), kMarkerBytes);
            reached = marker.WaitForLength(kMarkerBytes, std::chrono::milliseconds(500));
        }
        EXPECT_TRUE(reached) << "the worker did not reach the marker";
        device->RemoveCapRawDataSink(&marker);
    }
    // Feeds processed capture audio in 10 ms chunks of the device format, as the engine does,
    // letting the worker catch up every 16 chunks so that the pool of 32 never runs out.
    void FeedProcessed(uint32_t chunks, uint64_t* frame)
    {
        const WaveFormatEx f = Format();
        const uint32_t frames = f.nSamplesPerSec / 100;
        for (uint32_t i = 0; i < chunks; ++i)
        {
            const std::vector<int16_t> pcm = Tone(*frame, frames, f.nChannels, f.nSamplesPerSec);
            *frame += frames;
            Callback()->HandleCaptureProcessedCallback(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
            if (i % 16 == 15)
                Drain();
        }
        Drain();
    }

    ConfigFramework m_framework;
    IAudioDevice* device = nullptr;
};

} // namespace devtest
