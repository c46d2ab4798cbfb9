// The audio device end to end in one process: it captures espeak-ng speech from the fake stream
// layer, one media processor publishes its packets through the test media server, a second one
// subscribes and writes them into the same device as a remote source, and the played signal is
// found to carry the speech. Over TCP, UDP and reliable UDP, with AMR-WB (no keys) and with
// Opus at 48 kHz stereo (all three keys).
#include "AudioDeviceHarness.h"
#include "ComponentHarness.h"
#include "SpeechSignal.h"

#include "Command.h"
#include "PollUntil.h"
#include "PulseDaemon.h"
#include "TempDir.h"
#include "waudio/AwakeSink.h"

#include "WAVDevice/AudioEngine.h"
#include "framework/IConfigCenter.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace avmptest;

struct EndToEndCase
{
    int32_t sessionType; // 0 TCP, 1 UDP, 2 reliable UDP
    bool opusStereo48k;
};

std::string EndToEndName(const ::testing::TestParamInfo<EndToEndCase>& info)
{
    const char* transport[] = {"Tcp", "Udp", "Kcp"};
    return std::string(transport[info.param.sessionType]) + (info.param.opusStereo48k ? "Opus48kStereo" : "AmrWb");
}

// The one sound card of this machine: 48 kHz mono both ways, so that the played signal and
// the spoken one share a rate.
waudio::CAudioManagerBase* MakeSpeechStreams()
{
    auto* made = new fakes::ManagerOnFakes({fakes::FakeSoundDevice{"Speech card", 1, 1, {{48000, 1}}}});
    devtest::LastStreams().store(made);
    return made;
}

// Above this (the median over the sentence's half-second pieces) the played signal carries the
// speech; a codec's loss of the band above 7 kHz and its phase changes leave well above it, a
// signal without the speech well below.
constexpr double kCorrelationThreshold = 0.5;
// Half a second: a few syllables, long enough to have a shape of their own.
constexpr size_t kPieceSamples = 24000;
// The jitter buffer holds at most a second; with the encode frames and the network the speech
// arrives well within this.
constexpr size_t kMaxDelaySamples = 48000;
// A sample this loud at the speakers is the speech, not a decoder's quiet start.
constexpr int kHeard = 1000;
// Bounds that only end a run whose path never delivers: far beyond a busy machine's delays.
constexpr uint32_t kSettleBoundMs = 20000;
constexpr uint32_t kMutedBoundMs = 20000;
// The sound server's streams on both sides of the device, beyond the media path's own delay.
constexpr size_t kPulseLatencySamples = 48000;
// Turns of the sentence into the pulse loop before it is found lost.
constexpr int kPulseTurns = 4;

double MeanEnergy(const std::vector<int16_t>& x)
{
    double total = 0;
    for (const int16_t s : x)
        total += static_cast<double>(s) * s;
    return x.empty() ? 0 : total / static_cast<double>(x.size());
}

// The device between two media processors: one publishes its capture, the other subscribes and
// writes what it receives into the same device as a remote source.
class DeviceLoopFixture : public ComponentFixture
{
protected:
    struct Loop
    {
        IMultiAVMP* publisher = nullptr;
        IMultiAVMP* subscriber = nullptr;
        uint32_t source = 0;
    };

    // A device made by its create function on the test's framework, its device lists read.
    IAudioDevice* MakeDevice()
    {
        HRESULT hr = E_FAIL;
        FRAMEWORKSDK::INonDelegatingUnknown* unknown =
            av_device::CAudioDevice::CreateInstance(nullptr, m_framework.get(), &hr);
        EXPECT_EQ(hr, S_OK);
        IAudioDevice* device = nullptr;
        if (unknown)
            unknown->NonDelegatingQueryInterface(IID_IAudioDevice, reinterpret_cast<void**>(&device));
        if (device)
            device->UpdateAudioDevice();
        return device;
    }

    // True once the server has the publisher's and the subscriber's sessions logged in.
    ::testing::AssertionResult Connect(IAudioDevice* device, int32_t sessionType, Loop* loop)
    {
        testbed::media::MediaControlBehaviour behaviour;
        behaviour.grantOnLogin = {{1, "0"}};
        m_server.Control().SetBehaviour(behaviour);
        m_server.Control().RegisterLogin(GuidText(1), "1001", 11);
        m_server.Control().RegisterLogin(GuidText(2), "1002", 22);
        loop->publisher = Create();
        loop->subscriber = Create(device);
        if (!loop->publisher || !loop->subscriber || loop->publisher->AddSource(1, 0, device, sessionType) != S_OK)
            return ::testing::AssertionFailure() << "the media processors did not take the device";
        const WBASE_NOTIFY notify0 = m_probes[0].Notify();
        const WBASE_NOTIFY notify1 = m_probes[1].Notify();
        const std::string link = m_server.AddrLink();
        if (loop->publisher->Login2(TestGuid(1), 1001, 11, kMediaApp, link.c_str(), &notify0, false) != S_OK ||
            loop->subscriber->Login2(TestGuid(2), 1002, 22, kMediaApp, link.c_str(), &notify1, false) != S_OK ||
            !m_probes[0].WaitCount(1) || !m_probes[1].WaitCount(1))
            return ::testing::AssertionFailure() << "the logins did not come back";
        loop->source = device->AddSource(1, nullptr);
        if (loop->source == 0 || loop->subscriber->StartRecvMedia(1001, 1, 0, loop->source, sessionType) != S_OK)
            return ::testing::AssertionFailure() << "no subscription";
        const bool up = PollTicking([&] {
            int senders = 0;
            int receivers = 0;
            for (const auto& [id, record] : m_server.Sessions())
                if (record.loggedIn)
                    (record.sender ? senders : receivers)++;
            return senders == 1 && receivers == 1;
        });
        return up ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "the media sessions never came up";
    }

    void Disconnect(IAudioDevice* device, const Loop& loop)
    {
        EXPECT_EQ(loop.subscriber->StopRecvMedia(1001, 1, 0), S_OK);
        EXPECT_EQ(loop.publisher->RemoveSource(1, 0), S_OK);
        EXPECT_EQ(device->RemoveSource(loop.source), S_OK);
        device->StopAudioDevice();
        device->Release();
    }
};

class AudioDeviceEndToEnd : public DeviceLoopFixture, public ::testing::WithParamInterface<EndToEndCase>
{
protected:
    void TearDown() override
    {
        DeviceLoopFixture::TearDown();
        WAudioSetCreateForTesting(nullptr);
        devtest::LastStreams().store(nullptr);
    }

    // Moves the fake sound card's clock in 10 ms steps at the pace of real time (the media path
    // between capture and play runs on real clocks) until done() holds or the card has run for
    // the bound; false in the latter case.
    template <typename Done>
    static bool RunUntil(fakes::ManagerOnFakes* streams, uint32_t boundMs, Done done)
    {
        auto next = std::chrono::steady_clock::now();
        for (uint32_t ran = 0; ran < boundMs; ran += 10)
        {
            if (done())
                return true;
            streams->AdvanceMs(10);
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
        return done();
    }
    static void Run(fakes::ManagerOnFakes* streams, uint32_t ms)
    {
        RunUntil(streams, ms, [] { return false; });
    }
};

TEST_P(AudioDeviceEndToEnd, PlayedSignalCarriesTheCapturedSpeech)
{
    const EndToEndCase c = GetParam();
    IConfigCenter* config = nullptr;
    ASSERT_EQ(m_home.Factory()->QueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&config)), S_OK);
    for (const char* key : {"avcore.trans.audioheader.v1", "avcore.audio.channel.stereo", "avcore.audio.sample.48k"})
        if (c.opusStereo48k)
            config->Set(key, "TRUE");
        else
            config->Remove(key);
    config->Release();

    const std::vector<int16_t> speech = devtest::SpeechAt48k("The quick brown fox jumps over the lazy dog");
    ASSERT_GT(speech.size(), 48000u);
    // The sentence and half a second of quiet, over and over.
    std::vector<int16_t> loop = speech;
    loop.resize(speech.size() + 24000, 0);
    const size_t loopLength = loop.size();

    WAudioSetCreateForTesting(&MakeSpeechStreams);
    IAudioDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    fakes::ManagerOnFakes* streams = devtest::LastStreams().load();
    ASSERT_NE(streams, nullptr);
    streams->SetCaptureSource([&loop, loopLength](uint64_t first, int16_t* samples, uint32_t frames, int channels) {
        for (uint32_t i = 0; i < frames; ++i)
            for (int ch = 0; ch < channels; ++ch)
                samples[i * channels + ch] = loop[(first + i) % loopLength];
    });
    WaveFormatEx format{};
    device->GetCapDataFormat(&format);
    EXPECT_EQ(format.nSamplesPerSec, c.opusStereo48k ? 48000u : 16000u);
    EXPECT_EQ(format.nChannels, c.opusStereo48k ? 2 : 1);
    ASSERT_EQ(device->StartAudioDevice(0, 0), S_OK);

    Loop path;
    ASSERT_TRUE(Connect(device, c.sessionType, &path));
    devtest::KeepingSink playSink;
    ASSERT_EQ(device->AddPlayDataSink(&playSink, 9), S_OK);

    // The path has settled once the speech is heard at the speakers (before that they play
    // silence); then one turn of the sentence and the longest delay. The bound only ends a run
    // whose path never carries anything.
    ASSERT_TRUE(RunUntil(streams, kSettleBoundMs, [streams] {
        const std::vector<int16_t> played = streams->Played();
        return std::any_of(played.begin(), played.end(), [](int16_t s) { return std::abs(s) >= kHeard; });
    })) << "the speech never reached the speakers";
    const size_t measuredFrom = streams->Played().size();
    RecordProperty("settled_ms", std::to_string(measuredFrom / 48));
    Run(streams, static_cast<uint32_t>((loopLength + kMaxDelaySamples) / 48 + 10));
    const std::vector<int16_t> played = streams->Played();
    const size_t span = loopLength;
    ASSERT_GE(played.size(), measuredFrom + span + kMaxDelaySamples);
    std::vector<int16_t> reference(span);
    for (size_t i = 0; i < span; ++i)
        reference[i] = loop[(measuredFrom + i) % loopLength];
    const std::vector<int16_t> window(played.begin() + static_cast<std::ptrdiff_t>(measuredFrom), played.end());
    const devtest::Correlation match = devtest::MedianPieceMatch(reference, window, kMaxDelaySamples, kPieceSamples);
    EXPECT_GT(match.peak, kCorrelationThreshold) << "at a delay of " << match.lag / 48 << " ms";
    EXPECT_LT(match.lag, kMaxDelaySamples);
    RecordProperty("correlation", std::to_string(match.peak));
    RecordProperty("delay_ms", std::to_string(match.lag / 48));
    EXPECT_GT(playSink.Count(), 300u) << "the play sink got the played blocks";

    // Soft mute: silence at the speakers, while the blocks go on flowing to the sink. The muted
    // span lasts until the sink has had its blocks and the span, at the delay just measured,
    // would have carried a voiced piece of the sentence: a mute that let the sound through
    // cannot pass by falling into the quiet between two turns.
    ASSERT_EQ(device->SetPlaySoftMute(true), S_OK);
    Run(streams, 100);
    const size_t mutedFrom = streams->Played().size();
    const size_t sinkBefore = playSink.Count();
    const double voicedEnergy = 0.1 * MeanEnergy(loop) * static_cast<double>(kPieceSamples);
    const auto wouldHaveCarried = [&](size_t end) {
        double energy = 0;
        for (size_t i = mutedFrom; i < end; ++i)
        {
            const double x = loop[(i + loopLength - match.lag % loopLength) % loopLength];
            energy += x * x;
        }
        return energy;
    };
    EXPECT_TRUE(RunUntil(streams, kMutedBoundMs, [&] {
        return playSink.Count() >= sinkBefore + 50 && wouldHaveCarried(streams->Played().size()) >= voicedEnergy;
    })) << "the muted span never covered the speech";
    const std::vector<int16_t> after = streams->Played();
    EXPECT_TRUE(std::all_of(after.begin() + static_cast<std::ptrdiff_t>(mutedFrom), after.end(),
                            [](int16_t s) { return s == 0; }));
    EXPECT_GE(playSink.Count(), sinkBefore + 50) << "the flow goes on under soft mute";

    device->RemovePlayDataSink(&playSink);
    Disconnect(device, path);
}

// The same loop on a private PulseAudio daemon through the stream layer's "pulse" device: paplay plays
// the speech into one null sink, whose monitor the device captures; the device plays into a
// second null sink, whose monitor parecord records for the comparison. Over UDP with AMR-WB.
class AudioDevicePulseLoop : public DeviceLoopFixture
{
};

int PulseDeviceIndex(bool capture)
{
    av_device::CNormalSpeexEngine* engine = av_device::CNormalSpeexEngine::GetInstance();
    int found = -1;
    const int count = capture ? engine->GetCapDevCount() : engine->GetPlayDevCount();
    for (int i = 0; i < count && found < 0; ++i)
    {
        wchar_t name[256] = {};
        const HRESULT hr = capture ? engine->GetCapDevInfo(i, name, 256) : engine->GetPlayDevInfo(i, name, 256);
        if (hr == S_OK && std::wstring(name) == L"pulse")
            found = i;
    }
    av_device::CNormalSpeexEngine::ReleaseInstance();
    return found;
}

TEST_F(AudioDevicePulseLoop, SpeechPlayedIntoOneSinkComesOutOfTheOther)
{
    kes_test::PulseDaemon daemon;
    ASSERT_TRUE(daemon.Start());
    const std::string playSink = "kes_play_sink";
    ASSERT_EQ(daemon.Pactl("load-module module-null-sink sink_name=" + playSink).exitCode, 0);
    ASSERT_EQ(daemon.Pactl(std::string("set-default-source ") + kes_test::PulseDaemon::kSinkName + ".monitor").exitCode,
              0);
    ASSERT_EQ(daemon.Pactl("set-default-sink " + playSink).exitCode, 0);
    // Both sinks play in short steps from now on: each turn is heard as soon as it plays.
    const waudiotest::AwakeSink awakeCapture(daemon, kes_test::PulseDaemon::kSinkName);
    const waudiotest::AwakeSink awakePlay(daemon, playSink);
    ASSERT_TRUE(awakeCapture.Awake());
    ASSERT_TRUE(awakePlay.Awake());
    kes_test::TempDir dir{"wavdevice-pulse"};
    const std::string speechFile = dir.File("speech.wav");
    const std::string recordFile = dir.File("played.raw");
    const char* sentence = "The quick brown fox jumps over the lazy dog";
    ASSERT_EQ(kes_test::Run("espeak-ng -s 150 -w " + kes_test::ShellQuote(speechFile) + " \"" + sentence + "\"").exitCode,
              0);
    const std::vector<int16_t> speech = devtest::SpeechAt48k(sentence);
    ASSERT_GT(speech.size(), 48000u);

    IAudioDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    const int capture = PulseDeviceIndex(true);
    const int play = PulseDeviceIndex(false);
    ASSERT_GE(capture, 0);
    ASSERT_GE(play, 0);
    ASSERT_EQ(device->StartAudioDevice(static_cast<uint32_t>(capture), static_cast<uint32_t>(play)), S_OK);

    Loop loop;
    ASSERT_TRUE(Connect(device, 1, &loop));

    // parecord runs until stopped; paplay plays the sentence into the capture side twice once
    // the recording stream is on the server. Its arguments are made before the fork: the
    // device's threads allocate all the while, and a child that allocated could wait forever
    // for an allocator lock that one of them held at the fork.
    const std::string deviceArgument = "--device=" + playSink + ".monitor";
    const pid_t recorder = fork();
    ASSERT_GE(recorder, 0);
    if (recorder == 0)
    {
        execlp("parecord", "parecord", "--raw", "--rate=48000", "--channels=1", "--format=s16le",
               "--stream-name=kes-loop-recorder", deviceArgument.c_str(), recordFile.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto stopRecorder = [recorder] {
        kill(recorder, SIGINT);
        int status = 0;
        waitpid(recorder, &status, 0);
    };
    int recorderStatus = 0;
    bool recorderEnded = false;
    if (!kes_test::PollUntil([&] {
            recorderEnded = waitpid(recorder, &recorderStatus, WNOHANG) == recorder;
            return recorderEnded ||
                   daemon.Pactl("list source-outputs").output.find("kes-loop-recorder") != std::string::npos;
        }) ||
        recorderEnded)
    {
        if (!recorderEnded)
            stopRecorder();
        FAIL() << "parecord (package pulseaudio-utils) never recorded"
               << (!recorderEnded                ? std::string()
                   : WIFEXITED(recorderStatus) ? ": it exited with " + std::to_string(WEXITSTATUS(recorderStatus))
                                               : ": it ended by signal " + std::to_string(WTERMSIG(recorderStatus)));
    }
    // paplay plays the sentence into the capture side a turn at a time until the recording
    // carries it: a turn whose start the path lost while it settled is followed by another. Each
    // turn is searched for in what was recorded since it began. Its last words still travel
    // through the media path and the play stream, the longer the busier the machine: a turn
    // counts as lost only once the recording has run on past its end by more than the path can
    // hold back (the bound only ends a run that never records).
    std::vector<int16_t> recorded;
    devtest::Correlation match;
    const auto readRecording = [&] {
        std::ifstream in(recordFile, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        recorded.assign(bytes.size() / 2, 0);
        std::memcpy(recorded.data(), bytes.data(), recorded.size() * 2);
    };
    const auto turnHeard = [&](size_t turnFrom) {
        if (recorded.size() <= turnFrom + speech.size())
            return false;
        const std::vector<int16_t> turn(recorded.begin() + static_cast<std::ptrdiff_t>(turnFrom), recorded.end());
        match = devtest::BestMatch(speech, turn, turn.size() - speech.size());
        return match.peak > kCorrelationThreshold;
    };
    bool heard = false;
    for (int turn = 0; turn < kPulseTurns && !heard; ++turn)
    {
        readRecording();
        const size_t turnFrom = recorded.size();
        EXPECT_EQ(kes_test::Run(std::string("paplay --device=") + kes_test::PulseDaemon::kSinkName + " " +
                                kes_test::ShellQuote(speechFile))
                      .exitCode,
                  0);
        readRecording();
        const size_t turnEnd = recorded.size();
        // A search takes a while: it runs again only once a tenth of a second more was recorded.
        size_t searched = 0;
        kes_test::PollUntil(
            [&] {
                readRecording();
                const bool over = recorded.size() >= turnEnd + kMaxDelaySamples + kPulseLatencySamples;
                if (over || recorded.size() >= searched + 4800)
                {
                    searched = recorded.size();
                    heard = turnHeard(turnFrom);
                }
                return heard || over;
            },
            std::chrono::minutes(2), std::chrono::milliseconds(200));
        RecordProperty("turns", turn + 1);
    }
    stopRecorder();
    ASSERT_GT(recorded.size(), speech.size()) << "parecord (package pulseaudio-utils) recorded too little";
    EXPECT_GT(match.peak, kCorrelationThreshold);
    RecordProperty("correlation", std::to_string(match.peak));

    Disconnect(device, loop);
}

INSTANTIATE_TEST_SUITE_P(Transports, AudioDeviceEndToEnd,
                         ::testing::Values(EndToEndCase{0, false}, EndToEndCase{1, false}, EndToEndCase{2, false},
                                           EndToEndCase{0, true}, EndToEndCase{1, true}, EndToEndCase{2, true}),
                         EndToEndName);

} // namespace
