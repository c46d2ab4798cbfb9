// The audio manager on the fake stream layer: blocks are delivered by the test clock of the
// fake, so nothing here waits for real time.
#include "AudioTestSupport.h"
#include "Command.h"
#include "TempDir.h"

#include "fakes/FakeAudioManager.h"
#include "waudio/WAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <iterator>
#include <mutex>

namespace {

using fakes::FakeSoundDevice;
using fakes::FakeAudioStreams;
using fakes::ManagerOnFakes;

// Capture and play sides get the same channel count, and the format list holds a single entry. A
// manager initialised with any other application format therefore has to convert in both
// directions.
FakeSoundDevice DuplexDevice(uint32_t rate, int channels)
{
    return FakeSoundDevice{"duplex", channels, channels, {{rate, channels}}};
}

WaveFormatEx Pcm(uint32_t rate, uint16_t channels)
{
    WaveFormatEx format{};
    InitPcmWaveFormat(&format, rate, channels);
    return format;
}

// What the engine's side of the manager sees.
struct EngineSide
{
    // Guards the capture counters, the samples and the delay reports while call-outs write them.
    // The tests read these fields without it, after AdvanceMs has returned.
    std::mutex mutex;
    int rawBlocks = 0;
    std::vector<int16_t> processed;
    int processedBlocks = 0;
    int16_t playValue = 1000; // every played sample of the play function
    // State and delay of each report in the order they came, so a test can check both the values
    // and that nothing was reported twice.
    std::vector<std::pair<int, int>> delayReports;

    // Raw blocks are counted and their samples dropped; a block of any other kind is appended to
    // processed. That lets a test tell a withheld block from one delivered at the wrong length.
    static void Capture(void* user, int kind, const void* data, uint32_t bytes)
    {
        auto* self = static_cast<EngineSide*>(user);
        std::lock_guard lock(self->mutex);
        if (kind == waudio::kCaptureRaw)
        {
            ++self->rawBlocks;
            return;
        }
        ++self->processedBlocks;
        const auto* samples = static_cast<const int16_t*>(data);
        // The byte count is halved because samples are 16 bits wide: a 10 ms block at 16 kHz mono
        // is 320 bytes, so 160 samples are added.
        self->processed.insert(self->processed.end(), samples, samples + bytes / 2);
    }
    // Fills the whole buffer with one constant, so played audio shows its origin: 1000 came from
    // the engine, while 0 is silence put there by the manager.
    static void Play(void* user, waudio::CAudioManagerBase*, void* buffer, uint32_t bytes)
    {
        auto* self = static_cast<EngineSide*>(user);
        std::fill_n(static_cast<int16_t*>(buffer), bytes / 2, self->playValue);
    }
    static int Delay(void* user, int state, int delay)
    {
        auto* self = static_cast<EngineSide*>(user);
        std::lock_guard lock(self->mutex);
        self->delayReports.emplace_back(state, delay);
        return 0;
    }
};

// The sine is computed from the absolute frame number, so its phase runs on across blocks, and all
// channels carry the same sample. The rate of 16000 is fixed: a 48 kHz device captures the same
// numbers, which there amount to 1320 Hz.
void Tone(uint64_t first, int16_t* samples, uint32_t frames, int channels)
{
    for (uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * (first + i) / 16000.0));
}

// The manager pointer stays null until Make has run, so a test calls Make first, either itself or
// through SetUp. A new call to Make replaces the previous manager along with its streams and
// played samples.
class AudioManagerTest : public ::testing::Test
{
protected:
    // A failing ASSERT leaves just this helper, not the calling test, which then carries on with a
    // manager that was not initialised and has no capture source.
    void Make(std::vector<FakeSoundDevice> devices, WaveFormatEx app = Pcm(16000, 1))
    {
        manager = std::make_unique<ManagerOnFakes>(std::move(devices));
        ASSERT_TRUE(manager->Init(app));
        manager->SetCaptureSource(&Tone);
    }
    bool Set(int type, int value, uint32_t size = 4) { return manager->SetParam(type, &value, size); }

    std::unique_ptr<ManagerOnFakes> manager;
    EngineSide engine;
};

// Blocks last 10 ms, so 100 ms muted gives ten raw blocks and 30 ms more gives three. Exactly 3 *
// 160 processed samples at the end show that audio captured under mute is discarded, not queued
// and released on unmuting.
TEST_F(AudioManagerTest, CaptureMuteKeepsRawBlocksAndEnergyButWithholdsProcessedBlocks)
{
    Make({DuplexDevice(16000, 1)});
    ASSERT_TRUE(manager->StartCapture(0, &engine, &EngineSide::Capture));
    ASSERT_TRUE(Set(waudio::AUDIO_PARAM_CAP_MUTE, 1));
    manager->AdvanceMs(100);
    EXPECT_EQ(engine.rawBlocks, 10);
    EXPECT_EQ(engine.processedBlocks, 0);
    EXPECT_GT(manager->GetCapEnergy(), 0);

    ASSERT_TRUE(Set(waudio::AUDIO_PARAM_CAP_MUTE, 0));
    manager->AdvanceMs(30);
    EXPECT_EQ(engine.rawBlocks, 13);
    EXPECT_EQ(engine.processedBlocks, 3);
    EXPECT_EQ(engine.processed.size(), 3u * 160);
}

// 20 ms before the mute are 320 samples of 1000, and the 30 ms after it are 480 zeros. Muting
// takes effect at the next block.
TEST_F(AudioManagerTest, PlayMutePlaysSilenceAndFeedsSilenceAsReference)
{
    Make({DuplexDevice(16000, 1)});
    ASSERT_TRUE(Set(waudio::AUDIO_PARAM_AEC, 1));
    ASSERT_TRUE(manager->StartPlay(0, &engine, &EngineSide::Play));
    manager->AdvanceMs(20);
    ASSERT_TRUE(Set(waudio::AUDIO_PARAM_PLAY_MUTE, 1));
    manager->AdvanceMs(30);

    const std::vector<int16_t> played = manager->Played();
    ASSERT_EQ(played.size(), 5u * 160);
    EXPECT_TRUE(std::all_of(played.begin(), played.begin() + 320, [](int16_t s) { return s == 1000; }));
    EXPECT_TRUE(std::all_of(played.begin() + 320, played.end(), [](int16_t s) { return s == 0; }));
    // The canceller's reference must match what the device played, sample for sample. If the
    // engine's 1000s were fed while the speaker was muted, the canceller would look for an echo of
    // sound that was never played.
    ASSERT_EQ(manager->canceller->far, played);
    EXPECT_EQ(manager->GetPlayEnergy(), 0);
}

TEST_F(AudioManagerTest, DeviceFormatsDifferFromTheApplicationFormat)
{
    // A device that takes only 48 kHz stereo under a 16 kHz mono application.
    Make({DuplexDevice(48000, 2)});
    ASSERT_TRUE(manager->StartCapture(0, &engine, &EngineSide::Capture));
    ASSERT_TRUE(manager->StartPlay(0, &engine, &EngineSide::Play));
    WaveFormatEx format{};
    // The capture format reported is the one the device was opened with, 48 kHz stereo, and not
    // the application format passed to Init.
    ASSERT_TRUE(manager->GetCapFormat(&format));
    EXPECT_EQ(format.nSamplesPerSec, 48000u);
    EXPECT_EQ(format.nChannels, 2);
    manager->AdvanceMs(200);

    EXPECT_EQ(engine.rawBlocks, 20);
    // Application-format blocks: 160 mono samples each (the resampler may hold back a little).
    EXPECT_NEAR(static_cast<double>(engine.processed.size()), 20.0 * 160, 160);
    // The device's 10 ms block at 48 kHz stereo is 480 frames of two samples, hence 960 values for
    // each of the 20 blocks.
    const std::vector<int16_t> played = manager->Played();
    ASSERT_EQ(played.size(), 20u * 960);
    // The constant play value comes out at the device's rate on both channels once settled.
    EXPECT_NEAR(played[played.size() - 2], 1000, 20);
    EXPECT_NEAR(played[played.size() - 1], 1000, 20);
}

TEST(AudioManagerCaptureDelay, ResampledCaptureLeavesEachDeviceBlockAsOneWholeFrame)
{
    // A 48 kHz stereo device under the real canceller's 10 ms framing at 16 kHz: each device
    // block comes out at once as one whole frame, and a step at 100 ms of device time reaches
    // the application within the resampler's short filter delay, not a block later.
    ManagerOnFakes manager({DuplexDevice(48000, 2)}, true);
    ASSERT_TRUE(manager.Init(Pcm(16000, 1)));
    // The step sits at device frame 4800, which is 100 ms at 48 kHz and so sample 1600 of the 16
    // kHz output.
    manager.SetCaptureSource([](uint64_t first, int16_t* samples, uint32_t frames, int channels) {
        for (uint32_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                samples[i * channels + c] = first + i >= 4800 ? 8000 : 0;
    });
    EngineSide engine;
    ASSERT_TRUE(manager.StartCapture(0, &engine, &EngineSide::Capture));
    manager.AdvanceMs(10);
    EXPECT_EQ(engine.processed.size(), 160u) << "the first block is not held back";
    manager.AdvanceMs(190);
    ASSERT_EQ(engine.processed.size(), 20u * 160);
    // Half the step height marks the middle of the filter's rise, so small ripple before the edge
    // is not taken for the onset.
    const auto onset = std::find_if(engine.processed.begin(), engine.processed.end(), [](int16_t s) { return s > 4000; });
    ASSERT_NE(onset, engine.processed.end());
    const auto at = onset - engine.processed.begin();
    EXPECT_GE(at, 1600);
    EXPECT_LT(at, 1600 + 40) << "more than 2.5 ms of delay at 16 kHz";
}

// Percent to device units rounds down, and so does the way back: 50 % of 65535 is 32767.5, stored
// as 32767, which is 49.999 % and reads as 49. A volume read back can thus be one below the volume
// set.
TEST_F(AudioManagerTest, VolumesArePercentOutsideAndDeviceUnitsInside)
{
    Make({DuplexDevice(16000, 1)});
    struct Case
    {
        int setPercent;
        uint32_t device;
        int readPercent;
    };
    for (const Case& c : {Case{100, 65535, 100}, Case{50, 32767, 49}, Case{0, 0, 0}})
    {
        SCOPED_TRACE(c.setPercent);
        ASSERT_TRUE(Set(waudio::AUDIO_PARAM_PLAY_VOLUME, c.setPercent));
        ASSERT_TRUE(Set(waudio::AUDIO_PARAM_CAP_VOLUME, c.setPercent));
        EXPECT_EQ(manager->volume->speaker, c.device);
        EXPECT_EQ(manager->volume->microphone, c.device);
        // All four types answer with the same percentage here. Type 4110 can be read although
        // setting it is refused, as the next test checks.
        for (int type : {4106, 4107, 4110, 4111})
        {
            int read = -1;
            ASSERT_TRUE(manager->GetParam(type, &read, 4));
            EXPECT_EQ(read, c.readPercent) << type;
        }
    }
}

TEST_F(AudioManagerTest, ParametersOfTheWrongSizeOrUnknownTypeAreRefusedAndNothingIsStored)
{
    Make({DuplexDevice(16000, 1)});
    // Eight bytes wide, so that the call with size 8 has that much memory behind its pointer.
    const int64_t wide = 1;
    for (uint32_t size : {0u, 1u, 2u, 8u})
    {
        SCOPED_TRACE(size);
        EXPECT_FALSE(manager->SetParam(waudio::AUDIO_PARAM_CAP_MUTE, reinterpret_cast<const int*>(&wide), size));
        int read = -1;
        EXPECT_FALSE(manager->GetParam(waudio::AUDIO_PARAM_CAP_MUTE, &read, size));
        // A refused read must leave the caller's variable alone; -1 is a value the mute parameter
        // would not return.
        EXPECT_EQ(read, -1);
    }
    // Reading with the proper size afterwards shows that none of the refused writes, which all
    // carried a 1, changed the mute.
    int read = -1;
    ASSERT_TRUE(manager->GetParam(waudio::AUDIO_PARAM_CAP_MUTE, &read, 4));
    EXPECT_EQ(read, 0);
    EXPECT_FALSE(Set(waudio::AUDIO_PARAM_CAP_INPUT_TYPE, 1));
    EXPECT_FALSE(manager->GetParam(waudio::AUDIO_PARAM_CAP_INPUT_TYPE, &read, 4));
    for (int type : {4096, 4101, 4102, 4104, 4105, 4110, 4113, 4115})
        EXPECT_FALSE(Set(type, 1)) << type;
    // The size is right here, so it is the null pointer alone that causes the refusal.
    EXPECT_FALSE(manager->SetParam(waudio::AUDIO_PARAM_AEC, nullptr, 4));
    // Reserved goes to the canceller and back.
    ASSERT_TRUE(Set(waudio::AUDIO_PARAM_RESERVED, 7));
    ASSERT_TRUE(manager->GetParam(waudio::AUDIO_PARAM_RESERVED, &read, 4));
    EXPECT_EQ(read, 7);
}

class ProbeFileTest : public AudioManagerTest
{
protected:
    // Gives each probe test a device in the application's own format. Without resampling in the
    // play path, played samples can be compared with the file's samples for equality.
    void SetUp() override { Make({DuplexDevice(16000, 1)}); }

    // A file of the format options, made by the synth effect.
    std::string Sox(const std::string& name, const std::string& format, const std::string& synth)
    {
        const std::string path = dir.File(name);
        // The null input makes sox take its audio from synth, and the format options describe the
        // output file. Error output is merged into standard output so that a failure message shows
        // up in the test log.
        const auto result =
            kes_test::Run("sox -n " + format + " " + kes_test::ShellQuote(path) + " synth " + synth + " 2>&1");
        // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot be
        // used in a function that returns a string.
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return path;
    }
    // Reads the file as 16-bit samples after skipBytes. Skipping past the end gives an empty
    // vector, since the skip is capped at the file size, and an odd last byte is dropped: 3201
    // bytes give 1600 samples.
    static std::vector<int16_t> Samples(const std::string& path, size_t skipBytes)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> samples((bytes.size() - std::min(skipBytes, bytes.size())) / 2);
        if (!samples.empty())
            std::memcpy(samples.data(), bytes.data() + skipBytes, samples.size() * 2);
        return samples;
    }
    void Probe(const std::string& path)
    {
        manager->StartDelayDetect(path.c_str(), static_cast<int>(path.size()), &engine, &EngineSide::Delay);
    }

    kes_test::TempDir dir{"probe"};
    waudiotest::LogCapture log;
};

TEST_F(ProbeFileTest, HeaderlessFilePlaysAs16kMonoFromItsFirstByte)
{
    // Headerless, and starting with bytes that are no RIFF header.
    const std::string path = Sox("probe.raw", "-r 16000 -c 1 -b 16 -e signed -t raw", "0.1 sine 300");
    const std::vector<int16_t> file = Samples(path, 0);
    ASSERT_EQ(file.size(), 1600u);
    ASSERT_TRUE(manager->StartPlay(0, &engine, &EngineSide::Play));
    Probe(path);
    // 100 ms use up exactly the file's 1600 samples. No block has come up short yet, which is why
    // no end is reported below.
    manager->AdvanceMs(100);
    EXPECT_EQ(manager->Played(), file);
    EXPECT_TRUE(engine.delayReports.empty());
    EXPECT_EQ(manager->canceller->delayStarts, 1);
}

// The half second of audio outlasts the 300 ms played, so no end report is due. The first 1600
// samples are left out of the checks, and the engine's 1000 must not appear among the rest: the
// probe replaces the play function's audio instead of mixing with it.
TEST_F(ProbeFileTest, WavFileAt48kStereoIsConverted)
{
    const std::string path = Sox("probe.wav", "-r 48000 -c 2 -b 16", "0.5 sine 500");
    ASSERT_TRUE(manager->StartPlay(0, &engine, &EngineSide::Play));
    Probe(path);
    manager->AdvanceMs(300);
    const std::vector<int16_t> played = manager->Played();
    ASSERT_EQ(played.size(), 30u * 160);
    // A 500 Hz tone at 16 kHz: 32 samples a period, nothing of the play function's constant.
    const int16_t peak = *std::max_element(played.begin() + 1600, played.end());
    EXPECT_GT(peak, 20000);
    EXPECT_EQ(std::count(played.begin() + 1600, played.end(), int16_t{1000}), 0);
    EXPECT_TRUE(engine.delayReports.empty());
}

TEST_F(ProbeFileTest, FileEndingMidBlockGivesOneSilentBlockAndReportsTheEndOnce)
{
    // 25 ms: two whole blocks and half of the third.
    const std::string path = Sox("short.raw", "-r 16000 -c 1 -b 16 -e signed -t raw", "0.025 sine 300");
    const std::vector<int16_t> file = Samples(path, 0);
    ASSERT_EQ(file.size(), 400u);
    ASSERT_TRUE(manager->StartPlay(0, &engine, &EngineSide::Play));
    Probe(path);
    manager->AdvanceMs(50);
    const std::vector<int16_t> played = manager->Played();
    ASSERT_EQ(played.size(), 800u);
    EXPECT_TRUE(std::equal(played.begin(), played.begin() + 320, file.begin()));
    // The file still has 80 samples for the third block, but they are not played: a block that
    // cannot be filled becomes wholly silent. The play function takes over from the fourth block,
    // at sample 480.
    EXPECT_TRUE(std::all_of(played.begin() + 320, played.begin() + 480, [](int16_t s) { return s == 0; }));
    EXPECT_TRUE(std::all_of(played.begin() + 480, played.end(), [](int16_t s) { return s == 1000; }));
    EXPECT_EQ(engine.delayReports, (std::vector<std::pair<int, int>>{{2, 0}}));
    EXPECT_EQ(log.Count("Reach the end of the file"), 1);
}

// Whether another thread can use the manager while a call-out runs, that is whether the
// call-out is made without the manager's lock. Only the first call-out is checked; the other
// thread is joined once the manager is back in the test's hands.
struct LockProbe
{
    waudio::CAudioManagerBase* manager = nullptr;
    bool otherThreadGotIn = false;
    // Must stay declared before the future, which is initialised from it; members are initialised
    // in declaration order.
    std::promise<void> answered;
    std::future<void> answer = answered.get_future();
    std::thread other;

    // Does not join the thread itself. If the call-out were made under the manager's lock, a join
    // here would hang for good, whereas the timed wait gives up, the call-out returns, and the
    // thread can finish and be joined by the test.
    void Check()
    {
        // Later call-outs must stop here: assigning to a thread that is still joinable terminates
        // the program, and the promise can be fulfilled just once.
        if (other.joinable())
            return;
        other = std::thread([this] {
            // The returned energy is of no interest. The probe rests on this call needing the
            // manager's lock, so it gets through while the call-out runs only if that lock is
            // free.
            manager->GetPlayEnergy();
            answered.set_value();
        });
        // A bounded wait for a fault, never a timing: on success the answer comes at once.
        otherThreadGotIn = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }
    static int Delay(void* user, int, int)
    {
        static_cast<LockProbe*>(user)->Check();
        return 0;
    }
    static void Capture(void* user, int kind, const void*, uint32_t)
    {
        // Raw blocks are passed over, so the result speaks for the processed call-out alone.
        if (kind == waudio::kCaptureProcessed)
            static_cast<LockProbe*>(user)->Check();
    }
    static void Play(void* user, waudio::CAudioManagerBase*, void* buffer, uint32_t bytes)
    {
        std::memset(buffer, 0, bytes);
        static_cast<LockProbe*>(user)->Check();
    }
};

TEST(AudioManagerCallOuts, ProcessedCaptureAndPlayFunctionsRunWithoutTheManagersLock)
{
    // Resampling devices, so that the converters' paths run too.
    for (const bool capture : {true, false})
    {
        // Each pass builds a new manager and a new probe and starts one direction, because a probe
        // can judge a single call-out.
        SCOPED_TRACE(capture ? "capture" : "play");
        ManagerOnFakes manager({DuplexDevice(48000, 2)}, true);
        ASSERT_TRUE(manager.Init(Pcm(16000, 1)));
        LockProbe probe;
        probe.manager = &manager;
        ASSERT_TRUE(capture ? manager.StartCapture(0, &probe, &LockProbe::Capture)
                            : manager.StartPlay(0, &probe, &LockProbe::Play));
        manager.AdvanceMs(30);
        // Joining a thread that was never started throws, so this stops the test first. It also
        // separates a function that was never called from one called under the lock.
        ASSERT_TRUE(probe.other.joinable()) << "the function was called";
        probe.other.join();
        EXPECT_TRUE(probe.otherThreadGotIn);
    }
}

TEST_F(ProbeFileTest, EndOfProbeIsReportedOutsideTheManagersLock)
{
    // 15 ms are 240 samples, a block and a half, so the end is met in the second of the three
    // blocks advanced.
    const std::string path = Sox("end.raw", "-r 16000 -c 1 -b 16 -e signed -t raw", "0.015 sine 300");
    ASSERT_TRUE(manager->StartPlay(0, &engine, &EngineSide::Play));
    LockProbe report;
    report.manager = manager.get();
    manager->StartDelayDetect(path.c_str(), static_cast<int>(path.size()), &report, &LockProbe::Delay);
    manager->AdvanceMs(30);
    EXPECT_TRUE(report.otherThreadGotIn);
    ASSERT_TRUE(report.other.joinable()) << "the end was reported";
    // Needed before the probe goes out of scope: destroying a thread that is still joinable
    // terminates the program.
    report.other.join();
}

// Both files cost one silent block, after which the play function is heard again. Unlike a file
// that ends in mid-block, they lead to no delay report.
TEST_F(ProbeFileTest, UnreadableOrHeaderShortFileEndsTheProbeSilently)
{
    const std::string tiny = dir.File("tiny.raw");
    std::ofstream(tiny, std::ios::binary) << "0123456789";
    for (const std::string& path : {dir.File("missing.wav"), tiny})
    {
        SCOPED_TRACE(path);
        ASSERT_TRUE(manager->StartPlay(0, &engine, &EngineSide::Play));
        Probe(path);
        manager->AdvanceMs(30);
        const std::vector<int16_t> played = manager->Played();
        ASSERT_EQ(played.size(), 480u);
        EXPECT_TRUE(std::all_of(played.begin(), played.begin() + 160, [](int16_t s) { return s == 0; }));
        EXPECT_TRUE(std::all_of(played.begin() + 160, played.end(), [](int16_t s) { return s == 1000; }));
        EXPECT_TRUE(engine.delayReports.empty());
        manager->StopPlay();
        manager->StopDelayDetect();
        // The second pass needs a new manager, since Played gathers samples from the manager's
        // start and the count of 480 would not hold otherwise.
        manager = std::make_unique<ManagerOnFakes>(std::vector<FakeSoundDevice>{DuplexDevice(16000, 1)});
        ASSERT_TRUE(manager->Init(Pcm(16000, 1)));
    }
}

// The two files are equally long but differ in pitch, so switching to the second or restarting the
// first would change the played samples. The single log line shows that the second call is turned
// away before that message.
TEST_F(ProbeFileTest, SecondStartWhileTheProbePlaysIsIgnored)
{
    const std::string first = Sox("first.raw", "-r 16000 -c 1 -b 16 -e signed -t raw", "0.05 sine 300");
    const std::string second = Sox("second.raw", "-r 16000 -c 1 -b 16 -e signed -t raw", "0.05 sine 900");
    ASSERT_TRUE(manager->StartPlay(0, &engine, &EngineSide::Play));
    Probe(first);
    Probe(second);
    manager->AdvanceMs(50);
    EXPECT_EQ(manager->Played(), Samples(first, 0));
    EXPECT_EQ(manager->canceller->delayStarts, 1);
    EXPECT_EQ(log.Count("StartDelayDetect pFileName"), 1);
}

// The arguments other than the handle are mostly valid, so the answers come from the null handle.
// Device lookups answer -1 because 0 is a real index, counts and energies answer 0, and the calls
// without a result just have to return.
TEST(WAudioInterfaceTest, NullManagerAnswersItsDefaults)
{
    int value = 0;
    WaveFormatEx format = Pcm(16000, 1);
    wchar_t name[8] = {};
    EXPECT_FALSE(WAudio_Init(nullptr, &format));
    EXPECT_FALSE(WAudio_StartCapture(nullptr, 0, nullptr, nullptr));
    EXPECT_FALSE(WAudio_StartPlay(nullptr, 0, nullptr, nullptr));
    EXPECT_FALSE(WAudio_SetParam(nullptr, waudio::AUDIO_PARAM_AEC, &value, 4));
    EXPECT_FALSE(WAudio_GetParam(nullptr, waudio::AUDIO_PARAM_AEC, &value, 4));
    EXPECT_EQ(WAudio_GetCapDevCount(nullptr), 0);
    EXPECT_EQ(WAudio_GetPlayDevCount(nullptr), 0);
    EXPECT_EQ(WAudio_GetDefaultCapDev(nullptr), -1);
    EXPECT_EQ(WAudio_GetDefaultPlayDev(nullptr), -1);
    EXPECT_EQ(WAudio_GetCapDevName(nullptr, 0, name, 8), -1);
    EXPECT_EQ(WAudio_GetPlayDevName(nullptr, 0, name, 8), -1);
    EXPECT_FALSE(WAudio_GetCapFormat(nullptr, &format));
    EXPECT_EQ(WAudio_GetCapEnergy(nullptr), 0);
    EXPECT_EQ(WAudio_GetPlayEnergy(nullptr), 0);
    WAudio_StopCapture(nullptr);
    WAudio_StopPlay(nullptr);
    WAudio_StartDelayDetect(nullptr, "x", 1, nullptr, nullptr);
    WAudio_StopDelayDetect(nullptr);
    WAudio_SetEchoDelayTime(nullptr, 10);
    WAudio_Destroy(nullptr);
}

// Allocated with new because the object is handed out through WAudio_Create and given up through
// WAudio_Destroy. It is a free function since the seam takes a function pointer.
waudio::CAudioManagerBase* MakeFakeManager()
{
    return new ManagerOnFakes({DuplexDevice(16000, 1)});
}

TEST(WAudioInterfaceTest, CreateSeamMakesTheFakeStreamLayerAndDestroyStopsBothStreams)
{
    waudiotest::LogCapture log;
    WAudioSetCreateForTesting(&MakeFakeManager);
    WAudioHandle handle = WAudio_Create();
    // Reset straight after the creation and ahead of the first ASSERT, so that a failure cannot
    // leave the fake in place for later tests in the same process.
    WAudioSetCreateForTesting(nullptr);
    // The cast proves that the seam was used and gives access to the test clock. Both pointers
    // name the same object, so fake is not used once the handle is destroyed.
    auto* fake = dynamic_cast<ManagerOnFakes*>(handle);
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(log.Count("WAudio_Create."), 1);
    WaveFormatEx format = Pcm(16000, 1);
    ASSERT_TRUE(WAudio_Init(handle, &format));
    EngineSide engine;
    ASSERT_TRUE(WAudio_StartCapture(handle, 0, &engine, &EngineSide::Capture));
    ASSERT_TRUE(WAudio_StartPlay(handle, 0, &engine, &EngineSide::Play));
    EXPECT_EQ(WAudio_GetCapDevCount(handle), 1);
    fake->AdvanceMs(20);
    EXPECT_EQ(engine.rawBlocks, 2);
    EXPECT_TRUE(fake->CaptureOpen());
    EXPECT_TRUE(fake->PlayOpen());
    WAudio_Destroy(handle);
}

} // namespace

namespace {

// The played audio comes back as echo after 40 ms through a decaying tail at -6 dB.
std::vector<int16_t> ManagerEcho(const std::vector<int16_t>& played)
{
    // 40 ms at 16 kHz. The response h is zero up to here and then has 1600 taps, a tail of 100 ms.
    const size_t delay = 640;
    std::vector<double> h(delay + 1600, 0.0);
    // A fixed seed gives the same echo path on each run, so the measured reduction can be compared
    // between runs.
    uint32_t seed = 12345;
    double energy = 0;
    for (size_t i = 0; i < 1600; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 lie in [0, 1), so the noise lies in [-1.7, 1.7). The
        // low bits are dropped because they repeat quickly in a generator of this kind. The factor
        // 3.4 cancels out in the scaling below.
        const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 3.4;
        // The amplitude falls by a factor of 1000, which is 60 dB, over the 1600 taps.
        h[delay + i] = noise * std::pow(10.0, -3.0 * static_cast<double>(i) / 1600.0);
        energy += h[delay + i] * h[delay + i];
    }
    // Brings the sum of the squared taps to 10^-0.6, about 0.25, whatever the noise came to. That
    // is the -6 dB.
    const double scale = std::sqrt(std::pow(10.0, -0.6) / energy);
    std::vector<int16_t> echo(played.size(), 0);
    for (size_t n = delay; n < played.size(); ++n)
    {
        double sum = 0;
        // Starts at the first tap that is not zero. The bound k <= n keeps the unsigned index n -
        // k from wrapping below zero.
        for (size_t k = delay; k < h.size() && k <= n; ++k)
            sum += h[k] * scale * played[n - k];
        // Clamped before the cast, since converting a double outside the range of int16_t is
        // undefined.
        echo[n] = static_cast<int16_t>(std::clamp(sum, -32768.0, 32767.0));
    }
    return echo;
}

// Hands out the speech in order and silence once it has run out. The samples are borrowed, so the
// vector must outlive the player.
struct SpeechPlayer
{
    const std::vector<int16_t>* speech = nullptr;
    size_t at = 0;
    static void Play(void* user, waudio::CAudioManagerBase*, void* buffer, uint32_t bytes)
    {
        auto* self = static_cast<SpeechPlayer*>(user);
        auto* out = static_cast<int16_t*>(buffer);
        for (uint32_t i = 0; i < bytes / 2; ++i, ++self->at)
            out[i] = self->at < self->speech->size() ? (*self->speech)[self->at] : 0;
    }
};

} // namespace

TEST(AudioManagerEcho, SpeechPlayedAndItsEchoCapturedLeaveAtLeastFifteenDecibelsLess)
{
    const std::vector<int16_t> far = waudiotest::Speech(
        "The quick brown fox jumps over the lazy dog. Seven slow ships sailed south past the harbour wall.", "en",
        16000);
    ASSERT_FALSE(far.empty()) << "espeak-ng or sox failed to make the speech";
    // Worked out beforehand from the speech instead of from what the device plays. The two line up
    // because both streams start before the clock is first advanced, so captured frame n belongs
    // to played frame n.
    const std::vector<int16_t> echo = ManagerEcho(far);
    ManagerOnFakes manager({DuplexDevice(16000, 1)}, true);
    ASSERT_TRUE(manager.Init(Pcm(16000, 1)));
    int on = 1;
    ASSERT_TRUE(manager.SetParam(waudio::AUDIO_PARAM_AEC, &on, 4));
    // Told 10 ms of the 40: the reference frames queued in the canceller make up most of the rest.
    manager.SetEchoDelayTime(10);
    manager.SetCaptureSource([&echo](uint64_t first, int16_t* samples, uint32_t frames, int) {
        for (uint32_t i = 0; i < frames; ++i)
            samples[i] = first + i < echo.size() ? echo[first + i] : 0;
    });
    SpeechPlayer player{&far};
    EngineSide engine;
    ASSERT_TRUE(manager.StartPlay(0, &player, &SpeechPlayer::Play));
    ASSERT_TRUE(manager.StartCapture(0, &engine, &EngineSide::Capture));
    // 16 samples make a millisecond, so this plays the speech to its end, less a remainder of
    // under 1 ms.
    manager.AdvanceMs(static_cast<uint32_t>(far.size() / 16));
    const std::vector<int16_t>& out = engine.processed;
    // Allows up to 100 ms of audio to be still held back in processing.
    ASSERT_GE(out.size(), far.size() - 1600);
    // After two seconds of adaptation, to the end of what came out.
    const size_t from = 32000;
    // The output and the echo can differ in length, so the comparison stops at the shorter. The
    // next check asks for more than a second of it.
    const size_t to = std::min(out.size(), echo.size());
    ASSERT_GT(to, from + 16000);
    // The captured signal holds nothing but echo, so whatever power is left in the output is echo
    // that was not cancelled. 15 dB means that less than about a thirtieth remains.
    const double erle = waudiotest::Db(waudiotest::Power(echo.data() + from, to - from),
                                       waudiotest::Power(out.data() + from, to - from));
    // Puts the measured figure into the test report even when the test passes, so a slow decline
    // towards the limit can be seen.
    RecordProperty("erle_db", std::to_string(erle));
    EXPECT_GE(erle, 15.0);
}
