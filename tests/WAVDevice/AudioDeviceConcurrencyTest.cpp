// The audio device under threads: sinks, sources, volumes and switches change while capture and
// play run on the fake stream layer's thread, and devices are destroyed while that thread is
// calling them. Run under ThreadSanitizer as well.
#include "AudioDeviceHarness.h"

#include "WAVDevice/AudioEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using devtest::DeviceHarness;
using devtest::KeepingSink;

// Calls the fake stream layer's clock from a thread of its own until stopped.
class StreamPump
{
public:
    // The callbacks run inside AdvanceMs on this thread. The loop yields but does not sleep, so
    // the fake clock is not held to real time.
    explicit StreamPump(fakes::ManagerOnFakes* streams)
        : m_thread([this, streams] {
              while (!m_stop.load())
              {
                  streams->AdvanceMs(10);
                  std::this_thread::yield();
              }
          })
    {
    }
    // The flag has to be set before the join, or the loop would never end. Once this returns, the
    // pump makes no more calls into the streams.
    ~StreamPump()
    {
        m_stop.store(true);
        m_thread.join();
    }
    // The thread's lambda holds this, so the object must stay where it was built.
    StreamPump(const StreamPump&) = delete;
    StreamPump& operator=(const StreamPump&) = delete;

private:
    std::atomic<bool> m_stop{false};
    // Declared after m_stop because members are built in order: the thread reads the flag as soon
    // as it starts.
    std::thread m_thread;
};

void ToneSource(fakes::ManagerOnFakes* streams)
{
    // The lambda captures nothing, so it may outlive this function. Passing first on keeps the
    // tone continuous from one call to the next.
    streams->SetCaptureSource([](uint64_t first, int16_t* samples, uint32_t frames, int channels) {
        const std::vector<int16_t> tone = devtest::Tone(first, frames, 1, 48000);
        // Copies the mono tone into each interleaved channel: with two channels, frame 3 fills
        // samples 6 and 7.
        for (uint32_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                samples[i * static_cast<uint32_t>(channels) + static_cast<uint32_t>(c)] = tone[i];
    });
}

TEST(AudioDeviceConcurrency, SettingsSinksAndSourcesChangeWhileAudioRuns)
{
    DeviceHarness h;
    ToneSource(h.Streams());
    ASSERT_EQ(h.device->StartAudioDevice(0, 0), S_OK);
    KeepingSink raw;
    KeepingSink processed;
    KeepingSink encoded;
    KeepingSink played;
    // Added once and left alone by both loops, so the wait for an encoded block does not depend on
    // where they stop.
    h.device->AddCapDataSink(&encoded, 1);
    {
        StreamPump pump(h.Streams());
        std::thread other([&] {
            for (int i = 0; i < 200; ++i)
            {
                h.device->SetPlaySoftMute(i % 2 == 0);
                h.device->SetCapMute(i % 7 == 0);
                h.Impl()->Enable(i % 5 != 0);
                h.device->SetPlayVolume(i % 100);
            }
        });
        for (int i = 0; i < 200; ++i)
        {
            h.device->AddCapRawDataSink(&raw, 2);
            h.device->AddCapProcessedDataSink(&processed, 3);
            h.device->AddPlayDataSink(&played, 4);
            const uint32_t source = h.device->AddSource(1, nullptr);
            h.device->SetSourceVolume(source, i % 100);
            const std::vector<uint8_t> bytes(64, static_cast<uint8_t>(i));
            h.device->WriteSource(source, bytes.data(), static_cast<uint32_t>(bytes.size()));
            h.device->SetPlayLocal(i % 3 == 0);
            int32_t aec = i % 2;
            h.device->SetParam(4097, &aec, 4);
            h.device->SetCapVolume(i % 100);
            // Three passes out of four add sinks that are still registered. The last removal is at
            // i = 196, so all three are registered when the loop ends.
            if (i % 4 == 0)
            {
                h.device->RemoveCapRawDataSink(&raw);
                h.device->RemoveCapProcessedDataSink(&processed);
                h.device->RemovePlayDataSink(&played);
            }
            h.device->RemoveSource(source);
        }
        // Joined first, so that no later mute or disable can undo the two calls below. The wait
        // stays inside the pump's scope because blocks need the clock running.
        other.join();
        h.device->SetCapMute(false);
        h.Impl()->Enable(true);
        EXPECT_TRUE(encoded.WaitFor(1));
    }
    // The sinks are destroyed before the harness, so they must leave the device's lists while it
    // still exists.
    for (KeepingSink* sink : {&raw, &processed, &played, &encoded})
        h.Forget(*sink);
    for (KeepingSink* sink : {&raw, &processed, &played})
        EXPECT_GT(sink->Count(), 0u);
}

TEST(AudioDeviceConcurrency, DevicesGoWhileTheStreamThreadCallsThem)
{
    // Must come before the engine is obtained, so that it gets the fake streams.
    WAudioSetCreateForTesting(&devtest::MakeDeviceStreams);
    // A reference of the test's own keeps the engine, and the stream layer the pump uses, alive
    // across the devices.
    av_device::CNormalSpeexEngine* engine = av_device::CNormalSpeexEngine::GetInstance();
    ASSERT_EQ(engine->UpdateAudioDevice(), S_OK);
    fakes::ManagerOnFakes* streams = devtest::LastStreams().load();
    ToneSource(streams);
    {
        StreamPump pump(streams);
        for (int round = 0; round < 6; ++round)
        {
            SCOPED_TRACE(round);
            KeepingSink raw;
            KeepingSink played;
            devtest::ConfigFramework framework;
            HRESULT hr = E_FAIL;
            FRAMEWORKSDK::INonDelegatingUnknown* unknown =
                av_device::CAudioDevice::CreateInstance(nullptr, &framework, &hr);
            ASSERT_EQ(hr, S_OK);
            IAudioDevice* device = nullptr;
            ASSERT_EQ(unknown->NonDelegatingQueryInterface(IID_IAudioDevice, reinterpret_cast<void**>(&device)), S_OK);
            device->AddCapRawDataSink(&raw, 0);
            device->AddPlayDataSink(&played, 0);
            device->AddSource(1, nullptr);
            ASSERT_EQ(device->StartAudioDevice(0, 0), S_OK);
            // Three blocks on each side show that both directions are running before the device is
            // released.
            ASSERT_TRUE(raw.WaitFor(3));
            ASSERT_TRUE(played.WaitFor(3));
            // Both sinks are still registered and die at the end of this round, as does the
            // framework, so no callback may outlast this call.
            device->Release();
        }
    }
    // Comes after the pump's scope, since the pump thread uses the streams this reference keeps
    // alive.
    av_device::CNormalSpeexEngine::ReleaseInstance();
    WAudioSetCreateForTesting(nullptr);
    devtest::LastStreams().store(nullptr);
}

} // namespace
