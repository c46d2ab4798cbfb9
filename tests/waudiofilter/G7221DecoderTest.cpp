// G.722.1 decoding by the system's own decoder: the inverse transform, the encoder's frames at
// every rate, agreement with libavcodec's independent decoder where it reads the bitstream as the
// standard does (8 and 12 kbit/s), and damaged or hostile frames.
#include "AudioTestUtil.h"
#include "G7221TestUtil.h"
#include "PeerDecode.h"

#include "waudiofilter/codec/G7221Codec.h"
#include "waudiofilter/codec/G7221FrameDecoder.h"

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

// Energy in dB of the 20 ms frames' spectra between two frequencies (bins of 50 Hz).
double BandEnergyDb(const std::vector<int16_t>& pcm, size_t lag, int fromHz, int toHz)
{
    double energy = 1e-9;
    for (size_t off = lag; off + kFrame <= pcm.size(); off += kFrame)
        for (int k = fromHz / 50; k <= toHz / 50; ++k)
        {
            double re = 0, im = 0;
            for (size_t n = 0; n < kFrame; ++n)
            {
                const double phase = 2 * M_PI * k * static_cast<double>(n) / kFrame;
                re += pcm[off + n] * std::cos(phase);
                im -= pcm[off + n] * std::sin(phase);
            }
            energy += re * re + im * im;
        }
    return 10 * std::log10(energy);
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
// frame of the encoder and so does this decoder, and both give nearly the same sound. They part
// only where regions are filled with noise: libavcodec leaves out the scale of its coded values
// from its noise, which so lies some 27 dB below the regions' powers (see the noise test below),
// and draws it from a generator seeded once per stream. Without its noise this decoder matches
// libavcodec to 41 dB on speech at 8 kbit/s and 70 dB on tones at 12 kbit/s (measured by hand).
TEST_F(G7221SpeechTest, MatchesLibavcodecAtEightAndTwelveKilobits)
{
    struct Case
    {
        int32_t bitrate;
        bool speech;
        double minSnr; // measured: speech 15.6 and 23.7 dB, tones 31.5 and 50.6 dB
    } const cases[] = {{8000, true, 13.0}, {12000, true, 21.0}, {8000, false, 29.0}, {12000, false, 45.0}};
    for (const Case& c : cases)
    {
        const std::string label = std::string(c.speech ? "speech " : "tones ") + std::to_string(c.bitrate);
        const Frames frames = WrapperFrames(c.speech ? m_speech : m_tones, c.bitrate);
        int theirRefusals = 0, ourRefusals = 0;
        const std::vector<int16_t> theirs = LibavcodecDecode(frames, &theirRefusals);
        const std::vector<int16_t> ours = OurDecode(frames, c.bitrate, &ourRefusals);
        EXPECT_EQ(theirRefusals, 0) << label;
        EXPECT_EQ(ourRefusals, 0) << label;
        const double snr = SnrDb(theirs, ours);
        std::cout << "g7221 " << label << ": SNR against libavcodec " << snr << " dB\n";
        EXPECT_GT(snr, c.minSnr) << label;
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

// Frames built bit by bit: region powers, the categorisation control, then a payload.
class FrameBuilder
{
public:
    void Put(uint32_t bits, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            m_bits.push_back(static_cast<uint8_t>((bits >> i) & 1));
    }
    // Region 0's power index, then the others as differences.
    void Powers(const std::vector<int>& index)
    {
        Put(static_cast<uint32_t>(index[0] + g7221::kRegion0PowerBias), g7221::kRegion0PowerBits);
        for (int region = 1; region < g7221::kRegions; ++region)
        {
            const int delta = index[static_cast<size_t>(region)] - index[static_cast<size_t>(region - 1)];
            const g7221::Code& code = g7221::kPowerDeltaCodes[region - 1][delta - g7221::kPowerDeltaMin];
            Put(code.bits, code.length);
        }
    }
    int Count() const { return static_cast<int>(m_bits.size()); }
    // The system's byte order, padded with `fill` to whole 16-bit words.
    std::vector<uint8_t> Bytes(uint8_t fill) const
    {
        std::vector<uint16_t> words(static_cast<size_t>((Count() + 15) / 16), 0);
        for (int i = 0; i < static_cast<int>(words.size()) * 16; ++i)
        {
            const int bit = i < Count() ? m_bits[static_cast<size_t>(i)] : fill;
            words[static_cast<size_t>(i / 16)] |= static_cast<uint16_t>(bit << (15 - i % 16));
        }
        std::vector<uint8_t> bytes;
        for (uint16_t w : words)
        {
            bytes.push_back(static_cast<uint8_t>(w & 0xFF));
            bytes.push_back(static_cast<uint8_t>(w >> 8));
        }
        return bytes;
    }

private:
    std::vector<uint8_t> m_bits;
};

struct FlatDecoder
{
    explicit FlatDecoder(int32_t bitrate) : state(G7221Dec_Create(bitrate)) {}
    ~FlatDecoder() { G7221Dec_Destroy(state); }
    FlatDecoder(const FlatDecoder&) = delete;
    FlatDecoder& operator=(const FlatDecoder&) = delete;
    // A copy of exactly the frame's bytes on the heap, so that a read past it is caught.
    std::vector<int16_t> Decode(const std::vector<uint8_t>& frame)
    {
        std::vector<uint8_t> exact(frame);
        std::vector<int16_t> out(kFrame, 0x5555);
        EXPECT_EQ(G7221Dec_Decode(state, exact.data(), static_cast<uint32_t>(exact.size()), out.data()), 640);
        return out;
    }
    G7221DecState* state;
};

bool Silent(const std::vector<int16_t>& pcm)
{
    return std::all_of(pcm.begin(), pcm.end(), [](int16_t s) { return s == 0; });
}

// White noise at 8 kbit/s: far too few bits to code it, so most regions send only their power
// and most of the values of the rest quantise to zero. The noise put there keeps each band near
// the input's level instead of leaving holes. (libavcodec scales its noise as it scales no coded
// value, some 27 dB below the regions' powers; its figures are shown for comparison.)
TEST(G7221DecoderTest, NoiseFillKeepsTheUncodedBandsLevel)
{
    std::mt19937 random(17);
    std::vector<int16_t> input(kFrame * 100);
    for (auto& s : input)
        s = static_cast<int16_t>(static_cast<int>(random() % 6001) - 3000);
    const Frames frames = WrapperFrames(input, 8000);
    int refused = 0;
    const std::vector<int16_t> ours = OurDecode(frames, 8000, &refused);
    const std::vector<int16_t> theirs = LibavcodecDecode(frames, &refused);
    for (const auto& band : {std::pair{500, 3000}, std::pair{3000, 5000}, std::pair{5000, 6900}})
    {
        const double level = BandEnergyDb(input, 0, band.first, band.second);
        const double ourLevel = BandEnergyDb(ours, kCodecDelay, band.first, band.second) - level;
        const double theirLevel = BandEnergyDb(theirs, kCodecDelay, band.first, band.second) - level;
        std::cout << "g7221 8000 white noise " << band.first << " to " << band.second << " Hz against the input: "
                  << ourLevel << " dB, libavcodec " << theirLevel << " dB\n";
        EXPECT_GT(ourLevel, -6.0) << band.first;
        EXPECT_LT(ourLevel, 3.0) << band.first;
    }
}

// Random bytes, all ones, all zeros, and frames cut short of their powers: every frame of the
// right length gives 320 samples, never a crash or a read past the frame (the address sanitizer
// watches the exact-size copies).
TEST(G7221DecoderTest, HostileFramesDecodeWithoutCrashOrOverRead)
{
    for (int32_t bitrate : {400, 3200, 8000, 12000, 16000, 24000, 32000})
    {
        const size_t bytes = static_cast<size_t>(bitrate / 400);
        FlatDecoder decoder(bitrate);
        ASSERT_NE(decoder.state, nullptr) << bitrate;
        std::mt19937 random(static_cast<unsigned>(bitrate));
        std::vector<std::vector<uint8_t>> frames = {std::vector<uint8_t>(bytes, 0), std::vector<uint8_t>(bytes, 0xFF)};
        for (int i = 0; i < 300; ++i)
        {
            std::vector<uint8_t> frame(bytes);
            for (auto& b : frame)
                b = static_cast<uint8_t>(random());
            frames.push_back(std::move(frame));
        }
        for (const auto& frame : frames)
            for (int16_t s : decoder.Decode(frame))
                ASSERT_EQ(s & 3, 0) << bitrate;
        // All zeros: region 0 at its lowest power and every step down by four, which takes the
        // powers below any the encoder sends.
        EXPECT_FALSE(FrameIsIntact(frames[0], g7221::BitBudget::Standard)) << bitrate;
    }
}

// A damaged frame repeats the last good frame's coefficients once; a second damaged frame in a
// row gives silence once the overlap has played out, and the next good frame sounds at once.
TEST_F(G7221SpeechTest, DamagedFrameRepeatsTheLastGoodSoundOnceThenFallsSilent)
{
    const Frames good = WrapperFrames(m_tones, 24000);
    ASSERT_GT(good.size(), 4u);
    const std::vector<uint8_t> damaged(60, 0);
    FlatDecoder concealing(24000), reference(24000);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(concealing.Decode(good[i]), reference.Decode(good[i]));
    EXPECT_EQ(concealing.Decode(damaged), reference.Decode(good[1]));
    EXPECT_FALSE(Silent(concealing.Decode(damaged))) << "the repeated frame's second half";
    EXPECT_TRUE(Silent(concealing.Decode(damaged)));
    EXPECT_FALSE(Silent(concealing.Decode(good[2])));
}

// Regions at the highest power with a frame of a few bits: the categorisation asks for far more
// bits than there are. At the coarsest control a frame may end inside the coefficients, and the
// regions from there on are filled with noise; at any other control such a frame is damaged.
TEST(G7221DecoderTest, CoefficientsRunningOutOfBits)
{
    for (int control : {0, 7, 15})
    {
        FrameBuilder builder;
        builder.Powers(std::vector<int>(g7221::kRegions, g7221::kMaxPowerIndex));
        builder.Put(static_cast<uint32_t>(control), g7221::kCategorizationControlBits);
        // A payload of ones to the end of the next whole word: at least 17 bits.
        const int payload = 16 - builder.Count() % 16 + 16;
        for (int i = 0; i < payload; ++i)
            builder.Put(1, 1);
        const std::vector<uint8_t> frame = builder.Bytes(1);
        ASSERT_EQ(static_cast<int>(frame.size()) * 8, builder.Count());

        std::vector<uint16_t> words(frame.size() / 2);
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = static_cast<uint16_t>(frame[2 * i] | (frame[2 * i + 1] << 8));
        float coefficients[kFrame];
        const bool intact = g7221::DecodeFrame(words.data(), static_cast<int>(frame.size()) * 8,
                                               g7221::BitBudget::Standard, coefficients);
        EXPECT_EQ(intact, control == 15) << control;

        // Through the wrapper at the rate of this frame's length: noise at the coarsest
        // control, the concealment's silence (no good frame came before) otherwise.
        FlatDecoder decoder(static_cast<int32_t>(frame.size()) * 400);
        ASSERT_NE(decoder.state, nullptr);
        decoder.Decode(frame);
        const std::vector<int16_t> second = decoder.Decode(frame);
        EXPECT_EQ(Silent(second), control != 15) << control;
        if (!intact)
            continue;
        // Every coded region holds a value in every place, the uncoded top band nothing.
        for (size_t k = 0; k < kFrame; ++k)
            EXPECT_EQ(coefficients[k] != 0.0f, k < static_cast<size_t>(g7221::kCodedCoefficients)) << k;
    }
}

// The lowest powers with a budget of a few bits leave the categorisation no region to coarsen:
// such a frame is damaged, never read with a made-up categorisation.
TEST(G7221DecoderTest, CategorisationWithNothingToAdjustIsDamaged)
{
    std::vector<int> index(g7221::kRegions, g7221::kMinPowerIndex);
    index[0] = g7221::kMinRegion0PowerIndex;
    FrameBuilder builder;
    builder.Powers(index);
    builder.Put(0, g7221::kCategorizationControlBits);
    const std::vector<uint8_t> frame = builder.Bytes(1);
    const int available = static_cast<int>(frame.size()) * 8 - builder.Count();
    int powers[g7221::kRegions];
    std::copy(index.begin(), index.end(), powers);
    g7221::Categorization categorization{};
    ASSERT_FALSE(g7221::Categorize(available, powers, g7221::BitBudget::Standard, &categorization)) << available;
    EXPECT_FALSE(FrameIsIntact(frame, g7221::BitBudget::Standard));
    FlatDecoder decoder(static_cast<int32_t>(frame.size()) * 400);
    ASSERT_NE(decoder.state, nullptr);
    EXPECT_TRUE(Silent(decoder.Decode(frame)));
}

} // namespace
