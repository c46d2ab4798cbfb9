// G.722.1 encoding: the framing rules, and the encoder's frames read by libavcodec's independent
// decoder (speech from espeak-ng, and tones) and by the system's own decoder wrapper.
#include "AudioTestUtil.h"
#include "LibavcodecG7221.h"
#include "PeerDecode.h"
#include "SpeechSamples.h"

#include "waudiofilter/AudioCodec.h"
#include "waudiofilter/G7221Categorize.h"
#include "waudiofilter/G7221Encoder.h"
#include "waudiofilter/G7221FrameEncoder.h"
#include "waudiofilter/G7221Transform.h"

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

namespace {

constexpr size_t kFrame = 320;
// The decoder's overlap-add gives each frame's samples out one frame later.
constexpr size_t kCodecDelay = kFrame;

using Frames = std::vector<std::vector<uint8_t>>;

struct EncoderDeleter
{
    void operator()(IAudioEncoder* e) const { AudioEnc_Destroy(e); }
};
struct DecoderDeleter
{
    void operator()(IAudioDecoder* d) const { AudioDec_Destroy(d); }
};
using Encoder = std::unique_ptr<IAudioEncoder, EncoderDeleter>;
using Decoder = std::unique_ptr<IAudioDecoder, DecoderDeleter>;

AudioCodecFrame Frame(const void* in, uint32_t inBytes, void* out, uint32_t capacity)
{
    AudioCodecFrame f{};
    f.input = static_cast<const uint8_t*>(in);
    f.inputLength = inBytes;
    f.output = static_cast<uint8_t*>(out);
    f.outputCapacity = capacity;
    return f;
}

// Every whole 20 ms frame through the wrapper, as the encode chain calls it.
Frames WrapperFrames(const std::vector<int16_t>& pcm, int32_t bitrate)
{
    Encoder encoder(AudioEnc_Create(AUDIO_CODEC_G7221, bitrate, 16000, 16, 1));
    EXPECT_NE(encoder, nullptr) << bitrate;
    Frames frames;
    for (size_t off = 0; encoder && off + kFrame <= pcm.size(); off += kFrame)
    {
        std::vector<uint8_t> out(200);
        AudioCodecFrame f = Frame(pcm.data() + off, kFrame * 2, out.data(), 200);
        EXPECT_TRUE(AudioEnc_Encode(encoder.get(), &f));
        out.resize(f.outputLength > 0 ? static_cast<size_t>(f.outputLength) : 0);
        frames.push_back(std::move(out));
    }
    return frames;
}

// The same frames built from the encoder's parts with a chosen categorisation budget.
Frames BudgetFrames(const std::vector<int16_t>& pcm, int32_t bitrate, g7221::BitBudget budget)
{
    g7221::ForwardTransform transform;
    EXPECT_TRUE(transform.IsReady());
    int16_t history[kFrame] = {};
    float coefficients[kFrame];
    std::vector<uint16_t> words(static_cast<size_t>((bitrate / 50 + 15) / 16));
    Frames frames;
    for (size_t off = 0; off + kFrame <= pcm.size(); off += kFrame)
    {
        transform.Run(history, pcm.data() + off, coefficients);
        std::memcpy(history, pcm.data() + off, sizeof history);
        g7221::EncodeFrame(coefficients, bitrate / 50, budget, words.data());
        std::vector<uint8_t> bytes(static_cast<size_t>(bitrate / 400));
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i % 2 == 0 ? words[i / 2] & 0xFF : words[i / 2] >> 8);
        frames.push_back(std::move(bytes));
    }
    return frames;
}

// libavcodec's reading of the frames; counts the frames it refused.
std::vector<int16_t> LibavcodecDecode(const Frames& frames, int* refused)
{
    ReferenceDecoder decoder;
    EXPECT_TRUE(decoder.IsOpen());
    std::vector<int16_t> pcm;
    std::vector<int16_t> out;
    *refused = 0;
    for (const auto& frame : frames)
    {
        if (!decoder.Decode(SwapPairs(frame), &out))
        {
            ++*refused;
            out.assign(kFrame, 0);
        }
        pcm.insert(pcm.end(), out.begin(), out.end());
    }
    return pcm;
}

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

class G7221SpeechTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_speech = audiotest::Speech(16000, 1);
        ASSERT_GT(m_speech.size(), 16000u * 2) << "espeak-ng and sox make the speech";
        m_tones = audiotest::Sine(16000, 1, {440}, 8000, 16000 * 2);
        const std::vector<int16_t> upper = audiotest::Sine(16000, 1, {1234}, 3000, m_tones.size());
        const std::vector<int16_t> top = audiotest::Sine(16000, 1, {3100}, 1000, m_tones.size());
        for (size_t i = 0; i < m_tones.size(); ++i)
            m_tones[i] = static_cast<int16_t>(m_tones[i] + upper[i] + top[i]);
    }

    std::vector<int16_t> m_speech;
    std::vector<int16_t> m_tones;
};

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

// The system's decoder is libavcodec's: through the wrapper, the encoder's frames decode to
// exactly what libavcodec gives for them in network order.
TEST_F(G7221SpeechTest, DecoderWrapperMatchesLibavcodecOnEncodedSpeech)
{
    for (int32_t bitrate : {8000, 12000, 24000, 32000})
    {
        const Frames frames = WrapperFrames(m_speech, bitrate);
        Decoder decoder(AudioDec_Create(AUDIO_CODEC_G7221, bitrate, 16000, 16, 1));
        ASSERT_NE(decoder, nullptr) << bitrate;
        ReferenceDecoder reference;
        ASSERT_TRUE(reference.IsOpen());
        size_t decoded = 0;
        for (size_t i = 0; i < frames.size(); ++i)
        {
            std::vector<int16_t> expected;
            const bool referenceOk = reference.Decode(SwapPairs(frames[i]), &expected);
            std::vector<int16_t> got(kFrame);
            AudioCodecFrame f =
                Frame(frames[i].data(), static_cast<uint32_t>(frames[i].size()), got.data(), kFrame * 2);
            ASSERT_EQ(AudioDec_Decode(decoder.get(), &f, 0), referenceOk) << bitrate << " frame " << i;
            if (!referenceOk)
                continue;
            ++decoded;
            ASSERT_EQ(got, expected) << bitrate << " frame " << i;
        }
        EXPECT_GT(decoded, frames.size() / 4) << bitrate;
    }
}

} // namespace
