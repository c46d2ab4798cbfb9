// The echo-cancellation processor without a device: framing, the reference queue, the delay
// the canceller is told, delay detection, the voice detector's silence count, and what a
// failing library call does to a frame.
#include "AudioTestSupport.h"
#include "Command.h"

#include "framework/ConfigCenter.h"
#include "waudio/AECProcessor.h"
#include "waudio/WAudioModule.h"
#include "waudio/WebRTCAECProcessor.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numeric>
#include <random>
#include <vector>

using waudio::CAECProcessor;
using waudio::CWebRTCAECProcessor;

namespace {

// The framing half alone: each frame's reference and delay are recorded and the near end is
// passed through.
class RecordingProcessor : public CAECProcessor
{
public:
    // Uninit runs here, while the overrides and recording members of this class still exist; in
    // the base destructor they would be gone.
    ~RecordingProcessor() override { Uninit(); }
    void SetAEC(uint32_t value) override { m_aec = value; }
    void SetAGC(uint32_t value) override { m_agc = value; }
    void SetANS(uint32_t value) override { m_ans = value; }
    void SetVAD(uint32_t value) override { m_vad = value; }
    // Only the first far sample is kept. The reference tests feed frames with a known first value,
    // so that one sample tells which frame arrived, and 0 means silence.
    bool DoProcessFrame(const int16_t* nearSamples, const int16_t* farSamples, int16_t* output, int count, bool*,
                        int delayMs) override
    {
        std::lock_guard lock(m_mutex);
        m_references.push_back(farSamples[0]);
        m_delays.push_back(delayMs);
        std::memcpy(output, nearSamples, static_cast<size_t>(count) * sizeof(int16_t));
        return true;
    }
    // Returns a copy made under the lock, so the caller can read it while frames are still being
    // recorded.
    std::vector<int16_t> References()
    {
        std::lock_guard lock(m_mutex);
        return m_references;
    }
    std::vector<int> Delays()
    {
        std::lock_guard lock(m_mutex);
        return m_delays;
    }

protected:
    void SwitchModulesOff() override { m_aec = m_agc = m_ans = m_vad = 0; }

private:
    std::mutex m_mutex;
    std::vector<int16_t> m_references;
    std::vector<int> m_delays;
};

WaveFormatEx Format(uint32_t rate, uint16_t channels = 1)
{
    WaveFormatEx f{};
    InitPcmWaveFormat(&f, rate, channels);
    return f;
}

// Counts up and starts again after 20000 samples, so neighbouring samples differ and a lost or
// repeated one shows. A start above 12768 would overflow int16_t in a long ramp.
std::vector<int16_t> Ramp(size_t n, int16_t start = 1)
{
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>(start + static_cast<int>(i % 20000));
    return out;
}

std::vector<int16_t> Constant(size_t n, int16_t value)
{
    return std::vector<int16_t>(n, value);
}

// A configuration centre holding the echo time key while it lives.
class EchoTimeKey
{
public:
    explicit EchoTimeKey(const char* value) : m_centre(new CConfigCenter(nullptr))
    {
        // Paired with the Release in the destructor, so the centre lives as long as this object.
        m_centre->AddRef();
        m_centre->Set(CAECProcessor::kEchoTimeKey, value);
        WAudioSetConfigCenter(m_centre);
    }
    ~EchoTimeKey()
    {
        // The module is detached before the reference is given up, so it is not left pointing at a
        // centre that may be gone.
        WAudioSetConfigCenter(nullptr);
        m_centre->Release();
    }

private:
    CConfigCenter* m_centre;
};

// Records what reaches the library on each frame: the delay it was told (its own view, read
// just before the frame) and the frame's length.
class Probe : public CWebRTCAECProcessor
{
public:
    // One entry per frame in each vector, so their lengths also count the calls that reached the
    // library.
    std::vector<int> told;
    std::vector<size_t> frameSamples;

protected:
    int ProcessStream(webrtc::AudioFrame* frame) override
    {
        // Read before the base call because the delay for this frame has already been set by now.
        // Reading it afterwards would not prove what the library worked with.
        told.push_back(Apm()->stream_delay_ms());
        frameSamples.push_back(frame->samples_per_channel_);
        return CWebRTCAECProcessor::ProcessStream(frame);
    }
};

} // namespace

// Init writes the format it settled on back to the caller. The rates 8000, 32000 and 48000 are
// kept, while 44100 and 22050 become 16000, and stereo becomes mono. The derived fields must
// follow: 44100 Hz stereo ends as 2 bytes per block, 32000 bytes per second and frames of 160
// samples.
TEST(AECProcessorInit, TakesOnlyMonoAtTheLibraryRates)
{
    struct Case
    {
        uint32_t rate;
        uint16_t channels;
        uint32_t expectRate;
    };
    for (const Case& c : {Case{48000, 2, 48000}, Case{44100, 2, 16000}, Case{8000, 1, 8000}, Case{32000, 1, 32000},
                          Case{22050, 1, 16000}})
    {
        CWebRTCAECProcessor processor;
        WaveFormatEx format = Format(c.rate, c.channels);
        ASSERT_TRUE(processor.Init(&format));
        EXPECT_EQ(format.nSamplesPerSec, c.expectRate) << c.rate;
        EXPECT_EQ(format.nChannels, 1);
        EXPECT_EQ(format.nBlockAlign, 2);
        EXPECT_EQ(format.nAvgBytesPerSec, c.expectRate * 2);
        EXPECT_EQ(processor.FrameSize(), static_cast<int>(c.expectRate / 100));
    }
}

// The two vectors run in parallel and need the same length. Each entry of produced is the carried
// remainder plus the block, rounded down to whole 10 ms frames.
struct FramingCase
{
    const char* name;
    uint32_t rate;
    std::vector<int> blocks;   // samples per ProcessCapture call
    std::vector<int> produced; // samples produced by each call
};

class AECProcessorFraming : public ::testing::TestWithParam<FramingCase>
{
};

TEST_P(AECProcessorFraming, AllModulesOffPassesWholeFramesThroughUnchanged)
{
    const FramingCase& c = GetParam();
    CWebRTCAECProcessor processor;
    WaveFormatEx format = Format(c.rate);
    ASSERT_TRUE(processor.Init(&format));
    const size_t total = static_cast<size_t>(std::accumulate(c.blocks.begin(), c.blocks.end(), 0));
    const std::vector<int16_t> input = Ramp(total);

    std::vector<int16_t> output;
    size_t at = 0;
    for (size_t i = 0; i < c.blocks.size(); ++i)
    {
        // A call can return more than it was given, because samples held back earlier come out
        // with it: a block of 10 can yield 160. Hence the extra room. The filler -7 does not occur
        // in the ramp, so unwritten output would show.
        std::vector<int16_t> out(static_cast<size_t>(c.blocks[i]) + 960, -7);
        // Starts at an impossible count, so a call that never sets it fails the comparison. The
        // max below then keeps the copied range from running backwards.
        int produced = -1;
        bool silent = false;
        processor.ProcessCapture(input.data() + at, c.blocks[i], out.data(), &produced, &silent);
        at += static_cast<size_t>(c.blocks[i]);
        EXPECT_EQ(produced, c.produced[i]) << "call " << i;
        EXPECT_FALSE(silent);
        output.insert(output.end(), out.begin(), out.begin() + std::max(produced, 0));
    }
    // Fatal, because the three-iterator std::equal reads as many input samples as there are output
    // samples.
    ASSERT_LE(output.size(), input.size());
    EXPECT_TRUE(std::equal(output.begin(), output.end(), input.begin()));
}

// In the first case 560 samples make three frames of 160 and leave 80, which the next 80 complete.
// In the second, 100 and 50 wait until 10 more fill a frame. At 48 kHz, 1000 leaves 40 after two
// frames of 480; at 8 kHz, 200 leaves 40 after two of 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, AECProcessorFraming,
    ::testing::Values(FramingCase{"three_and_a_half_then_half", 16000, {560, 80}, {480, 160}},
                      FramingCase{"part_frames_wait", 16000, {100, 50, 10, 160}, {0, 0, 160, 160}},
                      FramingCase{"at_48k", 48000, {1000, 440}, {960, 480}},
                      FramingCase{"at_8k", 8000, {200, 40}, {160, 80}}),
    [](const auto& info) { return std::string(info.param.name); });

// A 16 kHz framing processor and one near-end frame to process at a time.
class AECProcessorReference : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WaveFormatEx format = Format(16000);
        ASSERT_TRUE(processor.Init(&format));
    }
    // Takes exactly one step: one whole near frame goes in, so one reference is recorded and the
    // queue is examined once. The silence flag is optional and passed as null.
    void CaptureOneFrame()
    {
        const std::vector<int16_t> nearFrame = Constant(160, 1);
        std::vector<int16_t> out(160);
        int produced = 0;
        processor.ProcessCapture(nearFrame.data(), 160, out.data(), &produced, nullptr);
    }

    RecordingProcessor processor;
};

TEST_F(AECProcessorReference, TheFirstFourFramesWaitAndTheOldestIsUsedFromTheFifth)
{
    for (int16_t frame = 1; frame <= 6; ++frame)
    {
        // Each frame carries its own value, 101 to 106. After the fifth put five frames wait,
        // which is more than four, so 101 is taken and four remain. The sixth put makes it five
        // again and 102 follows. The reference thus stays four frames, or 40 ms, behind.
        processor.PutFarEnd(Constant(160, static_cast<int16_t>(100 + frame)).data(), 160);
        CaptureOneFrame();
    }
    // Frames 1 to 4 are processed against silence; then frame 1, the oldest, then frame 2.
    EXPECT_EQ(processor.References(), (std::vector<int16_t>{0, 0, 0, 0, 101, 102}));
}

TEST_F(AECProcessorReference, AQueueOfMoreThanTenFramesIsDroppedWholeAndRefills)
{
    // Play delivers eleven frames in one go (a partial frame waits in the far-end frame).
    std::vector<int16_t> played;
    for (int16_t frame = 1; frame <= 11; ++frame)
        played.insert(played.end(), 160, static_cast<int16_t>(100 + frame));
    // Half a frame more, which is not counted in the queue: the size below is 11, just over the
    // limit of ten.
    played.insert(played.end(), 80, 999);
    processor.PutFarEnd(played.data(), static_cast<int>(played.size()));
    EXPECT_EQ(processor.QueuedFarFrames(), 11u);

    // The queue is emptied by the capture side, not when the far end is put in, which is why all
    // eleven frames were still there a moment ago.
    CaptureOneFrame();
    EXPECT_EQ(processor.QueuedFarFrames(), 0u);
    EXPECT_EQ(processor.References().back(), 0) << "the dropped queue leaves silence";

    // It refills and is used again once more than four frames wait.
    for (int16_t frame = 1; frame <= 5; ++frame)
        processor.PutFarEnd(Constant(160, static_cast<int16_t>(200 + frame)).data(), 160);
    // The 80 samples left over plus five puts of 160 make 880, so five whole frames are queued and
    // 80 samples wait again. Five is enough for the oldest to be used.
    CaptureOneFrame();
    // The half frame of 999s completed the first refilled frame.
    EXPECT_EQ(processor.References().back(), 999);
}

TEST_F(AECProcessorReference, AFullQueueDropsReferenceRatherThanWait)
{
    // Fifty frames with no capture in between. Nothing takes frames out on this thread, so a put
    // that waited for room would never return; the surplus has to be dropped.
    const std::vector<int16_t> played = Ramp(160 * 50);
    processor.PutFarEnd(played.data(), static_cast<int>(played.size()));
    EXPECT_EQ(processor.QueuedFarFrames(), CAECProcessor::kQueueBuffers);
    processor.Reset();
    EXPECT_EQ(processor.QueuedFarFrames(), 0u);
}

// Each row sets up some of the three sources of the delay and names the winner. A usable key
// counts as its value less 50 and not below 0, so "120" gives 70 and "20" gives 0. With nothing
// known the result is 10.
struct DelayCase
{
    const char* name;
    const char* echoTimeKey; // null: no key
    int setDelay;            // -1: none
    bool detect;             // run a detection, which finds 31 ms on a silent reference
    int expectEffective;
};

class AECProcessorDelay : public ::testing::TestWithParam<DelayCase>
{
};

TEST_P(AECProcessorDelay, TheEffectiveDelayFollowsKeyThenDetectionThenSetting)
{
    const DelayCase& c = GetParam();
    // Where the detection reports; declared before the processor, whose detector thread may
    // still be notifying when the test ends.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<int, int>> reports;
    struct Sink
    {
        std::mutex* mutex;
        std::condition_variable* cv;
        std::vector<std::pair<int, int>>* reports;
    } sink{&mutex, &cv, &reports};
    // Declared before the processor and so destroyed after it: the configuration centre stays in
    // place for the processor's whole life.
    std::unique_ptr<EchoTimeKey> key;
    if (c.echoTimeKey)
        key = std::make_unique<EchoTimeKey>(c.echoTimeKey);
    RecordingProcessor processor;
    WaveFormatEx format = Format(16000);
    ASSERT_TRUE(processor.Init(&format));
    if (c.setDelay >= 0)
        processor.SetEchoDelayTime(c.setDelay);
    if (c.detect)
    {
        // The callback is a plain function with a user pointer, so the lambda captures nothing and
        // reaches the test's locals through Sink. It runs on the detector's thread, which is why
        // the list is locked.
        processor.StartDelayDetect(&sink, [](void* user, int state, int delay) {
            auto* s = static_cast<Sink*>(user);
            {
                std::lock_guard lock(*s->mutex);
                s->reports->emplace_back(state, delay);
            }
            s->cv->notify_all();
            return 0;
        });
        EXPECT_TRUE(processor.IsDetecting());
        std::vector<int16_t> out(160);
        const std::vector<int16_t> nearFrame = Ramp(160);
        int produced = 0;
        // 640 ms of near end, with no far end ever put in, gives the detector what it needs to
        // finish collecting and report.
        for (int i = 0; i < 64; ++i)
            processor.ProcessCapture(nearFrame.data(), 160, out.data(), &produced, nullptr);
        std::unique_lock lock(mutex);
        // The predicate also covers a report that arrived before the wait began. The long limit
        // only bounds a detector that never reports.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::minutes(2), [&] { return !reports.empty(); }));
        // 500 samples at 16 kHz are 31.25 ms, and the integer division makes that 31.
        EXPECT_EQ(reports[0], std::make_pair(1, 500 * 1000 / 16000));
        // Read straight after the report was seen, so detection has to be marked as ended, and the
        // found delay stored, before the callback is called.
        EXPECT_FALSE(processor.IsDetecting());
    }
    EXPECT_EQ(processor.EffectiveDelay(), c.expectEffective);
}

// The value "12x" is refused as a whole and not read as 12, so the delay that was set, 80,
// applies.
INSTANTIATE_TEST_SUITE_P(Cases, AECProcessorDelay,
                         ::testing::Values(DelayCase{"nothing_known", nullptr, -1, false, 10},
                                           DelayCase{"set", nullptr, 80, false, 80},
                                           DelayCase{"detected_beats_set", nullptr, 80, true, 31},
                                           DelayCase{"key_beats_all", "120", 80, true, 70},
                                           DelayCase{"key_below_50", "20", -1, false, 0},
                                           DelayCase{"key_not_an_integer", "12x", 80, false, 80}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two steps in a row: the key 120 less 50 is the effective delay of 70, and the canceller hears 10
// less than that, 60.
TEST(AECProcessorDelay, TheKeyTellsTheCancellerTenMillisecondsLessThanTheEffectiveDelay)
{
    EchoTimeKey key("120");
    Probe processor;
    WaveFormatEx format = Format(16000);
    ASSERT_TRUE(processor.Init(&format));
    processor.SetAEC(1);
    processor.SetEchoDelayTime(300); // the key wins whatever else is known
    EXPECT_EQ(processor.EffectiveDelay(), 70);
    const std::vector<int16_t> input = Ramp(160 * 3);
    std::vector<int16_t> out(input.size());
    int produced = 0;
    processor.ProcessCapture(input.data(), static_cast<int>(input.size()), out.data(), &produced, nullptr);
    // Three frames went in with one call, and the delay is told afresh for each of them, the first
    // included.
    EXPECT_EQ(processor.told, (std::vector<int>{60, 60, 60}));
}

TEST(AECProcessorDetection, StopWhileCollectingReportsNothingAndForgetsTheFunction)
{
    RecordingProcessor processor;
    WaveFormatEx format = Format(16000);
    ASSERT_TRUE(processor.Init(&format));
    int calls = 0;
    processor.StartDelayDetect(&calls, [](void* user, int, int) {
        ++*static_cast<int*>(user);
        return 0;
    });
    std::vector<int16_t> out(160);
    const std::vector<int16_t> nearFrame = Ramp(160);
    int produced = 0;
    // Only 10 frames, far fewer than the 64 the delay test feeds, so the detector is still
    // collecting when it is stopped.
    for (int i = 0; i < 10; ++i)
        processor.ProcessCapture(nearFrame.data(), 160, out.data(), &produced, nullptr);
    processor.StopDelayDetect();
    EXPECT_FALSE(processor.IsDetecting());
    EXPECT_EQ(calls, 0);
    // -1 stands for no detected delay; an abandoned detection must not leave a partial result
    // behind.
    EXPECT_EQ(processor.DetectedDelay(), -1);
}

// A library that fails the chosen call on every frame.
class FailingLibrary : public CWebRTCAECProcessor
{
public:
    // The two failures are switched separately, so each test can break one call and see that the
    // other still does its work.
    bool failReverse = false;
    bool failProcess = false;

protected:
    int AnalyzeReverseStream(webrtc::AudioFrame* frame) override
    {
        // The error is returned without calling the library, so the real canceller never sees this
        // frame.
        return failReverse ? webrtc::AudioProcessing::kBadDataLengthError
                           : CWebRTCAECProcessor::AnalyzeReverseStream(frame);
    }
    int ProcessStream(webrtc::AudioFrame* frame) override
    {
        return failProcess ? webrtc::AudioProcessing::kUnspecifiedError : CWebRTCAECProcessor::ProcessStream(frame);
    }
};

TEST(AECProcessorErrors, AFailedProcessingCallIsLoggedAndTheFrameStillGoesOutAsItCameIn)
{
    waudiotest::LogCapture log;
    FailingLibrary processor;
    processor.failProcess = true;
    WaveFormatEx format = Format(16000);
    ASSERT_TRUE(processor.Init(&format));
    // Modules are switched on after Init, which would clear them, so that the frames really take
    // the path through the library.
    processor.SetAEC(1);
    processor.SetANS(1);
    const std::vector<int16_t> input = Ramp(320, 300);
    // Filled with -1, which the input ramp from 300 to 619 does not contain, so the output can
    // match only if the frames were copied through.
    std::vector<int16_t> out(320, -1);
    int produced = 0;
    processor.ProcessCapture(input.data(), 320, out.data(), &produced, nullptr);
    EXPECT_EQ(produced, 320);
    EXPECT_EQ(out, input);
    // One line per failed frame: 320 samples are two frames of 160. The logged -1 is the value of
    // kUnspecifiedError.
    EXPECT_EQ(log.Count("ERR::CWebRTCAECProcessor::DoProcess, Invoke WebRtcAec_Process failed, nSamples = 160, err = -1."),
              2);
}

TEST(AECProcessorErrors, AFailedReferenceCallIsLoggedAndTheNearEndIsStillProcessed)
{
    waudiotest::LogCapture log;
    FailingLibrary processor;
    processor.failReverse = true;
    WaveFormatEx format = Format(16000);
    ASSERT_TRUE(processor.Init(&format));
    // Only noise suppression is on and no far end is put in, yet 50 failures are expected below:
    // the reference, here silence, is handed over on every frame whether or not cancellation is
    // wanted.
    processor.SetANS(1);
    std::mt19937 gen(1);
    // With a deviation of 2000 the int16_t limit is more than sixteen deviations away, so the cast
    // needs no clamp in practice.
    std::normal_distribution<double> noise(0, 2000);
    std::vector<int16_t> input(160 * 50);
    for (int16_t& s : input)
        s = static_cast<int16_t>(noise(gen));
    std::vector<int16_t> out(input.size());
    int produced = 0;
    processor.ProcessCapture(input.data(), static_cast<int>(input.size()), out.data(), &produced, nullptr);
    EXPECT_EQ(produced, static_cast<int>(input.size()));
    EXPECT_EQ(log.Count("ERR::CWebRTCAECProcessor::DoProcess, Invoke WebRtcAec_BufferFarend failed, nSamples = 160, "
                        "err = -8."),
              50);
    // Noise suppression still ran: the last frames carry far less of the noise.
    const size_t tail = 160 * 10;
    // Compares the last 100 ms only, after the suppressor has had 400 ms to learn the noise. Less
    // than -6 dB means under about a quarter of the input's power is left.
    EXPECT_LT(waudiotest::Db(waudiotest::Power(out.data() + out.size() - tail, tail),
                             waudiotest::Power(input.data() + input.size() - tail, tail)),
              -6);
}

// All four modules are on, so the check covers the full path. Each library call must get one 10 ms
// frame, from 80 samples at 8 kHz to 480 at 48 kHz, with no joining into larger chunks.
TEST(AECProcessorModules, EveryRateIsProcessedAFrameAtATimeEvenBelowOneChunk)
{
    for (uint32_t rate : {8000u, 16000u, 32000u, 48000u})
    {
        Probe processor;
        WaveFormatEx format = Format(rate);
        ASSERT_TRUE(processor.Init(&format));
        processor.SetAEC(1);
        processor.SetAGC(1);
        processor.SetANS(1);
        processor.SetVAD(1);
        const size_t frame = rate / 100;
        const std::vector<int16_t> input = Ramp(frame * 4);
        std::vector<int16_t> out(input.size());
        int produced = 0;
        processor.ProcessCapture(input.data(), static_cast<int>(input.size()), out.data(), &produced, nullptr);
        EXPECT_EQ(produced, static_cast<int>(input.size())) << rate;
        // Compares the whole list: exactly four calls, each of one frame. A frame that was split,
        // merged or skipped would change the length or an entry.
        EXPECT_EQ(processor.frameSamples, std::vector<size_t>(4, frame)) << rate;
    }
}

TEST(AECProcessorModules, SettingsAreKeptAndInitSwitchesEveryModuleOff)
{
    CWebRTCAECProcessor processor;
    WaveFormatEx format = Format(16000);
    ASSERT_TRUE(processor.Init(&format));
    // Different values above 1, to show that each setting is stored as given, in its own place,
    // and not reduced to on or off.
    processor.SetAEC(2);
    processor.SetAGC(3);
    processor.SetANS(4);
    processor.SetVAD(5);
    processor.SetReserved(6);
    EXPECT_EQ(processor.GetAEC(), 2u);
    EXPECT_EQ(processor.GetAGC(), 3u);
    EXPECT_EQ(processor.GetANS(), 4u);
    EXPECT_EQ(processor.GetVAD(), 5u);
    // The reserved setting is the exception: the 6 is not kept.
    EXPECT_EQ(processor.GetReserved(), 0u);
    ASSERT_TRUE(processor.Init(&format));
    // The four values are unsigned and small, so a sum of zero means each one is zero; had they
    // been kept, it would be 14.
    EXPECT_EQ(processor.GetAEC() + processor.GetAGC() + processor.GetANS() + processor.GetVAD(), 0u);
}

// Speech, three and a half seconds of nothing, speech again.
class AECProcessorVoice : public ::testing::TestWithParam<uint32_t>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kes_test::HaveProgram("espeak-ng"));
        ASSERT_TRUE(kes_test::HaveProgram("sox"));
        speech = waudiotest::Speech("Seven slow ships sailed south.", "en", static_cast<int>(GetParam()));
        ASSERT_FALSE(speech.empty()) << "espeak-ng or sox failed to make the speech";
    }
    std::vector<int16_t> speech;
};

// Builds speech, pause, speech and feeds it frame by frame with only the voice detector on. Three
// things are checked: the flag agrees with the silence count on each frame, it first rises inside
// the pause, and it is down again once the voice is back.
TEST_P(AECProcessorVoice, ThreeHundredSilentChunksInARowMakeTheInputSilentUntilVoiceReturns)
{
    const uint32_t rate = GetParam();
    const size_t frame = rate / 100;
    std::vector<int16_t> input = speech;
    const size_t pauseStart = input.size();
    // Three and a half seconds are 350 frames of 10 ms, which leaves room for the count to reach
    // its limit before the voice returns.
    input.insert(input.end(), rate * 7 / 2, 0);
    const size_t pauseEnd = input.size();
    input.insert(input.end(), speech.begin(), speech.end());
    // Trimmed to whole frames, so the loop can step by a frame without reading past the end.
    input.resize(input.size() / frame * frame);

    CWebRTCAECProcessor processor;
    WaveFormatEx format = Format(rate);
    ASSERT_TRUE(processor.Init(&format));
    processor.SetVAD(1);
    std::vector<int16_t> out(frame);
    size_t firstSilent = 0;
    bool silentAfterPause = false;
    for (size_t at = 0; at < input.size(); at += frame)
    {
        bool silent = false;
        int produced = 0;
        processor.ProcessCapture(input.data() + at, static_cast<int>(frame), out.data(), &produced, &silent);
        ASSERT_EQ(silent, processor.SilentChunks() >= CWebRTCAECProcessor::kSilentChunks) << at;
        // Stores the end of the frame, not its start, so that 0 can mean "not silent yet" even if
        // the very first frame were silent.
        if (silent && firstSilent == 0)
            firstSilent = at + frame;
        // The first half second after the pause is not judged, as the detector needs some voice
        // before the count is cleared.
        if (at >= pauseEnd + rate / 2)
            silentAfterPause = silentAfterPause || silent;
    }
    // Silent only inside the pause (the verdict follows the count on every frame, above).
    ASSERT_GT(firstSilent, pauseStart);
    EXPECT_LT(firstSilent, pauseEnd);
    EXPECT_FALSE(silentAfterPause) << "the returning voice clears the verdict";
}

INSTANTIATE_TEST_SUITE_P(Rates, AECProcessorVoice, ::testing::Values(16000u, 48000u));
