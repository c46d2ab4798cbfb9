// Codec factory and the codec wrappers' framing rules and refusals.
#include "AudioTestUtil.h"

#include "waudiofilter/codec/AMRWBCodec.h"
#include "waudiofilter/codec/AmrWbFrame.h"
#include "waudiofilter/codec/AudioCodec.h"
#include "waudiofilter/codec/OpusCodec.h"

#include <gtest/gtest.h>
#include <opus/opus.h>

#include <memory>
#include <string>
#include <vector>

using namespace audio_filter;

namespace {

// Drives the Opus, G.722.1 and AMR-WB codecs, mostly through the C-style factory functions, and
// checks which settings they accept and how they bound their buffers. Codec objects come from a
// create call and go back through the matching destroy call, which the smart pointers built on
// these deleters take care of. Frame packs input, output and capacity into the one structure that
// both directions share; a call then fills in its result lengths. The round trip test encodes a
// sine and hands the packet, with the length just reported, to the decoder. Other tests feed a
// codec one-sided input to pin its size limits at the exact byte.
struct EncoderDeleter
{
    void operator()(IAudioEncoder* e) const { AudioEnc_Destroy(e); }
};
// A unique_ptr skips its deleter when it holds null, so a refused creation needs no special
// handling in the tests.
struct DecoderDeleter
{
    void operator()(IAudioDecoder* d) const { AudioDec_Destroy(d); }
};
using Encoder = std::unique_ptr<IAudioEncoder, EncoderDeleter>;
using Decoder = std::unique_ptr<IAudioDecoder, DecoderDeleter>;

// Clears every field first, so a length read after a call cannot be left over from an earlier
// frame. Both sizes are in bytes, and the frame only points at the buffers, which must outlive its
// use.
AudioCodecFrame Frame(const void* in, uint32_t inBytes, void* out, uint32_t capacity)
{
    AudioCodecFrame f{};
    f.input = static_cast<const uint8_t*>(in);
    f.inputLength = inBytes;
    f.output = static_cast<uint8_t*>(out);
    f.outputCapacity = capacity;
    return f;
}

struct CreateCase
{
    const char* name;
    uint8_t id;
    // These are passed to both factories in this order, after the codec id.
    int32_t bitrate, rate, bits, channels;
    bool encoder, decoder; // whether each factory hands out an object
};

TEST(CodecFactoryTest, CreatesOnlyWhatItCanConfigure)
{
    // The rows pair accepted settings with near misses. For G.722.1, 100 bit/s over a 20 ms frame
    // is 2 bits, less than a byte, while 24000 bit/s gives 60 bytes. The last four AMR-WB rows
    // differ on purpose: the encoder must match a real mode and 16 kHz, 16-bit mono, while the
    // decoder is still created.
    const CreateCase cases[] = {
        {"pcm", 0, 32000, 16000, 16, 1, false, false},
        {"unknown 4", 4, 32000, 16000, 16, 1, false, false},
        {"unknown 255", 255, 32000, 16000, 16, 1, false, false},
        {"opus 16k mono", 1, 24000, 16000, 16, 1, true, true},
        {"opus 48k stereo", 1, 128000, 48000, 16, 2, true, true},
        {"opus bad rate", 1, 24000, 22050, 16, 1, false, false},
        {"opus 3 channels", 1, 24000, 48000, 16, 3, false, false},
        {"g7221 24k", 2, 24000, 16000, 16, 1, true, true},
        {"g7221 32k", 2, 32000, 16000, 16, 1, true, true},
        {"g7221 no whole byte", 2, 100, 16000, 16, 1, false, false},
        {"amrwb 23850", 3, 23850, 16000, 16, 1, true, true},
        {"amrwb 6600", 3, 6600, 16000, 16, 1, true, true},
        {"amrwb 12000", 3, 12000, 16000, 16, 1, false, true},
        {"amrwb 48k", 3, 23850, 48000, 16, 1, false, true},
        {"amrwb stereo", 3, 23850, 16000, 16, 2, false, true},
        {"amrwb 8 bit", 3, 23850, 16000, 8, 1, false, true},
    };
    for (const CreateCase& c : cases)
    {
        Encoder enc(AudioEnc_Create(c.id, c.bitrate, c.rate, c.bits, c.channels));
        Decoder dec(AudioDec_Create(c.id, c.bitrate, c.rate, c.bits, c.channels));
        EXPECT_EQ(enc != nullptr, c.encoder) << c.name;
        EXPECT_EQ(dec != nullptr, c.decoder) << c.name;
    }
    // The entry points must turn away a null codec or frame with false, and destroying null must
    // simply return.
    AudioCodecFrame frame{};
    EXPECT_FALSE(AudioEnc_Encode(nullptr, &frame));
    EXPECT_FALSE(AudioDec_Decode(nullptr, &frame, 0));
    Encoder enc(AudioEnc_Create(1, 24000, 16000, 16, 1));
    EXPECT_FALSE(AudioEnc_Encode(enc.get(), nullptr));
    AudioEnc_Destroy(nullptr);
    AudioDec_Destroy(nullptr);
}

TEST(OpusCodecTest, ApplicationFollowsBitrate)
{
    // The switch lies just above 24000 bit/s: 24000 still selects VOIP and 24001 selects AUDIO.
    struct
    {
        int32_t bitrate;
        int application;
    } const cases[] = {{32000, OPUS_APPLICATION_AUDIO}, {24001, OPUS_APPLICATION_AUDIO},
                       {24000, OPUS_APPLICATION_VOIP},  {8000, OPUS_APPLICATION_VOIP}};
    for (const auto& c : cases)
    {
        // Uses the concrete class instead of the factory, because the test asks it for
        // GetApplication.
        COpusFixedEncoder encoder;
        AudioCodecParam param{1, c.bitrate, 48000, 16, 1};
        ASSERT_TRUE(encoder.Init(param)) << c.bitrate;
        EXPECT_EQ(encoder.GetApplication(), c.application) << c.bitrate;
    }
}

TEST(OpusCodecTest, EncodeReportsErrorsInTheOutputLength)
{
    Encoder enc(AudioEnc_Create(1, 24000, 16000, 16, 1));
    ASSERT_NE(enc, nullptr);
    std::vector<int16_t> pcm(320);
    std::vector<uint8_t> out(200);
    // 7 ms is no Opus frame duration: the call succeeds, the length carries the error.
    AudioCodecFrame f = Frame(pcm.data(), 224, out.data(), 200);
    // 224 bytes are 112 mono samples, which is 7 ms at 16 kHz.
    EXPECT_TRUE(AudioEnc_Encode(enc.get(), &f));
    // Opus error codes are negative, so a caller has to look at the sign of outputLength as well
    // as at the returned bool.
    EXPECT_EQ(f.outputLength, OPUS_BAD_ARG);
    f = Frame(pcm.data(), 640, out.data(), 200);
    EXPECT_TRUE(AudioEnc_Encode(enc.get(), &f));
    // 24000 bit/s * 0.02 s / 8 = 60 bytes.
    EXPECT_EQ(f.outputLength, 60); // 24000 bit/s for 20 ms, constant bitrate
}

// A decode into 640 bytes for two channels asks libopus for at most 160 samples per channel.
TEST(OpusCodecTest, DecodeIsBoundedByTheOutputCapacity)
{
    Encoder enc(AudioEnc_Create(1, 32000, 16000, 16, 2));
    Decoder dec(AudioDec_Create(1, 32000, 16000, 16, 2));
    ASSERT_TRUE(enc && dec);
    // 320 stereo frames are 1280 bytes, enough for the longest case; the shorter ones encode only
    // the first 10 ms.
    const auto pcm = audiotest::Sine(16000, 2, {440, 660}, 8000, 320);
    std::vector<uint8_t> packet(400), out(2000);
    struct
    {
        uint32_t pcmBytes;  // 10 ms or 20 ms of stereo
        uint32_t capacity;
        // A stereo frame takes 4 bytes, so 640 bytes hold 160 frames, or 10 ms, and a 20 ms packet
        // does not fit. With 639 bytes only 159 whole frames fit, one too few for 10 ms.
        bool ok;
    } const cases[] = {{640, 640, true}, {1280, 640, false}, {1280, 1280, true}, {640, 639, false}};
    for (const auto& c : cases)
    {
        AudioCodecFrame e = Frame(pcm.data(), c.pcmBytes, packet.data(), 400);
        ASSERT_TRUE(AudioEnc_Encode(enc.get(), &e));
        // Encoder errors show up as a negative length with a true return, so this check must come
        // before the length is cast to unsigned below.
        ASSERT_GT(e.outputLength, 0);
        AudioCodecFrame d = Frame(packet.data(), static_cast<uint32_t>(e.outputLength), out.data(), c.capacity);
        // The same decoder serves all cases, so this also shows that a refused packet does not
        // keep the next one from decoding.
        EXPECT_EQ(AudioDec_Decode(dec.get(), &d, 0), c.ok) << c.pcmBytes << "/" << c.capacity;
        if (c.ok)
        {
            EXPECT_EQ(d.outputLength, static_cast<int32_t>(c.pcmBytes));
        }
    }
    // Garbage is an error, not a crash.
    const uint8_t junk[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    AudioCodecFrame d = Frame(junk, sizeof junk, out.data(), 2000);
    EXPECT_FALSE(AudioDec_Decode(dec.get(), &d, 0));
}

TEST(AmrWbCodecTest, EachModeWritesItsStorageFrame)
{
    // A storage frame is one header byte plus the 20 ms of speech bits rounded up to bytes. For
    // 12650 bit/s that is 253 bits, 32 bytes, and 33 with the header; for 23850 it is 477 bits, 60
    // bytes, and 61.
    struct
    {
        int32_t bitrate;
        int mode;
        int32_t bytes;
    } const modes[] = {{6600, 0, 18}, {12650, 2, 33}, {18250, 5, 47}, {23850, 8, 61}};
    const auto pcm = audiotest::Sine(16000, 1, {440}, 8000, 320);
    for (const auto& m : modes)
    {
        Encoder enc(AudioEnc_Create(3, m.bitrate, 16000, 16, 1));
        ASSERT_NE(enc, nullptr);
        std::vector<uint8_t> out(100);
        // The capacity is exactly the frame size, so together with the call at one byte less below
        // it fixes the limit.
        AudioCodecFrame f = Frame(pcm.data(), 640, out.data(), static_cast<uint32_t>(m.bytes));
        ASSERT_TRUE(AudioEnc_Encode(enc.get(), &f)) << m.bitrate;
        EXPECT_EQ(f.outputLength, m.bytes);
        EXPECT_EQ(f.inputUsed, 640u);
        EXPECT_EQ(out[0], AmrWbHeader(m.mode));
        EXPECT_EQ(AmrWbStorageFrameSize(out[0]), static_cast<size_t>(m.bytes));
        // Too little room, too little input, no input.
        f = Frame(pcm.data(), 640, out.data(), static_cast<uint32_t>(m.bytes - 1));
        EXPECT_FALSE(AudioEnc_Encode(enc.get(), &f));
        // 640 bytes are one full 20 ms frame of 320 samples; one byte less is refused rather than
        // padded.
        f = Frame(pcm.data(), 639, out.data(), 100);
        EXPECT_FALSE(AudioEnc_Encode(enc.get(), &f));
        f = Frame(nullptr, 640, out.data(), 100);
        EXPECT_FALSE(AudioEnc_Encode(enc.get(), &f));
    }
}

// Received frames are checked against the size their header byte announces.
TEST(AmrWbCodecTest, DecoderChecksTheAnnouncedSize)
{
    Decoder dec(AudioDec_Create(3, 23850, 16000, 16, 1));
    ASSERT_NE(dec, nullptr);
    std::vector<uint8_t> out(640);
    // Walks all values of the four-bit type field, not just the speech modes.
    for (int type = 0; type < 16; ++type)
    {
        // The type sits above the three low bits, so type 8 gives 8 << 3 | 4 = 0x44.
        const uint8_t header = static_cast<uint8_t>(type << 3 | 4);
        const size_t size = AmrWbStorageFrameSize(header);
        // The buffer has to hold the largest frame plus the 3 extra bytes tried below: 61 + 3 =
        // 64.
        std::vector<uint8_t> frame(70, 0x55);
        frame[0] = header;
        // A size of 0 marks a type that has no frame, and the decoder must refuse it however many
        // bytes follow.
        if (size == 0)
        {
            AudioCodecFrame f = Frame(frame.data(), 70, out.data(), 640);
            EXPECT_FALSE(AudioDec_Decode(dec.get(), &f, 0)) << "reserved type " << type;
            continue;
        }
        AudioCodecFrame f = Frame(frame.data(), static_cast<uint32_t>(size), out.data(), 640);
        EXPECT_TRUE(AudioDec_Decode(dec.get(), &f, 0)) << "type " << type;
        // Each accepted type yields a full 20 ms of PCM, 320 samples, even when the frame is only
        // a header.
        EXPECT_EQ(f.outputLength, 640);
        EXPECT_EQ(f.inputUsed, size);
        // A longer frame decodes and is used whole.
        f = Frame(frame.data(), static_cast<uint32_t>(size + 3), out.data(), 640);
        EXPECT_TRUE(AudioDec_Decode(dec.get(), &f, 0)) << "type " << type;
        EXPECT_EQ(f.inputUsed, size + 3);
        // For a header-only frame, one byte less would be empty input, which is checked on its own
        // after the loop.
        if (size > 1)
        {
            f = Frame(frame.data(), static_cast<uint32_t>(size - 1), out.data(), 640);
            EXPECT_FALSE(AudioDec_Decode(dec.get(), &f, 0)) << "short type " << type;
        }
    }
    const uint8_t frame[61] = {AmrWbHeader(8)};
    AudioCodecFrame f = Frame(frame, 0, out.data(), 640);
    EXPECT_FALSE(AudioDec_Decode(dec.get(), &f, 0));
    // One byte short of the 640 that a decoded frame needs.
    f = Frame(frame, 61, out.data(), 639);
    EXPECT_FALSE(AudioDec_Decode(dec.get(), &f, 0));
    f = Frame(nullptr, 61, out.data(), 640);
    EXPECT_FALSE(AudioDec_Decode(dec.get(), &f, 0));
    // A lost frame is concealed.
    f = Frame(frame, 61, out.data(), 640);
    // The last argument marks the frame as lost; the other decode calls pass 0.
    EXPECT_TRUE(AudioDec_Decode(dec.get(), &f, 1));
}

} // namespace
