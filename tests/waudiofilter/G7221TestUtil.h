// The G.722.1 tests' shared parts: frames from the encoder wrapper or from the encoder's parts
// with a chosen categorisation budget, libavcodec's reading of frames, and speech and tones.
#pragma once

#include "LibavcodecG7221.h"
#include "SpeechSamples.h"

#include "waudiofilter/codec/AudioCodec.h"
#include "waudiofilter/codec/G7221Categorize.h"
#include "waudiofilter/codec/G7221Encoder.h"
#include "waudiofilter/codec/G7221FrameEncoder.h"
#include "waudiofilter/codec/G7221Transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace g7221test {

using namespace audio_filter;
using audiotest::ReferenceDecoder;
using audiotest::SwapPairs;

// Samples in 20 ms at 16 kHz. At 50 frames a second, bitrate / 50 is the number of bits in one
// frame. Both frame builders below drop a tail of PCM shorter than this.
constexpr size_t kFrame = 320;
// The decoder's overlap-add gives each frame's samples out one frame later.
constexpr size_t kCodecDelay = kFrame;

using Frames = std::vector<std::vector<uint8_t>>;

// The objects come from the library's create functions, so they go back through its destroy
// functions and not through delete. unique_ptr skips the deleter for null, so a failed creation
// needs no extra check.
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

// The result only points at the two buffers, so both must outlive the codec call it is passed to.
inline AudioCodecFrame Frame(const void* in, uint32_t inBytes, void* out, uint32_t capacity)
{
    AudioCodecFrame f{};
    f.input = static_cast<const uint8_t*>(in);
    f.inputLength = inBytes;
    f.output = static_cast<uint8_t*>(out);
    f.outputCapacity = capacity;
    return f;
}

// Every whole 20 ms frame through the wrapper, as the encode chain calls it.
inline Frames WrapperFrames(const std::vector<int16_t>& pcm, int32_t bitrate)
{
    Encoder encoder(AudioEnc_Create(AUDIO_CODEC_G7221, bitrate, 16000, 16, 1));
    EXPECT_NE(encoder, nullptr) << bitrate;
    Frames frames;
    // EXPECT_NE does not leave the function, so the loop tests the encoder again: after a failed
    // creation the result is empty and nothing is called on null.
    for (size_t off = 0; encoder && off + kFrame <= pcm.size(); off += kFrame)
    {
        std::vector<uint8_t> out(200);
        AudioCodecFrame f = Frame(pcm.data() + off, kFrame * 2, out.data(), 200);
        EXPECT_TRUE(AudioEnc_Encode(encoder.get(), &f));
        // A length of zero or less gives an empty vector that still takes its place, so frame i
        // matches the PCM from sample i * 320.
        out.resize(f.outputLength > 0 ? static_cast<size_t>(f.outputLength) : 0);
        frames.push_back(std::move(out));
    }
    return frames;
}

// The same frames built from the encoder's parts with a chosen categorisation budget.
inline Frames BudgetFrames(const std::vector<int16_t>& pcm, int32_t bitrate, g7221::BitBudget budget)
{
    g7221::ForwardTransform transform;
    EXPECT_TRUE(transform.IsReady());
    // The first frame has no predecessor, so silence stands in for it.
    int16_t history[kFrame] = {};
    float coefficients[kFrame];
    // Bits per frame rounded up to whole 16-bit words: 24000 bit/s gives 480 bits in 30 words.
    std::vector<uint16_t> words(static_cast<size_t>((bitrate / 50 + 15) / 16));
    Frames frames;
    for (size_t off = 0; off + kFrame <= pcm.size(); off += kFrame)
    {
        transform.Run(history, pcm.data() + off, coefficients);
        // This copy must follow Run, which needs the previous frame in history; copied earlier,
        // the current frame would be passed twice.
        std::memcpy(history, pcm.data() + off, sizeof history);
        g7221::EncodeFrame(coefficients, bitrate / 50, budget, words.data());
        std::vector<uint8_t> bytes(static_cast<size_t>(bitrate / 400));
        // Splits each word low byte first whatever the host's byte order, so 0x1234 becomes 0x34,
        // 0x12. LibavcodecDecode swaps the pairs back to network order.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i % 2 == 0 ? words[i / 2] & 0xFF : words[i / 2] >> 8);
        frames.push_back(std::move(bytes));
    }
    return frames;
}

// libavcodec's reading of the frames; counts the frames it refused.
inline std::vector<int16_t> LibavcodecDecode(const Frames& frames, int* refused)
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
            // A refused frame still adds 320 samples of silence, so later frames keep their
            // position in time.
            out.assign(kFrame, 0);
        }
        pcm.insert(pcm.end(), out.begin(), out.end());
    }
    return pcm;
}

class G7221SpeechTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_speech = audiotest::Speech(16000, 1);
        ASSERT_GT(m_speech.size(), 16000u * 2) << "espeak-ng and sox make the speech";
        m_tones = audiotest::Sine(16000, 1, {440}, 8000, 16000 * 2);
        // Both extra tones are asked for at the length of m_tones, because the loop below reads
        // all three with one index.
        const std::vector<int16_t> upper = audiotest::Sine(16000, 1, {1234}, 3000, m_tones.size());
        const std::vector<int16_t> top = audiotest::Sine(16000, 1, {3100}, 1000, m_tones.size());
        for (size_t i = 0; i < m_tones.size(); ++i)
            m_tones[i] = static_cast<int16_t>(m_tones[i] + upper[i] + top[i]);
    }

    std::vector<int16_t> m_speech;
    std::vector<int16_t> m_tones;
};

} // namespace g7221test
