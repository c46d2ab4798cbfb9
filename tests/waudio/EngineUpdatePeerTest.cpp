// The audio engine's device update while its streams (the sound server's own) run on a private
// PulseAudio daemon: the streams are reopened on the same "pulse" devices, nothing is reported as
// gone or moved, and capture and play carry on after every update.
#include "AwakeSink.h"
#include "PulseDaemon.h"

#include "WAVDevice/AudioEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using kes_test::PulseDaemon;

namespace {

class CountingEngineCallback : public av_device::IAudioEngineCallback
{
public:
    uint32_t HandlePlayCallback(void* buffer, uint32_t bytes) override
    {
        std::memset(buffer, 0, bytes);
        Count(m_played, bytes);
        return bytes;
    }
    uint32_t HandleCaptureCallback(const void*, uint32_t bytes) override { return bytes; }
    uint32_t HandleCaptureProcessedCallback(const void*, uint32_t bytes) override
    {
        Count(m_captured, bytes);
        return bytes;
    }
    void HandleDelayDetectCallback(int, int) override {}
    void HandleDeviceChangeCallback(int type, int index) override
    {
        std::lock_guard lock(m_mutex);
        m_changes.emplace_back(type, index);
    }

    // Waits until both directions have moved on by bytes from where they are now; the bound only
    // ends a run whose streams never deliver.
    bool BothDirectionsAdvance(uint64_t bytes)
    {
        std::unique_lock lock(m_mutex);
        const uint64_t played = m_played + bytes;
        const uint64_t captured = m_captured + bytes;
        return m_more.wait_for(lock, std::chrono::minutes(1),
                               [&] { return m_played >= played && m_captured >= captured; });
    }
    std::vector<std::pair<int, int>> Changes()
    {
        std::lock_guard lock(m_mutex);
        return m_changes;
    }

private:
    void Count(uint64_t& counter, uint32_t bytes)
    {
        {
            std::lock_guard lock(m_mutex);
            counter += bytes;
        }
        m_more.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_more;
    uint64_t m_played = 0;
    uint64_t m_captured = 0;
    std::vector<std::pair<int, int>> m_changes;
};

int EngineDeviceIndex(av_device::CNormalSpeexEngine& engine, bool capture, const std::wstring& wanted)
{
    const int count = capture ? engine.GetCapDevCount() : engine.GetPlayDevCount();
    for (int i = 0; i < count; ++i)
    {
        wchar_t name[256] = {};
        const HRESULT hr = capture ? engine.GetCapDevInfo(i, name, 256) : engine.GetPlayDevInfo(i, name, 256);
        if (hr == S_OK && wanted == name)
            return i;
    }
    return -1;
}

} // namespace

class AudioEnginePeer : public ::testing::TestWithParam<bool>
{
};

// With the parameter set, a second thread keeps reading energies and device counts the whole
// time, as the meeting's level meters do, so the update meets readers of the manager it replaces.
TEST_P(AudioEnginePeer, UpdateAudioDeviceWhileBothStreamsRunReopensThemOnTheSameDevices)
{
    PulseDaemon daemon;
    ASSERT_TRUE(daemon.Start());
    ASSERT_EQ(daemon.Pactl(std::string("set-default-source ") + PulseDaemon::kSinkName + ".monitor").exitCode, 0);
    ASSERT_EQ(daemon.Pactl(std::string("set-default-sink ") + PulseDaemon::kSinkName).exitCode, 0);
    // The sink plays in short steps from now on: each opening of the streams is heard at once.
    const waudiotest::AwakeSink awake(daemon, PulseDaemon::kSinkName);
    ASSERT_TRUE(awake.Awake());

    CountingEngineCallback callback;
    {
        av_device::CNormalSpeexEngine engine;
        ASSERT_EQ(engine.UpdateAudioDevice(), S_OK);
        WaveFormatEx format{};
        InitPcmWaveFormat(&format, 16000, 1);
        ASSERT_EQ(engine.Init(&callback, &format), S_OK);
        const int capture = EngineDeviceIndex(engine, true, L"pulse");
        const int play = EngineDeviceIndex(engine, false, L"pulse");
        ASSERT_GE(capture, 0);
        ASSERT_GE(play, 0);
        ASSERT_EQ(engine.StartPlay(play), S_OK);
        ASSERT_EQ(engine.StartCapture(capture), S_OK);
        ASSERT_TRUE(callback.BothDirectionsAdvance(3200)); // 100 ms each way

        std::atomic<bool> reading{GetParam()};
        std::thread reader([&] {
            while (reading.load())
            {
                engine.GetCapEnergy();
                engine.GetPlayEnergy();
                int volume = 0, max = 0, min = 0;
                engine.GetCapVolume(&volume, &max, &min);
            }
        });
        for (int update = 0; update < 3; ++update)
        {
            ASSERT_EQ(engine.UpdateAudioDevice(), S_OK);
            ASSERT_TRUE(callback.BothDirectionsAdvance(3200)) << "after update " << update;
            EXPECT_EQ(EngineDeviceIndex(engine, true, L"pulse"), capture);
            EXPECT_EQ(EngineDeviceIndex(engine, false, L"pulse"), play);
        }
        reading.store(false);
        reader.join();
        EXPECT_TRUE(callback.Changes().empty());
        engine.Uninit();
        engine.DetachCallback(&callback);
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, AudioEnginePeer, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithReaders" : "Alone"; });
