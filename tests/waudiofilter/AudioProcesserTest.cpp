// The encode chain: codec choice, packet layout behind the transport audio header, bitrate
// changes, silence suppression and its statistics record.
#include "AudioTestUtil.h"
#include "CaptureLogMgr.h"
#include "ProcesserTestUtil.h"
#include "TickSeam.h"

#include "waudiofilter/encoding/AudioCodecSelect.h"
#include "waudiofilter/encoding/AudioProcesser.h"

#include "avcommon/AVTransHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace audio_filter;
using namespace audiotest;

namespace {

// The length is counted in sample frames, not samples: 16000 Hz and 40 ms give 640 frames, the two
// codec frames of an ordinary packet here. The cast truncates, so a duration that is not a whole
// number of frames loses its last fraction.
std::vector<int16_t> Tone(uint32_t rate, uint16_t channels, double ms, double amplitude = 8000)
{
    const size_t frames = static_cast<size_t>(rate * ms / 1000);
    return Sine(static_cast<int>(rate), channels, {440.0, 660.0}, amplitude, frames);
}

// A square wave of mean magnitude `level`, whatever the channel count.
std::vector<int16_t> Square(uint32_t rate, uint16_t channels, double ms, int16_t level)
{
    // This buffer holds interleaved samples, so the frame count is multiplied by the channel
    // count: 16000 Hz, mono and 40 ms make 640 samples, or 1280 bytes.
    std::vector<int16_t> out(static_cast<size_t>(rate * ms / 1000) * channels);
    // Dividing by the channel count gives the frame index, so both channels of a frame share one
    // sign and a down-mix would not cancel them. The sign flips on each frame while the magnitude
    // stays at the level, which makes the mean exact.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (i / channels) % 2 ? level : static_cast<int16_t>(-level);
    return out;
}

// Used as the chunk size for feeding the encoder: 320 bytes at 16 kHz mono, 1920 at 48 kHz stereo.
// That is half a 20 ms codec frame, so the processer has to gather input across calls.
uint32_t Bytes10ms(const WaveFormatEx& format) { return WaveFormatBytesForMs(format, 10); }

// The nearest bitrate among the rows that the flags allow decides codec, channels and rate
// together. Without flags, 10000 is 2000 from 8000 and 2650 from 12650, so codec 2 at 8000 wins;
// 12000 is only 650 from 12650 and goes to codec 3.
TEST(AudioCodecSelect, SelectionTable)
{
    struct Case
    {
        int64_t requested;
        CodecSelectFlags flags;
        uint32_t bitrate;
        uint8_t codec;
        uint16_t channels;
        uint32_t rate;
    };
    // The members stand in the order header, stereo, 48 kHz. In the cases below codec 1 is chosen
    // only when the header flag is set; the other two then widen the choice to two channels or to
    // 48 kHz.
    const CodecSelectFlags none{}, header{true, false, false}, all{true, true, true};
    const CodecSelectFlags stereo{true, true, false}, wide{true, false, true};
    const Case cases[] = {
        {24000, none, 23850, 3, 1, 16000},
        {6000, none, 6600, 3, 1, 16000},
        {8000, none, 8000, 2, 1, 16000},
        {10000, none, 8000, 2, 1, 16000},
        {12000, none, 12650, 3, 1, 16000},
        {16000, none, 18250, 3, 1, 16000},
        {32000, none, 32000, 2, 1, 16000},
        {1000000, none, 32000, 2, 1, 16000},
        {12000, header, 12000, 1, 1, 16000},
        {16000, header, 16000, 1, 1, 16000},
        {16000, wide, 16000, 1, 1, 48000},
        {24000, header, 24000, 1, 1, 16000},
        {24000, stereo, 24000, 1, 2, 16000},
        {24000, wide, 24000, 1, 1, 48000},
        {24000, all, 24000, 1, 2, 48000},
        {32000, header, 32000, 1, 1, 16000},
        {32000, all, 32000, 1, 2, 48000},
        {48000, all, 48000, 1, 2, 48000},
        {48000, header, 32000, 1, 1, 16000},
        {64000, all, 64000, 1, 2, 48000},
        {100000, all, 128000, 1, 2, 48000}, // 28000 from row 21 beats 36000 from row 20
        {96000, all, 64000, 1, 2, 48000},   // a tie goes to the lower row
        {0, none, 6600, 3, 1, 16000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.requested << " header " << c.flags.header << " stereo "
                                        << c.flags.stereo << " 48k " << c.flags.rate48k);
        // A fresh, zeroed choice for each case keeps the result of the row before from passing for
        // this one.
        CodecChoice choice{};
        ASSERT_TRUE(SelectCodecByBitrate(c.requested, c.flags, &choice));
        EXPECT_EQ(choice.bitrate, c.bitrate);
        EXPECT_EQ(choice.codecId, c.codec);
        EXPECT_EQ(choice.channels, c.channels);
        EXPECT_EQ(choice.sampleRate, c.rate);
    }
}

// Here codec, channels and rate are fixed and only the bitrate moves. For codec 3, 21000 is 2750
// from 18250 and 2850 from 23850, so it snaps down. The steps differ from those of automatic
// selection: codec 2 can snap to 24000, while an unflagged request for 24000 selects codec 3 at
// 23850.
TEST(AudioCodecSelect, SnappingTable)
{
    struct Case
    {
        uint8_t codec;
        uint16_t channels;
        uint32_t rate;
        int64_t requested;
        uint32_t bitrate; // 0: no row
    };
    // For codec 1 in mono at 48 kHz, 56000 lies 8000 from both 48000 and 64000, and 48000 is
    // expected. The last three rows name combinations that have no bitrates at all.
    const Case cases[] = {
        {3, 1, 16000, 0, 6600},
        {3, 1, 16000, 15000, 12650},
        {3, 1, 16000, 21000, 18250},
        {3, 1, 16000, 99999, 23850},
        {2, 1, 16000, 10000, 8000}, // a tie: the first wins
        {2, 1, 16000, 27000, 24000},
        {2, 1, 16000, 40000, 32000},
        {1, 1, 16000, 20000, 24000},
        {1, 1, 16000, 9000, 8000},
        {1, 1, 48000, 56000, 48000},
        {1, 1, 48000, 70000, 64000},
        {1, 2, 16000, 8000, 12000},
        {1, 2, 16000, 60000, 48000},
        {1, 2, 48000, 10000, 24000},
        {1, 2, 48000, 100000, 96000},
        {1, 2, 48000, 200000, 256000},
        {1, 2, 44100, 24000, 0},
        {3, 2, 16000, 24000, 0},
        {0, 1, 16000, 24000, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.codec) << "/" << c.channels << "/" << c.rate << " " << c.requested);
        // Starting from zero lets one expected value serve both checks: where no row exists the
        // call must return false and the output must still read 0.
        uint32_t bitrate = 0;
        EXPECT_EQ(SnapBitrate(c.requested, c.codec, c.channels, c.rate, &bitrate), c.bitrate != 0);
        EXPECT_EQ(bitrate, c.bitrate);
    }
}

// A packet's first six bytes as the header codec reads them.
avcommon::AudioFrameHeader Header(const std::vector<uint8_t>& packet)
{
    // Only a pointer is passed, without a length, so the packet must hold at least six bytes; the
    // callers check the packet count or size before they come here.
    return avcommon::AudioFrameHeader::Read(packet.data());
}

TEST(AudioProcesser, AmrWbByDefaultInPacketsOf128Bytes)
{
    const WaveFormatEx in = Pcm(16000, 1);
    Processer p = MakeProcesser(true, 0, in, in);
    ASSERT_TRUE(p);
    EXPECT_EQ(GetParam(p.get(), AUDIO_PROC_PARAM_CODEC), 3);
    EXPECT_EQ(GetParam(p.get(), AUDIO_PROC_PARAM_BITRATE), 23850);
    EXPECT_EQ(GetParam(p.get(), AUDIO_PROC_PARAM_SAMPLE_RATE), 16000);
    EXPECT_EQ(GetParam(p.get(), AUDIO_PROC_PARAM_CHANNELS), 1);
    EXPECT_EQ(GetParam(p.get(), AUDIO_PROC_PARAM_4104), 1);
    // One codec frame in bytes of PCM: 20 ms at 16 kHz is 320 samples of two bytes each.
    EXPECT_EQ(WAudio_Processer_GetFrameSize(p.get()), 640u);

    const auto packets = EncodePcm(p.get(), Tone(16000, 1, 400), Bytes10ms(in));
    ASSERT_EQ(packets.size(), 10u) << "one packet per 40 ms";
    for (const auto& packet : packets)
    {
        // Six header bytes and two frames of 61 bytes: 23850 bit/s over 20 ms is 477 bits, which
        // fill 60 bytes, and the mode byte comes in front.
        ASSERT_EQ(packet.size(), 128u);
        const auto h = Header(packet);
        EXPECT_EQ(h.codec, 3);
        EXPECT_EQ(packet[0], 0x53) << "codec 3, bit 4, rate code 1";
        EXPECT_EQ(h.durationIndex, 2) << "40 ms";
        EXPECT_EQ(h.extCount, 0);
        // Each AMR-WB frame starts with its mode byte (mode 8, 23.85 kbit/s).
        EXPECT_EQ((packet[6] >> 3) & 0xF, 8);
        // The second frame follows the first with no length field or padding between them, so its
        // mode byte is at offset 67.
        EXPECT_EQ((packet[6 + 61] >> 3) & 0xF, 8);
    }
}

TEST(AudioProcesser, NoPacketAtCapacity127AndTheFramesAreDropped)
{
    const WaveFormatEx in = Pcm(16000, 1);
    Processer p = MakeProcesser(true, 0, in, in);
    ASSERT_TRUE(p);
    const std::vector<int16_t> pcm = Tone(16000, 1, 40);
    // The call offers a full packet's PCM, 1280 bytes, but an output buffer one byte short of the
    // 128 that the packet needs.
    EXPECT_TRUE(EncodePcm(p.get(), pcm, 1280, 127).empty());
    // The two frames went: one more frame is not enough for a packet.
    const std::vector<int16_t> half = Tone(16000, 1, 20);
    // With room for 128 bytes now, a packet would come out here if even one of the earlier frames
    // were still queued. The next 20 ms then complete a new pair.
    EXPECT_TRUE(EncodePcm(p.get(), half, 640, 128).empty());
    EXPECT_EQ(EncodePcm(p.get(), half, 640, 128).size(), 1u);
}

TEST(AudioProcesser, OpusStereo48kWithTheThreeFlags)
{
    Flags flags(true, true, true);
    const WaveFormatEx in = Pcm(48000, 2);
    Processer p = MakeProcesser(true, 0, in, in, flags.Get());
    ASSERT_TRUE(p);
    EXPECT_EQ(GetParam(p.get(), AUDIO_PROC_PARAM_CODEC), 1);
    EXPECT_EQ(GetParam(p.get(), AUDIO_PROC_PARAM_BITRATE), 24000);
    const auto packets = EncodePcm(p.get(), Tone(48000, 2, 200), Bytes10ms(in));
    ASSERT_EQ(packets.size(), 5u);
    for (const auto& packet : packets)
    {
        // At 24000 bit/s a 20 ms frame takes 24000 * 0.02 / 8 = 60 bytes, and two frames share the
        // packet.
        EXPECT_EQ(packet.size(), 6u + 2 * 60);
        // The low four bits hold codec 1, bit 4 is set as in the other codecs' packets, and the
        // top two bits hold 3, where 16 kHz packets carry 1.
        EXPECT_EQ(packet[0], 0xD1);
        EXPECT_EQ(packet[1] & 1, 1) << "stereo";
    }

    // Request 100000: row 21 (128000) and one frame per packet.
    ASSERT_TRUE(SetParam(p.get(), AUDIO_PROC_PARAM_BITRATE, 100000));
    EXPECT_EQ(GetParam(p.get(), AUDIO_PROC_PARAM_BITRATE), 128000);
    const auto wide = EncodePcm(p.get(), Tone(48000, 2, 100), Bytes10ms(in));
    ASSERT_EQ(wide.size(), 5u);
    for (const auto& packet : wide)
    {
        // 128000 bit/s makes 320 bytes per 20 ms frame. With a single frame in each packet, 100 ms
        // of input yields five packets, as many as 200 ms did before.
        EXPECT_EQ(packet.size(), 6u + 320);
        EXPECT_EQ(Header(packet).durationIndex, 1) << "20 ms";
    }
}

TEST(AudioProcesser, HeaderBytesAndTimestampOnTheTickSeam)
{
    TickSeam tick;
    const WaveFormatEx in = Pcm(16000, 1);
    Processer p = MakeProcesser(true, 0, in, in);
    ASSERT_TRUE(p);
    // Exactly one packet's worth of PCM, so no frame is left over between cases and each packet is
    // stamped at the tick set just before it. The constant magnitude fixes the energy level at 47.
    const std::vector<int16_t> pcm = Square(16000, 1, 40, 328); // mean magnitude 328
    struct Case
    {
        uint32_t tick;
        uint32_t timestamp;
    };
    // The timestamp is the tick less the packet's 40 ms, in 27 bits.
    const Case cases[] = {{1000, 960}, {(1u << 27) + 10, (1u << 27) - 30}, {20, (1u << 27) - 20},
                          {0xFFFFFFF0u, (0xFFFFFFF0u - 40) & ((1u << 27) - 1)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tick);
        tick.Set(c.tick);
        const std::vector<std::vector<uint8_t>> packets = EncodePcm(p.get(), pcm, 1280);
        ASSERT_EQ(packets.size(), 1u);
        const std::vector<uint8_t>& packet = packets[0];
        // The duration index 2 sits just above the 27 timestamp bits, and the word is sent low
        // byte first. For tick 1000 it is 960 + 0x10000000 = 0x100003C0, giving the bytes C0 03 00
        // 10.
        const uint32_t word = c.timestamp | 2u << 27;
        // In the second byte the energy level starts at bit 1, hence 47 * 2; bit 0 is the stereo
        // mark and stays clear for mono.
        const uint8_t expected[6] = {0x53,
                                     static_cast<uint8_t>(47 * 2),
                                     static_cast<uint8_t>(word),
                                     static_cast<uint8_t>(word >> 8),
                                     static_cast<uint8_t>(word >> 16),
                                     static_cast<uint8_t>(word >> 24)};
        EXPECT_EQ(std::vector<uint8_t>(packet.begin(), packet.begin() + 6), std::vector<uint8_t>(expected, expected + 6));
    }
}

TEST(AudioProcesser, EnergyOfTheLastTwoPackets)
{
    const WaveFormatEx in = Pcm(16000, 1);
    Processer p = MakeProcesser(true, 0, in, in);
    ASSERT_TRUE(p);
    EXPECT_EQ(WAudio_Processer_GetEnergy(p.get()), 0);
    const std::vector<int16_t> loud = Tone(16000, 1, 40, 32767);
    const std::vector<int16_t> quiet = Square(16000, 1, 40, 328);
    ASSERT_EQ(EncodePcm(p.get(), loud, 1280).size(), 1u);
    EXPECT_EQ(WAudio_Processer_GetEnergy(p.get()), 0) << "one packet is not a pair yet";
    ASSERT_EQ(EncodePcm(p.get(), quiet, 1280).size(), 1u);
    // The mean magnitude of a sine is its amplitude times 2 / pi, here about 20860. The quiet
    // square wave needs no such step, since its level of 47 is the one seen in the header bytes.
    const int32_t loudLevel = EnergyLevelOfMean(32767 * 2 / 3.14159265);
    // The result is the mean of the two packets' levels, not the level of their joint mean
    // magnitude, and integer division drops any half.
    EXPECT_EQ(WAudio_Processer_GetEnergy(p.get()), (loudLevel + 47) / 2);
}

TEST(AudioProcesser, FixedCodecsAndTheirDefaultBitrates)
{
    struct Case
    {
        uint8_t codec;
        uint32_t rate;
        uint16_t channels;
        // The value doubles as the expected outcome of creation: a row with -1 must yield no
        // processer, and its packet size is not looked at.
        int32_t bitrate; // -1: Init fails
        size_t packetBytes;
    };
    const Case cases[] = {
        {1, 16000, 1, 24000, 6 + 2 * 60},
        {1, 16000, 2, 32000, 6 + 2 * 80},
        {1, 48000, 1, 32000, 6 + 2 * 80},
        {1, 48000, 2, 64000, 6 + 2 * 160},
        {3, 16000, 1, 23850, 128},
        {0, 16000, 1, 256000, 6 + 640}, // PCM takes every whole frame at once
        {0, 48000, 2, 1536000, 6 + 3840}, // above 64 kbit/s: one frame per packet
        {2, 16000, 1, 32000, 6 + 2 * 80},
        {2, 48000, 1, -1, 0},             // G.722.1 needs mono 16 kHz
        {2, 16000, 2, -1, 0},
        {3, 48000, 1, -1, 0},             // AMR-WB needs mono 16 kHz
        {3, 16000, 2, -1, 0},
        {1, 44100, 1, -1, 0},
        {9, 16000, 1, -1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.codec) << "/" << c.rate << "/" << c.channels);
        // Capture stays at 16 kHz mono in every case, so the rows with another encode format also
        // pass through a conversion of rate or channels before the codec.
        const WaveFormatEx in = Pcm(16000, 1);
        const WaveFormatEx enc = Pcm(c.rate, c.channels);
        Processer p = MakeProcesser(false, c.codec, in, enc);
        ASSERT_EQ(p != nullptr, c.bitrate >= 0);
        if (!p)
            continue;
        EXPECT_EQ(GetParam(p.get(), AUDIO_PROC_PARAM_BITRATE), c.bitrate);
        // Each call brings 20 ms, one codec frame at a time, so even PCM gets only one frame per
        // packet. The capacity of 8000 leaves room for the largest packet, 3846 bytes.
        const auto packets = EncodePcm(p.get(), Tone(16000, 1, 200), 640, 8000);
        ASSERT_FALSE(packets.empty());
        EXPECT_EQ(packets[0].size(), c.packetBytes);
    }
}

TEST(AudioProcesser, CaptureFormatsOutsideSixteenAndFortyEightKilohertzFail)
{
    // The first two formats fail on their sample rate; the third has an accepted rate and fails on
    // its three channels.
    for (const WaveFormatEx& in : {Pcm(8000, 1), Pcm(44100, 2), Pcm(16000, 3)})
        EXPECT_FALSE(MakeProcesser(true, 0, in, in)) << in.nSamplesPerSec << "/" << in.nChannels;
    EXPECT_EQ(WAudio_Processer_Create(true, nullptr, nullptr), nullptr);
}

TEST(AudioProcesser, SnappingAndParameters)
{
    const WaveFormatEx in = Pcm(16000, 1);
    Processer opus = MakeProcesser(false, 1, in, in);
    ASSERT_TRUE(opus);
    // A request between two steps still succeeds; the caller learns the bitrate really in use only
    // by reading the parameter back.
    EXPECT_TRUE(SetParam(opus.get(), AUDIO_PROC_PARAM_BITRATE, 20000));
    EXPECT_EQ(GetParam(opus.get(), AUDIO_PROC_PARAM_BITRATE), 24000);
    EXPECT_TRUE(SetParam(opus.get(), AUDIO_PROC_PARAM_BITRATE, 9000));
    EXPECT_EQ(GetParam(opus.get(), AUDIO_PROC_PARAM_BITRATE), 8000);
    const auto packets = EncodePcm(opus.get(), Tone(16000, 1, 40), 640);
    ASSERT_EQ(packets.size(), 1u);
    // The size shows that the encoder itself follows the snapped value: 8000 bit/s over 20 ms is
    // 20 bytes per frame.
    EXPECT_EQ(packets[0].size(), 6u + 2 * 20);
    EXPECT_EQ(GetParam(opus.get(), AUDIO_PROC_PARAM_CODEC), 1) << "a fixed codec stays";

    Processer pcm = MakeProcesser(false, 0, in, in);
    ASSERT_TRUE(pcm);
    // PCM has its bitrate fixed by the format, 16000 * 16 bits = 256000, so a request is refused
    // and leaves that figure as it was.
    EXPECT_FALSE(SetParam(pcm.get(), AUDIO_PROC_PARAM_BITRATE, 24000));
    EXPECT_TRUE(SetParam(pcm.get(), AUDIO_PROC_PARAM_4105, 7));
    EXPECT_EQ(GetParam(pcm.get(), AUDIO_PROC_PARAM_BITRATE), 256000);
    int32_t v = 1;
    EXPECT_FALSE(WAudio_Processer_SetParam(pcm.get(), AUDIO_PROC_PARAM_VAD, &v, 2)) << "size other than 4";
    EXPECT_FALSE(WAudio_Processer_GetParam(pcm.get(), AUDIO_PROC_PARAM_CODEC, &v, 8));
    EXPECT_FALSE(SetParam(pcm.get(), 4100, 1));
    EXPECT_EQ(GetParam(pcm.get(), 4105), -1) << "4105 cannot be read";
    EXPECT_EQ(GetParam(pcm.get(), 4100), -1);
    EXPECT_TRUE(SetParam(pcm.get(), AUDIO_PROC_PARAM_VAD, 0x101)); // the low byte counts
    EXPECT_EQ(GetParam(pcm.get(), AUDIO_PROC_PARAM_VAD), 1);
    // The value is not zero, but its low byte is, so this switches detection off.
    EXPECT_TRUE(SetParam(pcm.get(), AUDIO_PROC_PARAM_VAD, 0x100));
    EXPECT_EQ(GetParam(pcm.get(), AUDIO_PROC_PARAM_VAD), 0);
}

TEST(AudioProcesser, AutoSelectFollowsBitrateRequestsAcrossCodecs)
{
    Flags flags(true, false, false);
    const WaveFormatEx in = Pcm(16000, 1);
    Processer p = MakeProcesser(true, 0, in, in, flags.Get());
    ASSERT_TRUE(p);
    EXPECT_EQ(GetParam(p.get(), AUDIO_PROC_PARAM_CODEC), 1);
    // The header flag allows codec 1 without forcing it: 6600 of codec 3 is nearer to 6000 than
    // any step of codec 1, so the codec changes along with the bitrate.
    ASSERT_TRUE(SetParam(p.get(), AUDIO_PROC_PARAM_BITRATE, 6000));
    EXPECT_EQ(GetParam(p.get(), AUDIO_PROC_PARAM_CODEC), 3);
    EXPECT_EQ(GetParam(p.get(), AUDIO_PROC_PARAM_BITRATE), 6600);
    auto packets = EncodePcm(p.get(), Tone(16000, 1, 40), 640);
    ASSERT_EQ(packets.size(), 1u);
    // 6600 bit/s over 20 ms is 132 bits, which take 17 bytes, and the mode byte makes 18.
    EXPECT_EQ(packets[0].size(), 6u + 2 * 18);
    ASSERT_TRUE(SetParam(p.get(), AUDIO_PROC_PARAM_BITRATE, 32000));
    // With the header flag set, 32000 goes to codec 1; without it the same request would select
    // codec 2.
    EXPECT_EQ(GetParam(p.get(), AUDIO_PROC_PARAM_CODEC), 1);
    packets = EncodePcm(p.get(), Tone(16000, 1, 40), 640);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].size(), 6u + 2 * 80);
}

// Without the header flag, requests near 8 and 32 kbit/s choose G.722.1: each packet carries
// two frames exactly as the codec factory's G.722.1 encoder makes them from the same PCM.
TEST(AudioProcesser, AutoSelectSendsG7221)
{
    const WaveFormatEx in = Pcm(16000, 1);
    Processer p = MakeProcesser(true, 0, in, in);
    ASSERT_TRUE(p);
    const std::vector<int16_t> pcm = Tone(16000, 1, 200);
    struct
    {
        int32_t requested, bitrate;
        size_t frameBytes;
    } const cases[] = {{8000, 8000, 20}, {10000, 8000, 20}, {32000, 32000, 80}, {1000000, 32000, 80}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.requested);
        ASSERT_TRUE(SetParam(p.get(), AUDIO_PROC_PARAM_BITRATE, c.requested));
        ASSERT_EQ(GetParam(p.get(), AUDIO_PROC_PARAM_CODEC), AUDIO_CODEC_G7221);
        EXPECT_EQ(GetParam(p.get(), AUDIO_PROC_PARAM_BITRATE), c.bitrate);
        // A change of bitrate starts a new encoder; the same bitrate keeps the running one.
        if (c.requested != c.bitrate)
            continue;
        const auto packets = EncodePcm(p.get(), pcm, 640);
        ASSERT_EQ(packets.size(), 5u);
        // An encoder carries state from frame to frame, so the reference must be as new as the one
        // in the processer and must see the same frames in the same order. Hence one reference per
        // encoded case, fed the PCM from its start.
        IAudioEncoder* reference = AudioEnc_Create(AUDIO_CODEC_G7221, c.bitrate, 16000, 16, 1);
        ASSERT_NE(reference, nullptr);
        for (size_t i = 0; i < packets.size(); ++i)
        {
            ASSERT_EQ(packets[i].size(), 6 + 2 * c.frameBytes);
            EXPECT_EQ(packets[i][0], 0x52) << "codec 2, rate code 1";
            for (size_t k = 0; k < 2; ++k)
            {
                std::vector<uint8_t> frame(c.frameBytes);
                AudioCodecFrame f{};
                // Frame k of packet i is frame 2i + k of the input, at 320 samples each: packet 3,
                // frame 1 starts at sample 2240. The pointer steps in samples, while the input
                // length is in bytes.
                f.input = reinterpret_cast<const uint8_t*>(pcm.data() + (2 * i + k) * 320);
                f.inputLength = 640;
                f.output = frame.data();
                f.outputCapacity = static_cast<uint32_t>(frame.size());
                ASSERT_TRUE(AudioEnc_Encode(reference, &f));
                EXPECT_TRUE(std::equal(frame.begin(), frame.end(), packets[i].begin() + 6 + k * c.frameBytes))
                    << "packet " << i << " frame " << k;
            }
        }
        AudioEnc_Destroy(reference);
    }
}

TEST(AudioProcesser, BufferedPcmIsDroppedOnACodecChange)
{
    const WaveFormatEx in = Pcm(16000, 1);
    Processer p = MakeProcesser(true, 0, in, in);
    ASSERT_TRUE(p);
    EXPECT_TRUE(EncodePcm(p.get(), Tone(16000, 1, 20), 640).empty()); // one frame waits
    // Without flags 12000 selects codec 3 at 12650, so the codec id stays the same; the new
    // bitrate alone is enough to drop the waiting PCM.
    ASSERT_TRUE(SetParam(p.get(), AUDIO_PROC_PARAM_BITRATE, 12000));
    EXPECT_TRUE(EncodePcm(p.get(), Tone(16000, 1, 20), 640).empty()) << "the waiting frame was dropped";
    EXPECT_EQ(EncodePcm(p.get(), Tone(16000, 1, 20), 640).size(), 1u);
}

TEST(AudioProcesser, SilenceSuppressesPacketsAfter250Frames)
{
    const WaveFormatEx in = Pcm(16000, 1);
    Processer p = MakeProcesser(true, 0, in, in);
    ASSERT_TRUE(p);
    ASSERT_TRUE(SetParam(p.get(), AUDIO_PROC_PARAM_VAD, 1));
    // These 640 zero samples are two frames, one whole packet, so each call gives exactly one
    // packet or, once suppressed, none. The limit of 250 frames is five seconds of silence.
    const std::vector<int16_t> silence(640, 0);
    // Packets 1 to 124 hold frames 1 to 248; packet 125 holds frames 249 and 250: frame 249
    // is not yet silence, so it still goes out. Packet 126 (frames 251, 252) is suppressed.
    for (int packet = 1; packet <= 125; ++packet)
        ASSERT_EQ(EncodePcm(p.get(), silence, 1280).size(), 1u) << "packet " << packet;
    for (int packet = 126; packet <= 140; ++packet)
        ASSERT_TRUE(EncodePcm(p.get(), silence, 1280).empty()) << "packet " << packet;
    const std::vector<int16_t> voice = Tone(16000, 1, 40, 12000);
    // The first voiced packet goes out at once, with no run of voice needed to end the
    // suppression.
    EXPECT_EQ(EncodePcm(p.get(), voice, 1280).size(), 1u);
    ASSERT_TRUE(SetParam(p.get(), AUDIO_PROC_PARAM_VAD, 0));
    EXPECT_EQ(EncodePcm(p.get(), silence, 1280).size(), 1u) << "no suppression without detection";
}

TEST(AudioProcesser, EncodeRecordEveryFiveSeconds)
{
    TickSeam tick;
    // Set before the processer exists, so its statistics window cannot start from the real clock.
    tick.Set(50000);
    frametest::CaptureLogMgr log;
    const WaveFormatEx in = Pcm(16000, 1);
    Processer p = MakeProcesser(true, 0, in, in);
    ASSERT_TRUE(p);
    const std::vector<int16_t> quiet = Square(16000, 1, 40, 328);
    // 125 packets over 4960 ms, one at 4980 ms, then one at 5020 ms.
    for (int i = 0; i < 125; ++i)
    {
        tick.Set(50000 + 40 * static_cast<uint32_t>(i));
        ASSERT_EQ(EncodePcm(p.get(), quiet, 1280).size(), 1u);
    }
    // The window is checked as packets are encoded. At 4980 ms it is still short of five seconds,
    // so this packet is only added to the sums.
    tick.Set(54980);
    ASSERT_EQ(EncodePcm(p.get(), quiet, 1280).size(), 1u);
    EXPECT_EQ(log.Count("audioenc"), 0u);
    tick.Set(55020);
    // The packet that closes the window is counted in it: 125 + 1 + 1 = 127. The rate is cut to
    // whole kbit/s, 130048 / 5020 = 25.9 giving 25, and the energy averages to 47 because each
    // packet has that level.
    ASSERT_EQ(EncodePcm(p.get(), quiet, 1280).size(), 1u);
    ASSERT_EQ(log.Count("audioenc"), 1u) << testing::PrintToString(log.Lines());
    // 127 packets of 128 bytes over about 5020 ms: 130048 bits make 25 kbit/s.
    EXPECT_EQ(log.Count("{\"title\":\"audioenc\",\"codid\":3,\"encbr\":25,\"aveng\":47}"), 1u);
    tick.Set(55060);
    ASSERT_EQ(EncodePcm(p.get(), quiet, 1280).size(), 1u);
    EXPECT_EQ(log.Count("audioenc"), 1u) << "a new window began";
}

TEST(AudioProcesser, NullProcesserIsHarmless)
{
    AudioCodecFrame frame{};
    // A valid value with the right size of 4 leaves the null processer as the only reason for the
    // parameter calls to fail.
    int32_t v = 0;
    EXPECT_FALSE(WAudio_Processer_Encode(nullptr, &frame));
    EXPECT_FALSE(WAudio_Processer_SetParam(nullptr, AUDIO_PROC_PARAM_VAD, &v, 4));
    EXPECT_FALSE(WAudio_Processer_GetParam(nullptr, AUDIO_PROC_PARAM_CODEC, &v, 4));
    // The getters without a success flag answer zero, the same energy that a new processer reports
    // before its first pair of packets.
    EXPECT_EQ(WAudio_Processer_GetEnergy(nullptr), 0);
    EXPECT_EQ(WAudio_Processer_GetFrameSize(nullptr), 0u);
    WAudio_Processer_Destroy(nullptr);
    EXPECT_EQ(WAudio_Encoder_GetCount(), 0);
    EXPECT_EQ(WAudio_Encoder_GetInfo(0, nullptr, nullptr, nullptr, 0), 0);
}

} // namespace
