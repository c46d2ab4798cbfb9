// G.722.1 decoding by the system's own decoder: the inverse transform, the encoder's frames at
// every rate, agreement with libavcodec's independent decoder where it reads the bitstream as the
// standard does (8 and 12 kbit/s), and damaged or hostile frames.
#include "AudioTestUtil.h"
#include "G7221TestUtil.h"
#include "PeerDecode.h"

#include "waudiofilter/G7221Codec.h"
#include "waudiofilter/G7221FrameDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>
#include <string>
#include <vector>

using namespace audio_filter;
using namespace g7221test;

namespace {

// Every frame through the decoder wrapper, as a play-out source calls it; counts refusals.
std::vector<int16_t> OurDecode(const Frames& frames, int32_t bitrate, int* refused)
{
    Decoder decoder(AudioDec_Create(AUDIO_CODEC_G7221, bitrate, 16000, 16, 1));
    EXPECT_NE(decoder, nullptr) << bitrate;
    std::vector<int16_t> pcm;
    *refused = 0;
    for (const auto& frame : frames)
    {
        std::vector<int16_t> out(kFrame, 0);
        AudioCodecFrame f = Frame(frame.data(), static_cast<uint32_t>(frame.size()), out.data(), kFrame * 2);
        if (!decoder || !AudioDec_Decode(decoder.get(), &f, 0) || f.outputLength != static_cast<int>(kFrame * 2))
        {
            ++*refused;
            out.assign(kFrame, 0);
        }
        pcm.insert(pcm.end(), out.begin(), out.end());
    }
    return pcm;
}

// The frame reader's verdict on one frame of the system's byte order.
bool FrameIsIntact(const std::vector<uint8_t>& frame, g7221::BitBudget budget)
{
    std::vector<uint16_t> words((frame.size() + 1) / 2, 0);
    for (size_t i = 0; i < frame.size(); ++i)
        words[i / 2] = static_cast<uint16_t>(words[i / 2] | (frame[i] << (i % 2 ? 8 : 0)));
    float coefficients[kFrame];
    return g7221::DecodeFrame(words.data(), static_cast<int>(frame.size() * 8), budget, coefficients);
}

double SnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& test)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < std::min(reference.size(), test.size()); ++i)
    {
        const double d = static_cast<double>(reference[i]) - test[i];
        signal += static_cast<double>(reference[i]) * reference[i];
        noise += d * d;
    }
    return 10 * std::log10(signal / (noise + 1e-9));
}

// Forward and inverse transform give back the input one frame later: scale, window, the signs
// of the odd coefficients and the overlap-add history all show here.
TEST(G7221DecoderTest, InverseTransformGivesBackTheInput)
{
    g7221::ForwardTransform forward;
    g7221::InverseTransform inverse;
    ASSERT_TRUE(forward.IsReady());
    ASSERT_TRUE(inverse.IsReady());
    std::mt19937 random(11);
    std::vector<int16_t> input(kFrame * 12);
    for (auto& s : input)
        s = static_cast<int16_t>(static_cast<int>(random() % 40001) - 20000);
    int16_t history[kFrame] = {};
    std::vector<float> output;
    for (size_t off = 0; off < input.size(); off += kFrame)
    {
        float coefficients[kFrame];
        float samples[kFrame];
        forward.Run(history, input.data() + off, coefficients);
        std::copy(input.begin() + static_cast<long>(off), input.begin() + static_cast<long>(off + kFrame), history);
        inverse.Run(coefficients, samples);
        output.insert(output.end(), samples, samples + kFrame);
    }
    for (size_t n = 0; n < kFrame; ++n)
        ASSERT_NEAR(output[n], 0.0f, 0.05f) << n;
    for (size_t n = kFrame; n < output.size(); ++n)
        ASSERT_NEAR(output[n], input[n - kCodecDelay], 0.05f) << n;
}

// At 8 and 12 kbit/s libavcodec reads the bitstream as the standard does: it accepts every
// frame of the encoder and so does this decoder, and both give nearly the same sound.
TEST_F(G7221SpeechTest, MatchesLibavcodecAtEightAndTwelveKilobits)
{
    for (int32_t bitrate : {8000, 12000})
    {
        for (bool speech : {true, false})
        {
            const std::string label = std::string(speech ? "speech " : "tones ") + std::to_string(bitrate);
            const Frames frames = WrapperFrames(speech ? m_speech : m_tones, bitrate);
            int theirRefusals = 0, ourRefusals = 0;
            const std::vector<int16_t> theirs = LibavcodecDecode(frames, &theirRefusals);
            const std::vector<int16_t> ours = OurDecode(frames, bitrate, &ourRefusals);
            EXPECT_EQ(theirRefusals, 0) << label;
            EXPECT_EQ(ourRefusals, 0) << label;
            const double snr = SnrDb(theirs, ours);
            std::cout << "g7221 " << label << ": SNR against libavcodec " << snr << " dB\n";
            EXPECT_GT(snr, 30.0) << label;
        }
    }
}

// The encoder's frames at every rate come back as the input: no frame is refused or found
// damaged, and the segmental SNR is that of the bitstream, not of a misread categorisation.
TEST_F(G7221SpeechTest, RoundTripAtEveryRate)
{
    struct Case
    {
        int32_t bitrate;
        bool speech;
        double minSegmentalSnr;
    };
    const Case cases[] = {
        {8000, true, 5.0},   {12000, true, 8.0},   {24000, true, 12.0},  {32000, true, 12.0},
        {8000, false, 15.0}, {12000, false, 18.0}, {24000, false, 18.0}, {32000, false, 18.0},
    };
    for (const Case& c : cases)
    {
        const std::string label = std::string(c.speech ? "speech " : "tones ") + std::to_string(c.bitrate);
        const std::vector<int16_t>& input = c.speech ? m_speech : m_tones;
        const Frames frames = WrapperFrames(input, c.bitrate);
        size_t damaged = 0;
        for (const auto& frame : frames)
            damaged += FrameIsIntact(frame, g7221::BitBudget::Standard) ? 0 : 1;
        EXPECT_EQ(damaged, 0u) << label;
        int refused = 0;
        const std::vector<int16_t> decoded = OurDecode(frames, c.bitrate, &refused);
        EXPECT_EQ(refused, 0) << label;
        const double snr = audiotest::SegmentalSnr(input, decoded, kCodecDelay, 16000);
        std::cout << "g7221 round trip " << label << ": segmental SNR " << snr << " dB\n";
        EXPECT_GT(snr, c.minSegmentalSnr) << label;
    }
}

} // namespace
