// The audio manager against a private PulseAudio daemon: WAudio_Create's PortAudio streams on
// the "pulse" devices, a tone played by the engine's side coming back as processed capture, and
// both sides of the system volume opened on the server's default devices.
#include "AwakeSink.h"
#include "AudioTestSupport.h"
#include "PollUntil.h"
#include "PulseDaemon.h"

#include "waudio/WAudio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <vector>

using kes_test::PulseDaemon;

namespace {

struct ManagerTone
{
    uint64_t frame = 0;
    static void Play(void* user, waudio::CAudioManagerBase*, void* buffer, uint32_t bytes)
    {
        auto* self = static_cast<ManagerTone*>(user);
        auto* samples = static_cast<int16_t*>(buffer);
        for (uint32_t i = 0; i < bytes / 2; ++i, ++self->frame)
            samples[i] = static_cast<int16_t>(std::lrint(8000.0 * std::sin(2.0 * M_PI * 1000.0 * self->frame / 16000.0)));
    }
};

struct ManagerCapture
{
    std::mutex mutex;
    std::condition_variable more;
    int rawBlocks = 0;
    std::vector<int16_t> processed;
    static void Take(void* user, int kind, const void* data, uint32_t bytes)
    {
        auto* self = static_cast<ManagerCapture*>(user);
        {
            std::lock_guard lock(self->mutex);
            if (kind == waudio::kCaptureRaw)
            {
                ++self->rawBlocks;
            }
            else
            {
                const auto* s = static_cast<const int16_t*>(data);
                self->processed.insert(self->processed.end(), s, s + bytes / 2);
            }
        }
        self->more.notify_all();
    }
};

int PulseIndex(WAudioHandle manager, bool capture)
{
    const int count = capture ? WAudio_GetCapDevCount(manager) : WAudio_GetPlayDevCount(manager);
    for (int i = 0; i < count; ++i)
        if (manager->StreamDeviceName(capture, i) == "pulse")
            return i;
    return -1;
}

} // namespace

TEST(AudioManagerPeer, AToneGoesRoundThroughTheManagersStreamsAndBothVolumeSidesOpen)
{
    PulseDaemon daemon;
    ASSERT_TRUE(daemon.Start());
    ASSERT_EQ(daemon.Pactl(std::string("set-default-source ") + PulseDaemon::kSinkName + ".monitor").exitCode, 0);
    ASSERT_EQ(daemon.Pactl(std::string("set-default-sink ") + PulseDaemon::kSinkName).exitCode, 0);
    // The sink plays in short steps from now on: the tone is heard as soon as it plays.
    const waudiotest::AwakeSink awake(daemon, PulseDaemon::kSinkName);
    ASSERT_TRUE(awake.Awake());
    waudiotest::LogCapture log;
    ManagerTone tone;
    ManagerCapture captured;
    WAudioHandle manager = WAudio_Create();
    ASSERT_NE(manager, nullptr);
    WaveFormatEx format{};
    InitPcmWaveFormat(&format, 16000, 1);
    ASSERT_TRUE(WAudio_Init(manager, &format));
    const int play = PulseIndex(manager, false);
    const int capture = PulseIndex(manager, true);
    ASSERT_GE(play, 0);
    ASSERT_GE(capture, 0);
    ASSERT_TRUE(WAudio_StartPlay(manager, play, &tone, &ManagerTone::Play));
    ASSERT_TRUE(WAudio_StartCapture(manager, capture, &captured, &ManagerCapture::Take));
    EXPECT_EQ(log.Count("ERR:OpenSpeaker failed"), 0);
    EXPECT_EQ(log.Count("ERR:OpenMicrophone failed"), 0);

    // The play volume lands on the server's default sink. The manager reads the server on a
    // thread of its own: its volume calls fail until the first reading is in, and a volume set
    // reaches the server a moment after the call.
    int level = 0;
    ASSERT_TRUE(kes_test::PollUntil([&] { return WAudio_GetParam(manager, waudio::AUDIO_PARAM_PLAY_VOLUME, &level, 4); }))
        << "the manager never read the sound server";
    int half = 50;
    ASSERT_TRUE(WAudio_SetParam(manager, waudio::AUDIO_PARAM_PLAY_VOLUME, &half, 4));
    std::string sink;
    EXPECT_TRUE(kes_test::PollUntil([&] {
        sink = daemon.Pactl(std::string("get-sink-volume ") + PulseDaemon::kSinkName).output;
        return sink.find("50%") != std::string::npos;
    })) << sink;
    ASSERT_TRUE(WAudio_SetParam(manager, waudio::AUDIO_PARAM_PLAY_VOLUME, &(half = 100), 4));

    // Two seconds of processed capture; the bound only ends a run whose stream never delivers.
    {
        std::unique_lock lock(captured.mutex);
        ASSERT_TRUE(captured.more.wait_for(lock, std::chrono::minutes(1),
                                           [&] { return captured.processed.size() >= 32000; }));
    }
    WAudio_Destroy(manager);
    EXPECT_GT(captured.rawBlocks, 0);
    // The last second and a half holds the tone near its played amplitude.
    const auto tone1k = waudiotest::StrongestToneWindow(captured.processed, captured.processed.size() - 24000, 1, 16000, 1000, 1500);
    EXPECT_NEAR(tone1k.atHz, 8000.0, 2000.0);
    EXPECT_LT(tone1k.atOtherHz, 300.0);
}
