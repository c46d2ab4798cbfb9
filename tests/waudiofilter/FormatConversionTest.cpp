// Channel and rate conversion: sizes, limits, the output buffer, and sines through every pair
// of supported formats.
#include "AudioTestUtil.h"

#include "waudiofilter/conversion/AudioReChannel.h"
#include "waudiofilter/conversion/AudioResample.h"
#include "waudiofilter/conversion/AudioWaveFormatTrans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using audio_filter::AudioReChannel;
using audio_filter::AudioWaveFormatTrans;

namespace {

// Tests the three layers of format conversion: channel mixing, resampling, and the converter that
// handles both changes together. Pcm builds the format descriptions from which the converter is
// set up; the converter then either fills a caller's buffer through Convert or appends to its own
// through Write, to be read and consumed later. The size argument of Convert goes in as capacity
// and comes back as bytes produced, so the tests set it again before a call that relies on it.
// Sines go through in short blocks, as a stream would, and measurements skip the start, where the
// resampling filter is still filling.
WaveFormatEx Pcm(uint32_t rate, uint16_t channels)
{
    WaveFormatEx f{};
    InitPcmWaveFormat(&f, rate, channels);
    return f;
}

TEST(ReChannelTest, MixesDuplicatesOrCopies)
{
    const int16_t stereo[] = {100, 201, -100, -201, 32767, 32767, -32768, -32767};
    int16_t mono[4];
    uint32_t bytes = sizeof mono;
    ASSERT_TRUE(AudioReChannel(2, 1).Convert(stereo, sizeof stereo, mono, &bytes));
    EXPECT_EQ(bytes, 8u);
    // Integer average, truncated toward zero.
    EXPECT_EQ(mono[0], 150);
    // The sum -301 halves to -150; an arithmetic right shift would give -151.
    EXPECT_EQ(mono[1], -150);
    // The sum 65534 does not fit in 16 bits, so the average must be formed in a wider type. The
    // next pair tests the negative end: -65535 / 2 gives -32767.
    EXPECT_EQ(mono[2], 32767);
    EXPECT_EQ(mono[3], -32767);

    int16_t back[8];
    // The previous call left the mono size here, so the capacity has to be set anew.
    bytes = sizeof back;
    ASSERT_TRUE(AudioReChannel(1, 2).Convert(mono, sizeof mono, back, &bytes));
    EXPECT_EQ(bytes, 16u);
    EXPECT_EQ(back[0], 150);
    EXPECT_EQ(back[1], 150);
    EXPECT_EQ(back[6], -32767);
    EXPECT_EQ(back[7], -32767);

    int16_t copy[8];
    bytes = sizeof copy;
    ASSERT_TRUE(AudioReChannel(2, 2).Convert(stereo, sizeof stereo, copy, &bytes));
    EXPECT_EQ(std::memcmp(copy, stereo, sizeof stereo), 0);
}

TEST(ReChannelTest, RefusesBadCalls)
{
    int16_t in[4] = {}, out[8];
    uint32_t bytes = 4;
    // Capacity below the produced 16 bytes.
    EXPECT_FALSE(AudioReChannel(1, 2).Convert(in, 8, out, &bytes));
    // Gives enough room, so the refusals below come from the null input, the zero length and the
    // zero channel count.
    bytes = 16;
    EXPECT_FALSE(AudioReChannel(1, 2).Convert(nullptr, 8, out, &bytes));
    EXPECT_FALSE(AudioReChannel(1, 2).Convert(in, 0, out, &bytes));
    EXPECT_FALSE(AudioReChannel(0, 2).Convert(in, 8, out, &bytes));
    // An invalid pair produces nothing.
    AudioReChannel three(3, 1);
    EXPECT_FALSE(three.IsValid());
    // Convert reports success with zero bytes here, so the return value alone does not reveal an
    // unsupported pair; IsValid does.
    ASSERT_TRUE(three.Convert(in, 8, out, &bytes));
    EXPECT_EQ(bytes, 0u);
    // A trailing half frame is left out rather than read as half a pair.
    bytes = 16;
    ASSERT_TRUE(AudioReChannel(2, 1).Convert(in, 6, out, &bytes));
    // 6 bytes are one stereo pair of 4 bytes plus 2 left over, which makes one mono sample.
    EXPECT_EQ(bytes, 2u);
}

TEST(ResampleTest, InitSizesAndLimits)
{
    libresample::CAudioResample r;
    // The input is 2 bytes longer than the 8192 that one call accepts, and the output is big
    // enough that its size is not what gets the long input refused.
    std::vector<uint8_t> in(8194), out(40000);
    // Before Init, conversion and size queries answer 0, the same value that signals a refused
    // call.
    EXPECT_EQ(r.Convert(in.data(), 320, out.data(), 960), 0);
    EXPECT_EQ(r.GetOutputSize(320), 0);
    EXPECT_FALSE(r.Init(0, 16000));
    EXPECT_FALSE(r.Init(16000, 0));
    ASSERT_TRUE(r.Init(16000, 48000));
    // 320 bytes are 160 samples; tripling the rate gives 480 samples, or 960 bytes.
    EXPECT_EQ(r.GetOutputSize(320), 960);
    EXPECT_EQ(r.GetInputSize(960), 320);
    EXPECT_EQ(r.Convert(in.data(), 8194, out.data(), static_cast<int>(out.size())), 0);
    // One sample short of the 960 bytes this input can produce.
    EXPECT_EQ(r.Convert(in.data(), 320, out.data(), 958), 0);
    EXPECT_EQ(r.Convert(nullptr, 320, out.data(), 960), 0);
    // Only a positive count is expected, since the filter may hold back part of the first block.
    EXPECT_GT(r.Convert(in.data(), 8192, out.data(), static_cast<int>(out.size())), 0);
}

// A tone swept across a band at 48 kHz, resampled to 16 kHz in 20 ms blocks, its level measured
// in 40 ms windows of the output relative to the tone's. Above 110 % of the output's Nyquist
// frequency every tone must be gone (its alias at least 80 dB down); up to 90 % of it every
// tone must pass within 0.5 dB. The tone fades in and holds its first frequency for 100 ms, so
// neither a click at its start nor the filter's start-up hides or fakes an alias.
TEST(ResampleTest, SweptToneAliasesAreRejectedAndThePassBandKept)
{
    constexpr int kIn = 48000, kOut = 16000;
    constexpr double kAmplitude = 16000, kHold = 0.1, kSweep = 2.0, kFade = 0.05;
    // 16000 / 25 = 640 output samples, which is 40 ms.
    constexpr size_t kWindow = kOut / 25;
    struct Band
    {
        const char* what;
        double fromHz, toHz;
        double minDb, maxDb;
    };
    // The output's Nyquist frequency is 8000 Hz, so the stop band runs from 8800 to 24000 Hz and
    // the pass band from 100 to 7200 Hz. The lower limit of -400 dB leaves the stop band open
    // downwards.
    const Band bands[] = {
        {"stop band", 0.55 * kOut, 0.5 * kIn, -400, -80},
        {"pass band", 100, 0.45 * kOut, -0.5, 0.5},
    };
    for (const Band& band : bands)
    {
        SCOPED_TRACE(band.what);
        const auto n = static_cast<size_t>((kHold + kSweep) * kIn);
        const double rise = (band.toHz - band.fromHz) / kSweep; // Hz per second
        std::vector<int16_t> in(n);
        for (size_t i = 0; i < n; ++i)
        {
            const double t = static_cast<double>(i) / kIn;
            // Stays 0 during the hold, so the frequency starts to rise only after 100 ms.
            const double swept = std::max(0.0, t - kHold);
            const double fade = t < kFade ? 0.5 - 0.5 * std::cos(M_PI * t / kFade) : 1.0;
            // The bracket is the integral of the frequency fromHz + rise * swept, which keeps the
            // phase continuous. In the stop band rise is (24000 - 8800) / 2 = 7600 Hz per second,
            // so the sweep ends at 24000 Hz after its 2 seconds.
            in[i] = static_cast<int16_t>(std::lrint(
                fade * kAmplitude * std::sin(2 * M_PI * (band.fromHz * t + rise * swept * swept / 2))));
        }
        libresample::CAudioResample r;
        ASSERT_TRUE(r.Init(kIn, kOut));
        std::vector<int16_t> out;
        // Holds 640 samples, twice the 320 that a 20 ms block gives at 16 kHz.
        std::vector<int16_t> block(kOut / 50 * 2);
        for (size_t off = 0; off + kIn / 50 <= n; off += kIn / 50)
        {
            const int bytes = r.Convert(in.data() + off, kIn / 50 * 2, block.data(), static_cast<int>(block.size() * 2));
            // Appends only what the call returned, because a block can come up short and the rest
            // of the buffer would be stale.
            out.insert(out.end(), block.begin(), block.begin() + bytes / 2);
        }
        // Also guards the checks below: with no output no window would be measured, and the
        // starting values 1000 and -1000 would pass both limits.
        ASSERT_GT(out.size(), static_cast<size_t>(2 * kOut));
        double lowest = 1000, highest = -1000;
        // Skips the first 100 ms, which are the hold, and moves by half a window so that a short
        // peak is not split between two windows.
        for (size_t from = kOut / 10; from + kWindow <= out.size(); from += kWindow / 2)
        {
            const std::vector<double> window(out.begin() + static_cast<long>(from),
                                             out.begin() + static_cast<long>(from + kWindow));
            // A sine's RMS is its amplitude divided by the square root of 2. The 1e-9 keeps the
            // logarithm finite for a silent window, which then reads about -261 dB, still above
            // the -400 limit.
            const double level = 20 * std::log10((audiotest::Rms(window) + 1e-9) / (kAmplitude / std::sqrt(2.0)));
            lowest = std::min(lowest, level);
            highest = std::max(highest, level);
        }
        EXPECT_GE(lowest, band.minDb);
        EXPECT_LE(highest, band.maxDb);
    }
}

TEST(WaveFormatTransTest, EqualFormatsCopy)
{
    AudioWaveFormatTrans trans;
    EXPECT_FALSE(trans.IsInited());
    ASSERT_TRUE(trans.Init(Pcm(16000, 1), Pcm(16000, 1)));
    EXPECT_EQ(trans.GetOutputSize(640), 640u);
    const auto in = audiotest::Sine(16000, 1, {440}, 8000, 320);
    std::vector<int16_t> out(320);
    uint32_t bytes = 640;
    ASSERT_TRUE(trans.Convert(in.data(), 640, out.data(), &bytes));
    EXPECT_EQ(bytes, 640u);
    EXPECT_EQ(out, in);
}

TEST(WaveFormatTransTest, RefusedSetUpsAndCalls)
{
    AudioWaveFormatTrans trans;
    EXPECT_FALSE(trans.Init(Pcm(16000, 3), Pcm(16000, 1)));
    EXPECT_FALSE(trans.IsInited());
    EXPECT_FALSE(trans.Init(Pcm(16000, 1), Pcm(48000, 3)));
    EXPECT_FALSE(trans.Init(Pcm(0, 1), Pcm(48000, 1)));
    int16_t buffer[2000] = {};
    uint32_t bytes = sizeof buffer;
    // A failed Init leaves the converter unusable, so both ways of converting must refuse.
    EXPECT_FALSE(trans.Convert(buffer, 640, buffer, &bytes));
    EXPECT_FALSE(trans.Write(buffer, 640));

    ASSERT_TRUE(trans.Init(Pcm(16000, 1), Pcm(48000, 1)));
    // 640 bytes at 16 kHz become 1920 at 48 kHz, so this capacity is one byte short.
    bytes = 1919;
    EXPECT_FALSE(trans.Convert(buffer, 640, buffer + 1000, &bytes));
    bytes = sizeof buffer;
    EXPECT_FALSE(trans.Convert(buffer, 0, buffer, &bytes));
    EXPECT_FALSE(trans.Write(buffer, 0));
    trans.Uninit();
    EXPECT_FALSE(trans.IsInited());
}

TEST(WaveFormatTransTest, DownMixThenResample)
{
    AudioWaveFormatTrans trans;
    ASSERT_TRUE(trans.Init(Pcm(48000, 2), Pcm(16000, 1)));
    // 7680 bytes are 1920 stereo frames, or 40 ms; a third of the rate leaves 640 mono samples,
    // 1280 bytes.
    EXPECT_EQ(trans.GetOutputSize(7680), 1280u);
    EXPECT_EQ(trans.GetInputSize(1280), 7680u);
    // Both channels carry the same tone in phase, so averaging them keeps the level.
    const auto in = audiotest::Sine(48000, 2, {1000, 1000}, 8000, 1920 * 10);
    std::vector<uint8_t> out(1280);
    uint32_t total = 0;
    for (int block = 0; block < 10; ++block)
    {
        uint32_t bytes = static_cast<uint32_t>(out.size());
        // A block is 1920 frames, which is 3840 interleaved samples and 7680 bytes.
        ASSERT_TRUE(trans.Convert(in.data() + block * 3840, 7680, out.data(), &bytes));
        EXPECT_LE(bytes, 1280u);
        // The first call comes up short while the filter fills; then every block gives 40 ms.
        if (block >= 2)
        {
            EXPECT_EQ(bytes, 1280u) << block;
        }
        total += bytes;
    }
    // Over all ten blocks the filter may hold back less than one block of output.
    EXPECT_GT(total, 1280u * 9);
}

// Each channel is resampled on its own: a different tone per channel survives in its channel.
TEST(WaveFormatTransTest, StereoRateChangeKeepsChannelsApart)
{
    AudioWaveFormatTrans trans;
    ASSERT_TRUE(trans.Init(Pcm(16000, 2), Pcm(48000, 2)));
    const auto in = audiotest::Sine(16000, 2, {500, 1500}, 8000, 16000);
    // Each step is 1280 samples, or 640 frames; the 32000 samples divide into exactly 25 such
    // blocks, so no write reads past the end.
    for (size_t off = 0; off < in.size(); off += 1280)
        ASSERT_TRUE(trans.Write(in.data() + off, 2560));
    const std::vector<int16_t> out(reinterpret_cast<const int16_t*>(trans.GetBuffer()),
                                   reinterpret_cast<const int16_t*>(trans.GetBuffer() + trans.GetBufferLength()));
    // Skips 4800 frames, 100 ms at 48 kHz, to leave out the filter's start-up.
    const auto left = audiotest::Channel(out, 2, 0, 4800);
    const auto right = audiotest::Channel(out, 2, 1, 4800);
    EXPECT_NEAR(audiotest::ToneAmplitude(left, 48000, 500), 8000, 400);
    // 80 is 1 % of the amplitude, so the other channel's tone must lie at least 40 dB down.
    EXPECT_LT(audiotest::ToneAmplitude(left, 48000, 1500), 80);
    EXPECT_NEAR(audiotest::ToneAmplitude(right, 48000, 1500), 8000, 400);
    EXPECT_LT(audiotest::ToneAmplitude(right, 48000, 500), 80);
}

TEST(WaveFormatTransTest, StereoRateChangeTakesAtMostTwoResamplerInputs)
{
    AudioWaveFormatTrans trans;
    ASSERT_TRUE(trans.Init(Pcm(48000, 2), Pcm(16000, 2)));
    // 8194 samples are 16388 bytes, just enough for the longer of the two calls.
    std::vector<int16_t> in(8194), out(8194);
    uint32_t bytes = 16384;
    EXPECT_TRUE(trans.Convert(in.data(), 16384, out.data(), &bytes));
    // Each channel is resampled separately, so 16384 stereo bytes are 8192 per channel, the
    // resampler's limit, and 16388 would be 8194.
    bytes = 16388;
    EXPECT_FALSE(trans.Convert(in.data(), 16388, out.data(), &bytes));
}

TEST(WaveFormatTransTest, OutputBufferWriteAndConsume)
{
    AudioWaveFormatTrans trans;
    ASSERT_TRUE(trans.Init(Pcm(16000, 1), Pcm(16000, 2)));
    const int16_t a[] = {1, 2, 3};
    ASSERT_TRUE(trans.Write(a, sizeof a));
    ASSERT_TRUE(trans.Write(a, sizeof a));
    // Three mono samples become 12 stereo bytes, and the second write appends to the first.
    ASSERT_EQ(trans.GetBufferLength(), 24u);
    trans.Consume(0);
    EXPECT_EQ(trans.GetBufferLength(), 24u);
    // Drops one stereo frame from the front, leaving 2 2 3 3 1 1 2 2 3 3, so s[4] below is the
    // start of the second write.
    trans.Consume(4);
    ASSERT_EQ(trans.GetBufferLength(), 20u);
    const auto* s = reinterpret_cast<const int16_t*>(trans.GetBuffer());
    EXPECT_EQ(s[0], 2);
    EXPECT_EQ(s[1], 2);
    EXPECT_EQ(s[4], 1);
    trans.Consume(20);
    EXPECT_EQ(trans.GetBufferLength(), 0u);
    ASSERT_TRUE(trans.Write(a, sizeof a));
    // Consuming more than is held empties the buffer, and the write after it shows that the buffer
    // still works.
    trans.Consume(1000);
    EXPECT_EQ(trans.GetBufferLength(), 0u);
    ASSERT_TRUE(trans.Write(a, sizeof a));
    trans.Clear();
    EXPECT_EQ(trans.GetBufferLength(), 0u);
}

// A 1 kHz sine through every pair of the supported formats keeps its frequency within 1 %
// and its level within 0.5 dB, once the filter has settled.
TEST(WaveFormatTransTest, SinesThroughEveryFormatPair)
{
    const uint32_t rates[] = {8000, 16000, 32000, 44100, 48000};
    const uint16_t channels[] = {1, 2};
    constexpr double kHz = 1000, kAmplitude = 10000;
    for (uint32_t sr : rates)
        for (uint16_t sc : channels)
            for (uint32_t tr : rates)
                for (uint16_t tc : channels)
                {
                    const std::string label = std::to_string(sr) + "/" + std::to_string(sc) + " -> " +
                                              std::to_string(tr) + "/" + std::to_string(tc);
                    AudioWaveFormatTrans trans;
                    ASSERT_TRUE(trans.Init(Pcm(sr, sc), Pcm(tr, tc))) << label;
                    // Half a second in 20 ms blocks.
                    const size_t frames = sr / 50;
                    // Every source channel gets the same tone, so one expectation fits a mixed,
                    // duplicated or copied channel.
                    const auto in = audiotest::Sine(static_cast<int>(sr), sc, {kHz, kHz}, kAmplitude, frames * 25);
                    for (size_t off = 0; off < in.size(); off += frames * sc)
                        ASSERT_TRUE(trans.Write(in.data() + off, static_cast<uint32_t>(frames * sc * 2))) << label;
                    const std::vector<int16_t> out(
                        reinterpret_cast<const int16_t*>(trans.GetBuffer()),
                        reinterpret_cast<const int16_t*>(trans.GetBuffer() + trans.GetBufferLength()));
                    // About half a second out, less the filter's delay.
                    ASSERT_GT(out.size(), static_cast<size_t>(tr * tc * 45 / 100)) << label;
                    for (uint16_t c = 0; c < tc; ++c)
                    {
                        const auto x = audiotest::Channel(out, tc, c, tr / 10);
                        // At least 0.35 s remain after the skipped 100 ms, so one crossing more or
                        // less shifts the result by about 1.4 Hz, well within the 10 Hz allowed.
                        EXPECT_NEAR(audiotest::ZeroCrossingHz(x, static_cast<int>(tr)), kHz, kHz / 100) << label;
                        // The single-bin measure does not depend on phase, so the filter's delay
                        // does not affect the level.
                        const double level = 20 * std::log10(audiotest::ToneAmplitude(x, static_cast<int>(tr), kHz) / kAmplitude);
                        EXPECT_NEAR(level, 0.0, 0.5) << label;
                    }
                }
}

} // namespace
