// Echo cancellation on speech: an espeak-ng far end comes back as echo through a room response
// (a decaying noise tail after the delay, -6 dB), the canceller is told the delay, and the
// echo left over, a near talker alone and a near talker over the echo are measured.
#include "AudioTestSupport.h"
#include "Command.h"

#include "waudio/WebRTCAECProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

using waudio::CWebRTCAECProcessor;

namespace {

// h: zero up to the delay, then noise decaying by 60 dB over the tail, scaled to -6 dB power.
std::vector<double> RoomResponse(int rate, int delayMs, int tailMs, unsigned seed)
{
    // At 16 kHz a delay of 60 ms gives 960 leading zeros, and a tail of 100 ms gives 1600 samples
    // of noise after them.
    const size_t delay = static_cast<size_t>(rate) * static_cast<size_t>(delayMs) / 1000;
    const size_t tail = static_cast<size_t>(rate) * static_cast<size_t>(tailMs) / 1000;
    std::vector<double> h(delay + tail, 0.0);
    // The fixed seed makes the room the same on each run, so the measured decibels can be compared
    // between runs.
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0, 1);
    double energy = 0;
    for (size_t i = 0; i < tail; ++i)
    {
        // The amplitude factor goes from 1 towards 10^-3, which is 60 dB; halfway through the tail
        // it is 10^-1.5, or 30 dB down.
        h[delay + i] = noise(gen) * std::pow(10.0, -3.0 * static_cast<double>(i) / static_cast<double>(tail));
        energy += h[delay + i] * h[delay + i];
    }
    // After scaling, the squares of h add up to 10^-0.6, about 0.25. The tail must hold at least
    // one sample, or the energy would be zero here.
    const double scale = std::sqrt(std::pow(10.0, -6.0 / 10.0) / energy);
    for (double& v : h)
        v *= scale;
    return h;
}

// Direct convolution cut to the length of x, so echo that would ring on after the last input
// sample is dropped and the result stays aligned with x by index.
std::vector<int16_t> Convolve(const std::vector<int16_t>& x, const std::vector<double>& h)
{
    std::vector<int16_t> y(x.size());
    // The leading zeros add nothing to a sum, so the inner loop starts past them: at 60 ms and 16
    // kHz that saves 960 products per sample.
    size_t first = 0;
    while (first < h.size() && h[first] == 0.0)
        ++first;
    for (size_t n = 0; n < x.size(); ++n)
    {
        double sum = 0;
        // The bound k <= n treats everything before the first sample of x as silence and keeps the
        // index n - k from wrapping below zero.
        for (size_t k = first; k < h.size() && k <= n; ++k)
            sum += h[k] * x[n - k];
        // Clamped before the cast, because converting an out-of-range double to int16_t is
        // undefined.
        y[n] = static_cast<int16_t>(std::clamp(sum, -32768.0, 32767.0));
    }
    return y;
}

// The result is as long as the longer input; the shorter one counts as silence past its end.
std::vector<int16_t> Mix(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    std::vector<int16_t> out(std::max(a.size(), b.size()), 0);
    for (size_t i = 0; i < out.size(); ++i)
    {
        // Added as int, so 30000 + 10000 gives 40000 and is then limited to 32767 instead of
        // wrapping.
        const int sum = (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
        out[i] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
    }
    return out;
}

// Runs the processor frame by frame over near and far, aligned as the canceller sees them.
std::vector<int16_t> Cancel(uint32_t rate, bool aecOn, int delayMs, const std::vector<int16_t>& nearSig,
                            const std::vector<int16_t>& farSig)
{
    // A new processor per call, so nothing learned in one run carries over to the next.
    CWebRTCAECProcessor processor;
    WaveFormatEx format{};
    InitPcmWaveFormat(&format, rate, 1);
    // EXPECT and not ASSERT, since the fatal form cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(processor.Init(&format));
    // Must follow Init, which switches the modules off.
    processor.SetAEC(aecOn ? 1 : 0);
    // The canceller is told the effective delay less 10 ms.
    processor.SetEchoDelayTime(delayMs + 10);
    const size_t frame = rate / 100;
    // Only whole 10 ms frames are processed and the rest of the output stays zero. Calling
    // DoProcessFrame directly bypasses the far-end queue, so near and far are paired purely by
    // index.
    std::vector<int16_t> out(nearSig.size(), 0);
    for (size_t at = 0; at + frame <= nearSig.size() && at + frame <= farSig.size(); at += frame)
        processor.DoProcessFrame(nearSig.data() + at, farSig.data() + at, out.data() + at, static_cast<int>(frame),
                                 nullptr, processor.EffectiveDelay());
    return out;
}

double Level(const std::vector<int16_t>& x, size_t from, size_t to)
{
    return waudiotest::Power(x.data() + from, to - from);
}

std::vector<int16_t> SpeechOrEmpty(const std::string& text, const std::string& voice, int rate)
{
    // Lives as long as the process, so cases with the same rate share one synthesis. An empty
    // result is cached too and is not tried again.
    static std::map<std::tuple<std::string, std::string, int>, std::vector<int16_t>> cache;
    auto key = std::make_tuple(text, voice, rate);
    auto found = cache.find(key);
    if (found == cache.end())
        found = cache.emplace(key, waudiotest::Speech(text, voice, rate)).first;
    return found->second;
}

// Has to last more than four seconds when spoken: the double-talk test lets the near talker in
// after three and asks for at least one more second of echo.
const char* kFarText =
    "The quick brown fox jumps over the lazy dog. Seven slow ships sailed south past the harbour wall, "
    "and every sailor sang a song about the sea.";
const char* kNearText = "Could you repeat the last number please, I did not hear it.";

} // namespace

// The delay serves twice: it shapes the room response and is what the canceller is told. The name
// becomes part of the test name, so it may hold only letters, digits and underscores.
struct EchoCase
{
    const char* name;
    uint32_t rate;
    int delayMs;
};

class AECEcho : public ::testing::TestWithParam<EchoCase>
{
protected:
    void SetUp() override
    {
        // A missing program fails the test and does not skip it.
        ASSERT_TRUE(kes_test::HaveProgram("espeak-ng"));
        ASSERT_TRUE(kes_test::HaveProgram("sox"));
        const int rate = static_cast<int>(GetParam().rate);
        farSpeech = SpeechOrEmpty(kFarText, "en", rate);
        nearSpeech = SpeechOrEmpty(kNearText, "en+f3", rate);
        ASSERT_FALSE(farSpeech.empty()) << "espeak-ng or sox failed to make the speech";
        ASSERT_FALSE(nearSpeech.empty()) << "espeak-ng or sox failed to make the speech";
        // The echo is made from the same samples that are later given as the far end, so the room
        // response is all that separates the two.
        echo = Convolve(farSpeech, RoomResponse(rate, GetParam().delayMs, 100, 42));
    }

    std::vector<int16_t> farSpeech;
    std::vector<int16_t> nearSpeech;
    std::vector<int16_t> echo;
};

TEST_P(AECEcho, RemovesAtLeastFifteenDecibelsOfEchoAfterTwoSeconds)
{
    const EchoCase& c = GetParam();
    // The first two seconds are left out of the measurement, as the canceller needs time to adapt.
    const size_t from = c.rate * 2;
    // Rounded down to whole frames: Cancel leaves a last partial frame at zero, and counting it
    // would make the cancellation look better than it is.
    const size_t to = echo.size() / (c.rate / 100) * (c.rate / 100);
    ASSERT_GT(to, from + c.rate) << "the far end speaks for more than three seconds";

    const std::vector<int16_t> cancelled = Cancel(c.rate, true, c.delayMs, echo, farSpeech);
    // The control run: the same path with the canceller off has to keep the level within 0.5 dB,
    // so the loss measured above comes from cancellation and not from the framing. The 15 dB asked
    // for means about a thirtieth of the echo's power.
    const std::vector<int16_t> passed = Cancel(c.rate, false, c.delayMs, echo, farSpeech);
    const double erle = waudiotest::Db(Level(echo, from, to), Level(cancelled, from, to));
    const double erleOff = waudiotest::Db(Level(echo, from, to), Level(passed, from, to));
    RecordProperty("erle_db", std::to_string(erle));
    EXPECT_GE(erle, 15.0);
    EXPECT_NEAR(erleOff, 0.0, 0.5);
}

// With a silent far end there is nothing to cancel, so the near speech should keep between about
// half and twice its power, the adaptation period included.
TEST_P(AECEcho, NearEndSpeechAlonePassesWithinThreeDecibels)
{
    const EchoCase& c = GetParam();
    const std::vector<int16_t> silentFar(nearSpeech.size(), 0);
    const std::vector<int16_t> out = Cancel(c.rate, true, c.delayMs, nearSpeech, silentFar);
    const size_t to = nearSpeech.size() / (c.rate / 100) * (c.rate / 100);
    EXPECT_NEAR(waudiotest::Db(Level(out, 0, to), Level(nearSpeech, 0, to)), 0.0, 3.0);
}

TEST_P(AECEcho, TheNearTalkerSurvivesDoubleTalk)
{
    const EchoCase& c = GetParam();
    // The near talker starts after three seconds of echo, while the far end still speaks.
    const size_t start = c.rate * 3;
    ASSERT_GT(echo.size(), start + c.rate);
    // Three seconds of zeros in front keep nearPart on the same index as the microphone signal,
    // which the correlation below relies on.
    std::vector<int16_t> nearPart(start, 0);
    nearPart.insert(nearPart.end(), nearSpeech.begin(), nearSpeech.end());
    const std::vector<int16_t> mic = Mix(echo, nearPart);
    std::vector<int16_t> farSig = farSpeech;
    // Padded to the microphone's length, because Cancel stops at the shorter of its two inputs.
    farSig.resize(mic.size(), 0);

    const std::vector<int16_t> out = Cancel(c.rate, true, c.delayMs, mic, farSig);
    const size_t to = std::min(echo.size(), nearPart.size()) / (c.rate / 100) * (c.rate / 100);
    // What the near talker said is still there: the output follows the near speech, not the
    // echo. The canceller may delay its output by a few milliseconds, so the best lag counts.
    double nearPower = 0, outPower = 0;
    for (size_t i = start; i < to; ++i)
    {
        nearPower += static_cast<double>(nearPart[i]) * nearPart[i];
        outPower += static_cast<double>(out[i]) * out[i];
    }
    // Starting from zero means an output that only correlates negatively scores 0 and fails.
    double dotNear = 0;
    // Tries lags from 0 to 20 ms, which is 320 samples at 16 kHz.
    for (size_t lag = 0; lag <= c.rate / 50; ++lag)
    {
        double dot = 0;
        for (size_t i = start; i + lag < to; ++i)
            dot += static_cast<double>(out[i + lag]) * nearPart[i];
        dotNear = std::max(dotNear, dot);
    }
    // Dividing by both powers makes the result independent of gain, so an output that is far too
    // quiet could still pass here. The level is therefore checked on its own.
    const double correlation = dotNear / std::sqrt(nearPower * outPower);
    // Both sums cover the same samples, so their ratio is also the ratio of mean powers. The limit
    // of -10 dB lets the output fall to a tenth of the near talker's power.
    const double keptDb = waudiotest::Db(outPower, nearPower);
    RecordProperty("double_talk_correlation", std::to_string(correlation));
    RecordProperty("double_talk_kept_db", std::to_string(keptDb));
    EXPECT_GT(correlation, 0.5);
    EXPECT_GT(keptDb, -10.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AECEcho,
                         ::testing::Values(EchoCase{"delay60_16k", 16000, 60}, EchoCase{"delay150_16k", 16000, 150},
                                           EchoCase{"delay100_48k", 48000, 100}),
                         [](const auto& info) { return std::string(info.param.name); });
