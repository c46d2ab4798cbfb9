// G.722.1 decoding: the wrapper against libavcodec fed in network order, the byte order of the
// system's frames, and the length rules.
#include "AudioTestUtil.h"
#include "LibavcodecG7221.h"

#include "waudiofilter/codec/AudioCodec.h"
#include "waudiofilter/codec/G7221Codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using audiotest::ReferenceDecoder;
using audiotest::SwapPairs;

constexpr int kSamples = 320;

// Frames in network order: random bits, then ones up to the end (a frame's unused tail), the
// region-0 power field at `power`. The seeds make every run see the same frames.
std::vector<uint8_t> NetworkFrame(std::mt19937& random, size_t bytes, int power)
{
    std::vector<uint8_t> frame(bytes, 0xFF);
    const size_t used = 2 + random() % (bytes - 2);
    for (size_t i = 0; i < used; ++i)
        frame[i] = static_cast<uint8_t>(random());
    frame[1] = static_cast<uint8_t>((frame[1] & 0x07) | (power << 3));
    return frame;
}

struct DecoderDeleter
{
    void operator()(audio_filter::IAudioDecoder* d) const { AudioDec_Destroy(d); }
};
using Decoder = std::unique_ptr<audio_filter::IAudioDecoder, DecoderDeleter>;

bool WrapperDecode(audio_filter::IAudioDecoder* decoder, const std::vector<uint8_t>& systemOrder,
                   std::vector<int16_t>* out)
{
    out->assign(kSamples, 0);
    audio_filter::AudioCodecFrame f{};
    f.input = systemOrder.data();
    f.inputLength = static_cast<uint32_t>(systemOrder.size());
    f.output = reinterpret_cast<uint8_t*>(out->data());
    f.outputCapacity = kSamples * 2;
    const bool ok = AudioDec_Decode(decoder, &f, 0);
    EXPECT_TRUE(!ok || f.outputLength == kSamples * 2);
    return ok;
}

// Each bitrate's frames, good and bad alike: every frame libavcodec accepts in network order,
// the wrapper accepts in the system's order (it accepts any frame of the right length), and
// gives 320 samples of the fixed-point decoder's kind.
TEST(G7221Test, WrapperAcceptsEveryFrameLibavcodecAccepts)
{
    for (int bitrate : {8000, 16000, 24000, 32000})
    {
        const size_t bytes = static_cast<size_t>(bitrate / 50 / 8);
        Decoder decoder(AudioDec_Create(2, bitrate, 16000, 16, 1));
        ASSERT_NE(decoder, nullptr) << bitrate;
        ReferenceDecoder reference;
        ASSERT_TRUE(reference.IsOpen());
        std::mt19937 random(static_cast<unsigned>(bitrate));
        int accepted = 0, loud = 0;
        for (int i = 0; i < 200; ++i)
        {
            const std::vector<uint8_t> frame = NetworkFrame(random, bytes, 8 + static_cast<int>(random() % 16));
            std::vector<int16_t> expected, got;
            const bool referenceOk = reference.Decode(frame, &expected);
            const bool ok = WrapperDecode(decoder.get(), SwapPairs(frame), &got);
            ASSERT_TRUE(ok || !referenceOk) << bitrate << " #" << i;
            accepted += referenceOk;
            for (int16_t s : got)
                ASSERT_EQ(s & 3, 0);
            if (audiotest::Rms(std::vector<double>(got.begin(), got.end())) > 16)
                ++loud;
        }
        // The comparison means something only when libavcodec takes many of the frames, and
        // many of them carry sound here.
        EXPECT_GT(accepted, 50) << bitrate;
        EXPECT_GT(loud, 10) << bitrate;
    }
}

double LowBandAmplitude(const std::vector<int16_t>& pcm)
{
    const std::vector<double> x(pcm.begin(), pcm.end());
    double sum = 0;
    for (int hz = 50; hz <= 500; hz += 50)
        sum += audiotest::ToneAmplitude(x, 16000, hz);
    return sum;
}

// The first five bits of a frame are region 0's power (0 to 500 Hz). In the system's frames
// they are the top bits of byte 1; raising them must make that band louder.
TEST(G7221Test, RegionZeroPowerSitsInTheFirstWordsHighByte)
{
    std::mt19937 random(7);
    int checked = 0;
    for (int attempt = 0; attempt < 400 && checked < 5; ++attempt)
    {
        std::vector<uint8_t> frame = SwapPairs(NetworkFrame(random, 60, 10));
        double amplitude[2] = {};
        bool ok = true;
        for (int step = 0; step < 2 && ok; ++step)
        {
            frame[1] = static_cast<uint8_t>((frame[1] & 0x07) | ((10 + 4 * step) << 3));
            Decoder decoder(AudioDec_Create(2, 24000, 16000, 16, 1));
            std::vector<int16_t> out;
            // The same frame twice, so the second output is the frame's own sound overlapped
            // with itself.
            ok = WrapperDecode(decoder.get(), frame, &out) && WrapperDecode(decoder.get(), frame, &out);
            amplitude[step] = LowBandAmplitude(out);
        }
        if (!ok || amplitude[0] < 20)
            continue;
        ++checked;
        // Four steps of the power index are four times the amplitude.
        EXPECT_GT(amplitude[1], 2.5 * amplitude[0]) << attempt;
    }
    EXPECT_EQ(checked, 5);
}

TEST(G7221Test, FrameLengthsAndCapacities)
{
    Decoder decoder(AudioDec_Create(2, 24000, 16000, 16, 1));
    ASSERT_NE(decoder, nullptr);
    std::mt19937 random(3);
    std::vector<uint8_t> frame;
    std::vector<int16_t> out;
    // A frame that decodes at its right length.
    for (int i = 0; i < 100; ++i)
    {
        frame = SwapPairs(NetworkFrame(random, 60, 12));
        if (WrapperDecode(decoder.get(), frame, &out))
            break;
    }
    ASSERT_TRUE(WrapperDecode(decoder.get(), frame, &out));
    for (size_t length : {0, 1, 59, 61, 80})
    {
        std::vector<uint8_t> wrong(frame);
        wrong.resize(length, 0xFF);
        EXPECT_FALSE(WrapperDecode(decoder.get(), wrong, &out)) << length;
    }
    audio_filter::AudioCodecFrame f{};
    f.input = frame.data();
    f.inputLength = 60;
    f.output = reinterpret_cast<uint8_t*>(out.data());
    f.outputCapacity = 639;
    EXPECT_FALSE(AudioDec_Decode(decoder.get(), &f, 0));
    f.outputCapacity = 640;
    f.input = nullptr;
    EXPECT_FALSE(AudioDec_Decode(decoder.get(), &f, 0));

    // The flat functions refuse the same things.
    G7221DecState* state = G7221Dec_Create(32000);
    ASSERT_NE(state, nullptr);
    int16_t samples[kSamples];
    EXPECT_EQ(G7221Dec_Decode(state, frame.data(), 60, samples), 0);
    EXPECT_EQ(G7221Dec_Decode(nullptr, frame.data(), 80, samples), 0);
    G7221Dec_Destroy(state);
    EXPECT_EQ(G7221Dec_Create(0), nullptr);
    EXPECT_EQ(G7221Dec_Create(-24000), nullptr);
}

} // namespace
