// G.722.1 encoding: the framing rules, and the encoder's frames read by libavcodec's independent
// decoder (speech from espeak-ng, and tones).
#include "AudioTestUtil.h"
#include "G7221TestUtil.h"
#include "PeerDecode.h"

#include "waudiofilter/codec/AudioCodec.h"
#include "waudiofilter/codec/G7221Categorize.h"
#include "waudiofilter/codec/G7221Encoder.h"
#include "waudiofilter/codec/G7221FrameEncoder.h"
#include "waudiofilter/codec/G7221Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <random>
#include <memory>
#include <string>
#include <vector>

using namespace audio_filter;
using audiotest::ReferenceDecoder;
using audiotest::SwapPairs;
using namespace g7221test;

namespace {

TEST(G7221EncoderTest, FrameSizesAndRefusals)
{
    struct
    {
        int32_t bitrate;
        int bytes;
    } const sizes[] = {{8000, 20}, {12000, 30}, {24000, 60}, {32000, 80}, {3200, 8}};
    const std::vector<int16_t> pcm = audiotest::Sine(16000, 1, {700}, 6000, kFrame);
    for (const auto& s : sizes)
    {
        Encoder encoder(AudioEnc_Create(AUDIO_CODEC_G7221, s.bitrate, 16000, 16, 1));
        ASSERT_NE(encoder, nullptr) << s.bitrate;
        // The bytes after the frame stay as they were.
        std::vector<uint8_t> out(120, 0xA5);
        AudioCodecFrame f = Frame(pcm.data(), 640, out.data(), static_cast<uint32_t>(out.size()));
        ASSERT_TRUE(AudioEnc_Encode(encoder.get(), &f)) << s.bitrate;
        EXPECT_EQ(f.outputLength, s.bytes) << s.bitrate;
        EXPECT_EQ(f.inputUsed, 640u) << s.bitrate;
        for (size_t i = static_cast<size_t>(s.bytes); i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xA5) << s.bitrate << " byte " << i;
    }

    Encoder encoder(AudioEnc_Create(AUDIO_CODEC_G7221, 24000, 16000, 16, 1));
    ASSERT_NE(encoder, nullptr);
    std::vector<uint8_t> out(100);
    struct
    {
        const char* name;
        uint32_t inputBytes;
        uint32_t capacity;
        bool inputNull, outputNull;
        bool ok;
    } const calls[] = {
        {"639 bytes", 639, 100, false, false, false}, {"641 bytes", 641, 100, false, false, false},
        {"no samples", 0, 100, false, false, false},  {"capacity 59", 640, 59, false, false, false},
        {"capacity 60", 640, 60, false, false, true}, {"null input", 640, 100, true, false, false},
        {"null output", 640, 100, false, true, false},
    };
    for (const auto& c : calls)
    {
        AudioCodecFrame f = Frame(c.inputNull ? nullptr : pcm.data(), c.inputBytes, c.outputNull ? nullptr : out.data(),
                                  c.capacity);
        EXPECT_EQ(AudioEnc_Encode(encoder.get(), &f), c.ok) << c.name;
        EXPECT_EQ(f.outputLength, c.ok ? 60 : 0) << c.name;
    }

    // The flat functions refuse the same things, and bitrates without room for a frame.
    for (int32_t bitrate : {0, -24000, 3150})
        EXPECT_EQ(G7221Enc_Create(bitrate), nullptr) << bitrate;
    G7221EncState* state = G7221Enc_Create(32000);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(G7221Enc_Encode(state, pcm.data(), 640, out.data(), 79), 0);
    EXPECT_EQ(G7221Enc_Encode(state, pcm.data(), 640, out.data(), 80), 80);
    EXPECT_EQ(G7221Enc_Encode(nullptr, pcm.data(), 640, out.data(), 80), 0);
    G7221Enc_Destroy(state);
    G7221Enc_Destroy(nullptr);
}

// Above 320 bits for the coefficients, the bitstream categorises with a reduced budget:
// (bits - 320) × 5 / 8 + 320.
TEST(G7221EncoderTest, CategorisationBudget)
{
    struct
    {
        int available, standard;
    } const cases[] = {{100, 100}, {320, 320}, {321, 320}, {328, 325}, {431, 389}, {580, 482}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(g7221::CategorizationBits(c.available, g7221::BitBudget::Standard), c.standard) << c.available;
        EXPECT_EQ(g7221::CategorizationBits(c.available, g7221::BitBudget::Unscaled), c.available) << c.available;
    }
}

// The wrapper writes each 16-bit word of the frame low byte first, and categorises with the
// bitstream's budget: at 24 and 32 kbit/s its frames differ from the unscaled reading.
TEST_F(G7221SpeechTest, WrapperFramesAreTheStandardBitstreamLowByteFirst)
{
    for (int32_t bitrate : {8000, 12000, 24000, 32000})
    {
        const Frames wrapper = WrapperFrames(m_speech, bitrate);
        const Frames standard = BudgetFrames(m_speech, bitrate, g7221::BitBudget::Standard);
        const Frames unscaled = BudgetFrames(m_speech, bitrate, g7221::BitBudget::Unscaled);
        ASSERT_EQ(wrapper.size(), standard.size());
        size_t differ = 0;
        for (size_t i = 0; i < wrapper.size(); ++i)
        {
            ASSERT_EQ(wrapper[i], standard[i]) << bitrate << " frame " << i;
            differ += wrapper[i] != unscaled[i];
        }
        if (bitrate > 16000)
            EXPECT_GT(differ, wrapper.size() / 2) << bitrate;
        else
            EXPECT_EQ(differ, 0u) << bitrate;
    }
}

// Speech and tones encoded here and decoded by libavcodec's independent decoder. libavcodec
// reads frames of more than 320 coefficient bits with the unscaled budget, so at 24 and 32
// kbit/s it is given the frames built with that budget: every other part of the bitstream —
// transform, powers, categorisation, code tables, bit order — is the one the wrapper sends.
TEST_F(G7221SpeechTest, LibavcodecDecodesSpeechAndTones)
{
    struct Case
    {
        int32_t bitrate;
        bool speech;
        double minSegmentalSnr;
    };
    // Measured: speech 7.7, 10.2, 15.1, 15.3 dB; tones 18 dB at 8 kbit/s, about 22 dB above.
    const Case cases[] = {
        {8000, true, 5.0},   {12000, true, 8.0},   {24000, true, 12.0},  {32000, true, 12.0},
        {8000, false, 15.0}, {12000, false, 18.0}, {24000, false, 18.0}, {32000, false, 18.0},
    };
    for (const Case& c : cases)
    {
        const std::string label = std::string(c.speech ? "speech " : "tones ") + std::to_string(c.bitrate);
        const std::vector<int16_t>& input = c.speech ? m_speech : m_tones;
        const Frames frames = c.bitrate > 16000 ? BudgetFrames(input, c.bitrate, g7221::BitBudget::Unscaled)
                                                : WrapperFrames(input, c.bitrate);
        int refused = 0;
        const std::vector<int16_t> decoded = LibavcodecDecode(frames, &refused);
        EXPECT_EQ(refused, 0) << label;
        const double snr = audiotest::SegmentalSnr(input, decoded, kCodecDelay, 16000);
        std::cout << "g7221 " << label << ": segmental SNR " << snr << " dB\n";
        EXPECT_GT(snr, c.minSegmentalSnr) << label;
    }
}

// Extreme input — digital silence, full-scale noise and square waves, lone clicks, a loud
// chirp — never yields a frame that libavcodec refuses (a frame that runs out of bits, or an
// envelope that leaves the categorisation nothing to adjust).
TEST(G7221EncoderTest, ExtremeInputStaysDecodable)
{
    std::mt19937 random(5);
    const size_t samples = kFrame * 150;
    struct Signal
    {
        const char* name;
        std::function<double(size_t)> sample;
    } const signals[] = {
        {"silence", [](size_t) { return 0.0; }},
        {"full-scale noise", [&](size_t) { return static_cast<double>(random() % 65536) - 32768; }},
        {"full-scale square", [](size_t n) { return (n / 20) % 2 ? 32767.0 : -32768.0; }},
        {"clicks", [&](size_t) { return random() % 500 == 0 ? (random() % 2 ? 32767.0 : -32768.0) : 0.0; }},
        {"chirp", [](size_t n) {
             const double t = static_cast<double>(n) / 16000;
             return 30000 * std::sin(2 * M_PI * (50 + 2000 * t) * t);
         }},
    };
    for (const Signal& signal : signals)
    {
        std::vector<int16_t> pcm(samples);
        for (size_t n = 0; n < samples; ++n)
            pcm[n] = static_cast<int16_t>(std::clamp(signal.sample(n), -32768.0, 32767.0));
        for (int32_t bitrate : {8000, 12000, 24000, 32000})
        {
            const Frames frames = bitrate > 16000 ? BudgetFrames(pcm, bitrate, g7221::BitBudget::Unscaled)
                                                  : WrapperFrames(pcm, bitrate);
            int refused = 0;
            LibavcodecDecode(frames, &refused);
            EXPECT_EQ(refused, 0) << signal.name << " " << bitrate;
        }
    }
}

} // namespace
