// Speech from espeak-ng, resampled by sox, through the Opus and AMR-WB wrappers, and their
// bitstreams decoded by FFmpeg's own decoders (not the libraries the wrappers use).
#include "AudioTestUtil.h"
#include "Command.h"
#include "PeerDecode.h"
#include "TempDir.h"

#include "waudiofilter/codec/AmrWbFrame.h"
#include "waudiofilter/codec/AudioCodec.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace audio_filter;
using audiotest::SpeechSnr;
using audiotest::WriteOggOpus;

namespace {

// Sends generated speech through the codec wrappers and measures how much of the waveform
// survives, as a signal-to-noise ratio. The fixture makes the samples once per suite; EncodeAll
// cuts them into 20 ms packets and DecodeAll joins the decoded packets again. Two tests use the
// wrappers at both ends, and two hand the packets to the ffmpeg program as an independent decoder.
// Codecs carry state from packet to packet, so each setting gets a fresh encoder and decoder,
// owned by smart pointers that release them through the matching destroy function.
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

// Speech of about three seconds in each format the codecs take, made once for the suite.
class SpeechCodecTest : public ::testing::Test
{
protected:
    // Asserts nothing itself: when a tool is missing or fails it leaves s_speech incomplete, and
    // SetUp then fails each test with a message.
    static void SetUpTestSuite()
    {
        if (!kes_test::HaveProgram("espeak-ng") || !kes_test::HaveProgram("sox"))
            return;
        s_dir = new kes_test::TempDir("kes-audio");
        const std::string wav = s_dir->File("speech.wav");
        const kes_test::CommandResult espeak = kes_test::Run(
            "espeak-ng -w " + wav +
            " 'The quick brown fox jumps over the lazy dog. Seven slow ships sailed south.' 2>&1");
        if (espeak.exitCode != 0)
            return;
        for (const auto& [rate, channels] : std::vector<std::pair<int, int>>{{16000, 1}, {16000, 2}, {48000, 1}, {48000, 2}})
        {
            // Rate and channel count are part of the name, so the four conversions do not
            // overwrite each other.
            const std::string raw = s_dir->File("speech" + std::to_string(rate) + "_" + std::to_string(channels) + ".raw");
            // Peak near -3 dBFS, so that loudness differences of the input do not show as noise.
            const kes_test::CommandResult sox = kes_test::Run(
                "sox " + wav + " -t raw -r " + std::to_string(rate) + " -c " +
                std::to_string(channels) + " -b 16 -e signed-integer " + raw + " norm -3 2>&1");
            // A failed conversion adds no entry, which SetUp notices as a map size below four.
            if (sox.exitCode == 0)
                s_speech[{rate, channels}] = audiotest::ToSamples(audiotest::ReadFile(raw));
        }
    }
    // Also runs after an early return from the set-up, where s_dir is still null and the delete
    // does nothing.
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
        s_speech.clear();
    }
    void SetUp() override
    {
        // The tools are checked again here so that a missing one is named in the failure, before
        // the less specific size check.
        ASSERT_TRUE(kes_test::HaveProgram("espeak-ng"));
        ASSERT_TRUE(kes_test::HaveProgram("sox"));
        ASSERT_EQ(s_speech.size(), 4u) << "espeak-ng or sox failed to make the speech samples";
    }
    // The at() call throws for a format that was not made; SetUp has already made sure that all
    // four are there.
    static const std::vector<int16_t>& Speech(int rate, int channels) { return s_speech.at({rate, channels}); }

    // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite, so the sox
    // output files last as long as the tests.
    static kes_test::TempDir* s_dir;
    static std::map<std::pair<int, int>, std::vector<int16_t>> s_speech;
};

kes_test::TempDir* SpeechCodecTest::s_dir = nullptr;
std::map<std::pair<int, int>, std::vector<int16_t>> SpeechCodecTest::s_speech;

// Encodes whole 20 ms frames; every packet is kept.
std::vector<std::vector<uint8_t>> EncodeAll(IAudioEncoder* encoder, const std::vector<int16_t>& pcm, size_t frameSamples)
{
    std::vector<std::vector<uint8_t>> packets;
    // frameSamples counts the samples of all channels together, for example 1920 for 20 ms of 48
    // kHz stereo. A remainder shorter than a frame is dropped, so the packets may cover slightly
    // less than the input.
    for (size_t off = 0; off + frameSamples <= pcm.size(); off += frameSamples)
    {
        // Ample for the settings used here: the largest packet expected is 640 bytes, from Opus at
        // 256 kbit/s.
        std::vector<uint8_t> out(1500);
        AudioCodecFrame f{};
        f.input = reinterpret_cast<const uint8_t*>(pcm.data() + off);
        f.inputLength = static_cast<uint32_t>(frameSamples * 2);
        f.output = out.data();
        f.outputCapacity = static_cast<uint32_t>(out.size());
        EXPECT_TRUE(AudioEnc_Encode(encoder, &f));
        EXPECT_GT(f.outputLength, 0);
        // The expectations above do not stop the loop, so a zero or negative length must be
        // handled here. It becomes an empty packet instead of being converted to a huge size.
        out.resize(f.outputLength > 0 ? static_cast<size_t>(f.outputLength) : 0);
        packets.push_back(std::move(out));
    }
    return packets;
}

std::vector<int16_t> DecodeAll(IAudioDecoder* decoder, const std::vector<std::vector<uint8_t>>& packets)
{
    std::vector<int16_t> pcm;
    // Room for three 20 ms frames of 48 kHz stereo, at 1920 samples each. The buffer is reused for
    // each packet.
    std::vector<int16_t> out(5760);
    for (const auto& packet : packets)
    {
        AudioCodecFrame f{};
        f.input = packet.data();
        f.inputLength = static_cast<uint32_t>(packet.size());
        f.output = reinterpret_cast<uint8_t*>(out.data());
        f.outputCapacity = static_cast<uint32_t>(out.size() * 2);
        EXPECT_TRUE(AudioDec_Decode(decoder, &f, 0));
        // outputLength is in bytes and the samples are 16 bits, hence the half. Only what this
        // packet produced is copied, not the older contents behind it.
        pcm.insert(pcm.end(), out.begin(), out.begin() + f.outputLength / 2);
    }
    return pcm;
}

struct OpusRow
{
    int channels;
    int rate;
    // Totals over all channels; the test divides by the channel count before it picks an SNR
    // limit.
    std::vector<int> bitrates;
};

// Every bitrate the encode chain can snap to, with 20 ms frames: constant-bitrate packets of
// bitrate / 400 bytes, and speech that decodes back above a bitrate-dependent SNR.
TEST_F(SpeechCodecTest, OpusAtEverySnappingBitrate)
{
    const OpusRow rows[] = {
        {1, 16000, {8000, 12000, 24000, 32000}},
        {1, 48000, {8000, 12000, 24000, 32000, 48000, 64000}},
        {2, 16000, {12000, 24000, 32000, 48000}},
        {2, 48000, {24000, 32000, 48000, 64000, 96000, 128000, 256000}},
    };
    for (const OpusRow& row : rows)
        for (int bitrate : row.bitrates)
        {
            const std::string label = std::to_string(row.channels) + "ch " + std::to_string(row.rate) + " " +
                                      std::to_string(bitrate);
            // The first argument selects the codec: 1 is Opus here, and 3 is AMR-WB in the tests
            // below. The decoder is made with the same values as the encoder.
            Encoder enc(AudioEnc_Create(1, bitrate, row.rate, 16, row.channels));
            Decoder dec(AudioDec_Create(1, bitrate, row.rate, 16, row.channels));
            ASSERT_TRUE(enc && dec) << label;
            const auto& speech = Speech(row.rate, row.channels);
            const auto packets = EncodeAll(enc.get(), speech, static_cast<size_t>(row.rate / 50 * row.channels));
            // The divisor 400 is 50 packets a second times 8 bits, so 24000 bit/s gives exactly 60
            // bytes. A packet of another size means that the encoder is not running at a constant
            // bitrate.
            for (const auto& p : packets)
                ASSERT_EQ(p.size(), static_cast<size_t>(bitrate / 400)) << label;
            const auto decoded = DecodeAll(dec.get(), packets);
            const double snr = SpeechSnr(speech, decoded, row.channels, static_cast<size_t>(row.rate / 100), row.rate);
            std::cout << "opus " << label << ": SNR " << snr << " dB\n";
            // A perceptual codec does not keep the waveform at low rates; at and above 24 kbit/s
            // per channel it must.
            const double perChannel = bitrate / row.channels;
            // Stereo at 64000 is 32000 per channel and must pass 8 dB; stereo at 96000 is 48000
            // per channel and must pass 12 dB; stereo at 12000 is only 6000 per channel and needs
            // 3 dB.
            EXPECT_GT(snr, perChannel >= 48000 ? 12.0 : perChannel >= 24000 ? 8.0 : 3.0) << label;
        }
}

TEST_F(SpeechCodecTest, AmrWbInItsFourModes)
{
    // The sizes are the speech bits of 20 ms rounded up to bytes, plus one header byte. At 6600
    // bit/s that is 132 bits, so 17 bytes and the header make 18; at 23850 it is 477 bits, so 60
    // and 1 make 61.
    struct
    {
        int bitrate;
        size_t bytes;
        double minSnr;
    } const modes[] = {{6600, 18, 5.0}, {12650, 33, 7.0}, {18250, 47, 8.0}, {23850, 61, 8.0}};
    const auto& speech = Speech(16000, 1);
    for (const auto& m : modes)
    {
        Encoder enc(AudioEnc_Create(3, m.bitrate, 16000, 16, 1));
        Decoder dec(AudioDec_Create(3, m.bitrate, 16000, 16, 1));
        ASSERT_TRUE(enc && dec) << m.bitrate;
        const auto packets = EncodeAll(enc.get(), speech, 320);
        for (const auto& p : packets)
            ASSERT_EQ(p.size(), m.bytes) << m.bitrate;
        const double snr = SpeechSnr(speech, DecodeAll(dec.get(), packets), 1, 320, 16000);
        std::cout << "amrwb " << m.bitrate << ": SNR " << snr << " dB\n";
        EXPECT_GT(snr, m.minSnr) << m.bitrate;
    }
}

// The encoder's frames as an .awb storage file (RFC 4867), decoded by the ffmpeg command line
// with FFmpeg's own AMR-WB decoder.
TEST_F(SpeechCodecTest, AmrWbFileDecodedByFfmpeg)
{
    ASSERT_TRUE(kes_test::HaveProgram("ffmpeg"));
    const auto& speech = Speech(16000, 1);
    Encoder enc(AudioEnc_Create(3, 23850, 16000, 16, 1));
    Decoder dec(AudioDec_Create(3, 23850, 16000, 16, 1));
    ASSERT_TRUE(enc && dec);
    const auto packets = EncodeAll(enc.get(), speech, 320);
    // The storage format is this magic line followed by the frames back to back. The packets can
    // be appended unchanged because each already starts with its own header byte.
    std::string file = "#!AMR-WB\n";
    for (const auto& p : packets)
        file.append(reinterpret_cast<const char*>(p.data()), p.size());
    kes_test::TempDir dir("kes-audio");
    audiotest::WriteFile(dir.File("speech.awb"), file.data(), file.size());
    // Naming the codec before -i fixes the decoder. The output is raw 16-bit mono at 16 kHz, so it
    // compares sample by sample with the input.
    const kes_test::CommandResult ffmpeg =
        kes_test::Run("ffmpeg -v error -nostdin -c:a amrwb -i " + dir.File("speech.awb") +
                      " -f s16le -ac 1 -ar 16000 " + dir.File("out.raw") + " 2>&1");
    ASSERT_EQ(ffmpeg.exitCode, 0) << ffmpeg.output;
    const auto theirs = audiotest::ToSamples(audiotest::ReadFile(dir.File("out.raw")));
    // Allows the peer to return up to one 320-sample frame less than was encoded.
    ASSERT_GE(theirs.size(), packets.size() * 320 - 320);
    const double vsInput = SpeechSnr(speech, theirs, 1, 320, 16000);
    // Both sides decode the same packets, so coding loss is common to them and the limit can be
    // far stricter than against the input.
    const double vsOurs = SpeechSnr(DecodeAll(dec.get(), packets), theirs, 1, 0, 16000);
    std::cout << "amrwb by ffmpeg: SNR " << vsInput << " dB against the input, " << vsOurs
              << " dB against the wrapper's decoder\n";
    EXPECT_GT(vsInput, 8.0);
    EXPECT_GT(vsOurs, 20.0);
}

// Opus packets in an Ogg file, decoded by the ffmpeg command line with FFmpeg's own Opus
// decoder (not libopus).
TEST_F(SpeechCodecTest, OpusOggDecodedByFfmpegNativeDecoder)
{
    ASSERT_TRUE(kes_test::HaveProgram("ffmpeg"));
    struct
    {
        int channels;
        int bitrate;
        double minVsInput;
        double minVsOurs; // FFmpeg upsamples SILK-coded speech with a resampler of its own
    } const cases[] = {{1, 32000, 10.0, 8.0}, {1, 64000, 12.0, 30.0}, {2, 64000, 12.0, 30.0}};
    for (const auto& c : cases)
    {
        const std::string label = std::to_string(c.channels) + "ch " + std::to_string(c.bitrate);
        const auto& speech = Speech(48000, c.channels);
        Encoder enc(AudioEnc_Create(1, c.bitrate, 48000, 16, c.channels));
        Decoder dec(AudioDec_Create(1, c.bitrate, 48000, 16, c.channels));
        ASSERT_TRUE(enc && dec);
        const auto packets = EncodeAll(enc.get(), speech, static_cast<size_t>(960 * c.channels));
        kes_test::TempDir dir("kes-audio");
        // Raw Opus packets carry no lengths of their own when simply joined, so they need a
        // container before ffmpeg can read them.
        ASSERT_TRUE(WriteOggOpus(dir.File("speech.ogg"), packets, c.channels, 48000)) << label;
        // In FFmpeg the name opus means the native decoder, while libopus would select the
        // external library and make the comparison less independent.
        const kes_test::CommandResult ffmpeg = kes_test::Run(
            "ffmpeg -v error -nostdin -c:a opus -i " + dir.File("speech.ogg") + " -f s16le -ac " +
            std::to_string(c.channels) + " -ar 48000 " + dir.File("out.raw") + " 2>&1");
        ASSERT_EQ(ffmpeg.exitCode, 0) << ffmpeg.output;
        const auto theirs = audiotest::ToSamples(audiotest::ReadFile(dir.File("out.raw")));
        // One packet may be missing here too; at 48 kHz it is 960 samples for each channel.
        ASSERT_GE(theirs.size(), (packets.size() - 1) * 960 * static_cast<size_t>(c.channels)) << label;
        const double vsInput = SpeechSnr(speech, theirs, c.channels, 480, 48000);
        const double vsOurs = SpeechSnr(DecodeAll(dec.get(), packets), theirs, c.channels, 0, 48000);
        std::cout << "opus " << label << " by ffmpeg: SNR " << vsInput << " dB against the input, " << vsOurs
                  << " dB against the wrapper's decoder\n";
        EXPECT_GT(vsInput, c.minVsInput) << label;
        EXPECT_GT(vsOurs, c.minVsOurs) << label;
    }
}

} // namespace
