// Against a real sound server: a private PulseAudio daemon with a null sink and source. A tone
// played through PortAudio's "pulse" device comes back from the sink's monitor; the system
// volume and mute set through ours, from the cache the program keeps, reach the server (read
// back with pactl), and what pactl sets reaches the cache as the server reports it; a server that
// stops answering holds none of the audio manager's volume calls.
#include "AwakeSink.h"
#include "AudioTestSupport.h"
#include "PollUntil.h"
#include "PulseDaemon.h"

#include "fakes/FakeAudioStreams.h"
#include "platform/audio/CachedSoundServer.h"
#include "waudio/AlsaAudioManager.h"
#include "waudio/VolumePulse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <vector>

using kes_test::PulseDaemon;

namespace {

using namespace std::chrono_literals;

// Bounds a wait for the cache's thread: long enough for any machine; a test that reaches it has
// failed already.
constexpr auto kLimit = std::chrono::milliseconds(60s);

class AudioServerPeer : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(daemon.Start()); }

    // The cache of the server the program keeps, over this daemon, once it has read it; its
    // readings come from the server's change reports, or every `refresh`.
    std::shared_ptr<platform::CachedSoundServer> Cache(std::chrono::milliseconds refresh = 1s)
    {
        auto cache = std::make_shared<platform::CachedSoundServer>(platform::CreatePulseSoundServer(), refresh);
        EXPECT_TRUE(cache->WaitForFreshState(kLimit));
        return cache;
    }

    // The percentages pactl prints for a device's channels.
    std::vector<int> PactlPercents(const std::string& command)
    {
        const kes_test::CommandResult r = daemon.Pactl(command);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::vector<int> percents;
        static const std::regex percent(R"((\d+)%)");
        for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), percent); it != std::sregex_iterator(); ++it)
            percents.push_back(std::stoi((*it)[1]));
        return percents;
    }

    void Pactl(const std::string& command)
    {
        const kes_test::CommandResult r = daemon.Pactl(command);
        ASSERT_EQ(r.exitCode, 0) << command << ": " << r.output;
    }

    PulseDaemon daemon;
};

int FindDevice(waudio::CAudioManagerBase& manager, bool capture, const std::string& name)
{
    const int count = capture ? manager.GetCapDevCount() : manager.GetPlayDevCount();
    for (int i = 0; i < count; ++i)
        if (manager.StreamDeviceName(capture, i) == name)
            return i;
    return -1;
}

struct Tone
{
    WaveFormatEx format{};
    uint64_t frame = 0;
    static void Play(void* user, void*, void* buffer, uint32_t bytes)
    {
        auto* self = static_cast<Tone*>(user);
        auto* samples = static_cast<int16_t*>(buffer);
        const uint32_t channels = self->format.nChannels;
        for (uint32_t i = 0; i < bytes / 2 / channels; ++i, ++self->frame)
        {
            const double phase = 2.0 * M_PI * 1000.0 * static_cast<double>(self->frame) / self->format.nSamplesPerSec;
            for (uint32_t c = 0; c < channels; ++c)
                samples[i * channels + c] = static_cast<int16_t>(std::lrint(8000.0 * std::sin(phase)));
        }
    }
};

struct Capture
{
    std::mutex mutex;
    std::condition_variable more;
    std::vector<uint32_t> blockBytes;
    std::vector<int16_t> samples;
    static void Take(void* user, void*, const void* data, uint32_t bytes)
    {
        auto* self = static_cast<Capture*>(user);
        {
            std::lock_guard lock(self->mutex);
            self->blockBytes.push_back(bytes);
            const auto* s = static_cast<const int16_t*>(data);
            self->samples.insert(self->samples.end(), s, s + bytes / 2);
        }
        self->more.notify_all();
    }
};

} // namespace

TEST_F(AudioServerPeer, AToneThroughThePlayStreamComesBackThroughTheCaptureStreamInTenMillisecondBlocks)
{
    Pactl(std::string("set-default-source ") + PulseDaemon::kSinkName + ".monitor");
    Pactl(std::string("set-default-sink ") + PulseDaemon::kSinkName);
    // The sink plays in short steps from now on: the tone is heard as soon as it plays.
    const waudiotest::AwakeSink awake(daemon, PulseDaemon::kSinkName);
    ASSERT_TRUE(awake.Awake());
    // Declared before the manager: its streams run until it is destroyed.
    Tone tone;
    Capture captured;
    waudio::AlsaAudioManager manager;
    const int play = FindDevice(manager, false, "pulse");
    const int capture = FindDevice(manager, true, "pulse");
    ASSERT_GE(play, 0) << "PortAudio lists no \"pulse\" play device (libasound2-plugins)";
    ASSERT_GE(capture, 0) << "PortAudio lists no \"pulse\" capture device (libasound2-plugins)";

    ASSERT_TRUE(manager.StartPlayStream(play, &tone.format, &tone, &Tone::Play));
    WaveFormatEx format{};
    ASSERT_TRUE(manager.StartCaptureStream(capture, &format, &captured, &Capture::Take));
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.nSamplesPerSec, 48000u) << "the server's device takes 48 kHz stereo";
    EXPECT_EQ(format.nChannels, 2);

    // Two seconds of capture; the bound only ends a run whose stream never delivers.
    const size_t want = format.nSamplesPerSec * format.nChannels * 2;
    {
        std::unique_lock lock(captured.mutex);
        ASSERT_TRUE(captured.more.wait_for(lock, std::chrono::minutes(1), [&] { return captured.samples.size() >= want; }));
    }
    manager.StopCaptureStream();
    manager.StopPlayStream();

    const uint32_t blockBytes = format.nSamplesPerSec / 100 * format.nChannels * 2;
    EXPECT_EQ(captured.blockBytes, std::vector<uint32_t>(captured.blockBytes.size(), blockBytes));
    // The last second and a half carries the tone at about its played amplitude, and little else.
    const size_t from = captured.samples.size() / format.nChannels - format.nSamplesPerSec * 3 / 2;
    const auto tone1k = waudiotest::StrongestToneWindow(captured.samples, from, format.nChannels, format.nSamplesPerSec, 1000, 1500);
    EXPECT_NEAR(tone1k.atHz, 8000.0, 2000.0);
    EXPECT_LT(tone1k.atOtherHz, 200.0);
}

TEST_F(AudioServerPeer, AnIndexTheServerDoesNotOfferFailsItsOpenAndTheManagerGoesOn)
{
    waudiotest::LogCapture log;
    Capture captured; // outlives the manager, whose stream runs until it is destroyed
    waudio::AlsaAudioManager manager;
    WaveFormatEx format{};
    EXPECT_FALSE(manager.StartCaptureStream(manager.GetCapDevCount(), &format, &captured, &Capture::Take));
    EXPECT_EQ(log.Count("AlsaAudioManager not find capdev"), 1);
    const int capture = FindDevice(manager, true, "pulse");
    ASSERT_GE(capture, 0);
    ASSERT_TRUE(manager.StartCaptureStream(capture, &format, &captured, &Capture::Take));
    std::unique_lock lock(captured.mutex);
    EXPECT_TRUE(captured.more.wait_for(lock, std::chrono::minutes(1), [&] { return captured.blockBytes.size() >= 10; }));
}

TEST_F(AudioServerPeer, VolumeAndMuteSetThroughOursReachTheServer)
{
    Pactl(std::string("set-default-sink ") + PulseDaemon::kSinkName);
    Pactl(std::string("set-default-source ") + PulseDaemon::kSourceName);
    const std::shared_ptr<platform::CachedSoundServer> cache = Cache();
    waudio::VolumePulse volume(cache, nullptr);
    ASSERT_TRUE(volume.OpenSpeaker(0));
    ASSERT_TRUE(volume.OpenMicrophone(0));
    EXPECT_EQ(volume.SpeakerDevice(), PulseDaemon::kSinkName);
    EXPECT_EQ(volume.MicrophoneDevice(), PulseDaemon::kSourceName);

    ASSERT_TRUE(volume.SetSpeakerVolume(65535 / 2));
    ASSERT_TRUE(volume.SetMicrophoneVolume(65535 / 4));
    ASSERT_TRUE(volume.SetSpeakerMute(true));
    ASSERT_TRUE(volume.SetMicrophoneMute(true));
    ASSERT_TRUE(volume.SetMicrophoneMute(false));
    // The writes were handed to the cache's thread; a reading after them has them carried out.
    ASSERT_TRUE(cache->WaitForFreshState(kLimit));
    const std::vector<int> sink = PactlPercents(std::string("get-sink-volume ") + PulseDaemon::kSinkName);
    ASSERT_FALSE(sink.empty());
    for (int p : sink)
        EXPECT_EQ(p, 50);
    const std::vector<int> source = PactlPercents(std::string("get-source-volume ") + PulseDaemon::kSourceName);
    ASSERT_FALSE(source.empty());
    for (int p : source)
        EXPECT_EQ(p, 25);
    EXPECT_NE(daemon.Pactl(std::string("get-sink-mute ") + PulseDaemon::kSinkName).output.find("yes"), std::string::npos);
    EXPECT_NE(daemon.Pactl(std::string("get-source-mute ") + PulseDaemon::kSourceName).output.find("no"), std::string::npos);
}

// The cache reads the server again only when the server reports a change (its own refresh is an
// hour off): what pactl sets behind our back reaches the reads all the same.
TEST_F(AudioServerPeer, VolumeAndMuteSetWithPactlReachTheCacheAsTheServerReportsThem)
{
    Pactl(std::string("set-default-sink ") + PulseDaemon::kSinkName);
    Pactl(std::string("set-default-source ") + PulseDaemon::kSourceName);
    waudio::VolumePulse volume(Cache(std::chrono::hours(1)), nullptr);
    ASSERT_TRUE(volume.OpenSpeaker(0));
    ASSERT_TRUE(volume.OpenMicrophone(0));

    uint32_t level = 0;
    bool muted = false;
    const auto near = [](uint32_t value, uint32_t expect) { return value + 1 >= expect && value <= expect + 1; };
    Pactl(std::string("set-sink-volume ") + PulseDaemon::kSinkName + " 20% 40%");
    EXPECT_TRUE(kes_test::PollUntil([&] { return volume.SpeakerVolume(&level) && near(level, 19661); }, kLimit, 20ms))
        << level;
    Pactl(std::string("set-source-volume ") + PulseDaemon::kSourceName + " 20% 40%");
    EXPECT_TRUE(kes_test::PollUntil([&] { return volume.MicrophoneVolume(&level) && near(level, 19661); }, kLimit, 20ms))
        << level;
    Pactl(std::string("set-sink-mute ") + PulseDaemon::kSinkName + " 1");
    EXPECT_TRUE(kes_test::PollUntil([&] { return volume.SpeakerMute(&muted) && muted; }, kLimit, 20ms));
    Pactl(std::string("set-source-mute ") + PulseDaemon::kSourceName + " 1");
    EXPECT_TRUE(kes_test::PollUntil([&] { return volume.MicrophoneMute(&muted) && muted; }, kLimit, 20ms));
}

void PlayNothing(void*, waudio::CAudioManagerBase*, void*, uint32_t) {}
void TakeNothing(void*, int, const void*, uint32_t) {}

// The window sets and reads the system volumes through the audio manager, under its lock, with
// the program's own cache behind its volume control. With the daemon stopped where it is (its
// connection open, as a hung server keeps it), the reads and writes come back at once, not at
// the server's deadline of seconds, and the writes reach the server once it goes on.
TEST_F(AudioServerPeer, AServerThatStopsAnsweringHoldsNeitherAVolumeReadNorAWriteOfTheManager)
{
    Pactl(std::string("set-default-sink ") + PulseDaemon::kSinkName);
    Pactl(std::string("set-default-source ") + PulseDaemon::kSourceName);
    // The stream layer's devices are fakes; the volume control is the manager's own.
    fakes::FakeAudioStreams manager({{"pulse", 2, 2, {{16000, 1}, {16000, 2}}}}, 0, 0);
    WaveFormatEx format{};
    InitPcmWaveFormat(&format, 16000, 1);
    ASSERT_TRUE(manager.Init(format));
    const std::shared_ptr<platform::CachedSoundServer> cache = platform::SharedDesktopSoundServer();
    ASSERT_TRUE(cache->WaitForFreshState(kLimit));
    ASSERT_TRUE(manager.StartPlay(0, nullptr, &PlayNothing));
    ASSERT_TRUE(manager.StartCapture(0, nullptr, &TakeNothing));
    const auto setParam = [&](int type, int value) { return manager.SetParam(type, &value, sizeof value); };
    const auto getParam = [&](int type) {
        int value = -1;
        return manager.GetParam(type, &value, sizeof value) ? value : -1;
    };
    ASSERT_TRUE(setParam(waudio::AUDIO_PARAM_PLAY_VOLUME, 30));
    ASSERT_TRUE(cache->WaitForFreshState(kLimit));
    ASSERT_EQ(PactlPercents(std::string("get-sink-volume ") + PulseDaemon::kSinkName), (std::vector<int>{30, 30}));

    ASSERT_TRUE(daemon.Pause());
    const auto start = std::chrono::steady_clock::now();
    // The cache's thread carries the first write out: it waits in the stopped server from then on.
    const bool setPlay = setParam(waudio::AUDIO_PARAM_PLAY_VOLUME, 60);
    const int played = getParam(waudio::AUDIO_PARAM_PLAY_VOLUME);
    const bool setCapture = setParam(waudio::AUDIO_PARAM_CAP_VOLUME, 40);
    const int captured = getParam(waudio::AUDIO_PARAM_CAP_VOLUME);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(daemon.Resume());
    EXPECT_TRUE(setPlay);
    EXPECT_EQ(played, 60);
    EXPECT_TRUE(setCapture);
    EXPECT_EQ(captured, 40);
    EXPECT_LT(took, 1s) << "the calls waited for the server: "
                        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    std::printf("four volume calls of the manager on a stopped server: %lld us\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));

    ASSERT_TRUE(cache->WaitForFreshState(kLimit));
    EXPECT_EQ(PactlPercents(std::string("get-sink-volume ") + PulseDaemon::kSinkName), (std::vector<int>{60, 60}));
    EXPECT_EQ(PactlPercents(std::string("get-source-volume ") + PulseDaemon::kSourceName), (std::vector<int>{40, 40}));
    manager.StopCapture();
    manager.StopPlay();
}

TEST_F(AudioServerPeer, AHardwareDeviceTheServerDoesNotHaveFailsItsOpenAndTheOtherSideWorks)
{
    waudiotest::LogCapture log;
    waudio::VolumePulse volume(Cache(), [](bool, uint32_t) { return std::string("Missing Card: Analog (hw:7,0)"); });
    EXPECT_FALSE(volume.OpenSpeaker(1));
    EXPECT_EQ(log.Count("get default ouput deviceId failed."), 1);
    EXPECT_FALSE(volume.SetSpeakerVolume(100));
    ASSERT_TRUE(volume.OpenMicrophone(0));
    EXPECT_TRUE(volume.SetMicrophoneVolume(65535));
}
