// Play-out sources: buffering up to the start delay, repaired packets out of order,
// interruptions, bad packets, decoder switches, volume and energy.
#include "CaptureLogMgr.h"
#include "SourceTestUtil.h"
#include "TickSeam.h"

#include "waudiofilter/mixing/AudioGroup.h"
#include "waudiofilter/mixing/EncodedAudioSource.h"
#include "waudiofilter/mixing/RawAudioSource.h"

#include "avcommon/AVPlaySyncTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <vector>

using namespace audio_filter;
using namespace audiotest;

namespace {

constexpr uint32_t k10ms16k = 160;

// A source of its own with its own allocator, in a 16 kHz mono group's format unless told.
struct SourceUnderTest
{
    explicit SourceUnderTest(uint32_t rate = 16000, uint16_t channels = 1) { source.Init(&allocator, Pcm(rate, channels)); }
    bool Write(const std::vector<uint8_t>& packet) { return source.Write(packet.data(), static_cast<uint32_t>(packet.size())); }
    std::vector<int16_t> Read(uint32_t samples)
    {
        std::vector<int16_t> out(samples, 0x5555);
        EXPECT_EQ(source.Read(out.data(), samples * 2), samples * 2);
        return out;
    }
    AudioBufferAllocator allocator{5};
    EncodedAudioSource source{7};
};

std::vector<int16_t> Slice(const std::vector<int16_t>& pcm, size_t from, size_t count)
{
    return {pcm.begin() + static_cast<long>(from), pcm.begin() + static_cast<long>(from + count)};
}

TEST(EncodedSource, PlaysOnceTheStartDelayIsBuffered)
{
    SourceUnderTest s;
    const auto packets = TonePackets(400);
    ASSERT_GE(packets.size(), 4u);
    EXPECT_TRUE(s.Write(packets[0]));
    EXPECT_EQ(s.source.GetBufferedMs(), 40u);
    EXPECT_FALSE(s.source.IsPlaying());
    EXPECT_TRUE(AllZero(s.Read(k10ms16k))) << "not playing: silence";
    EXPECT_EQ(s.source.GetBufferedMs(), 40u) << "a read while buffering takes nothing";
    EXPECT_TRUE(s.Write(packets[1]));
    EXPECT_TRUE(s.source.IsPlaying());
    EXPECT_FALSE(AllZero(s.Read(k10ms16k)));
}

TEST(EncodedSource, ShortReadsPlaySilenceAndBufferAgain)
{
    frametest::CaptureLogMgr log;
    SourceUnderTest s;
    const auto packets = TonePackets(400);
    s.Write(packets[0]);
    s.Write(packets[1]);
    // 80 ms buffered; a 100 ms read ends short with 20 ms of silence.
    const auto block = s.Read(1600);
    EXPECT_FALSE(AllZero(Slice(block, 1100, 180)));
    EXPECT_TRUE(AllZero(Slice(block, 1280, 320)));
    EXPECT_EQ(log.Count("Play Stop"), 1u);
    EXPECT_FALSE(s.source.IsPlaying());
    s.Write(packets[2]);
    EXPECT_TRUE(AllZero(s.Read(k10ms16k))) << "buffering up to the start delay again";
}

TEST(EncodedSource, TimestampJumpsStartAnInterruptionAndTheNextStepEndsIt)
{
    TickSeam tick;
    tick.Set(100000);
    frametest::CaptureLogMgr log;
    SourceUnderTest s;
    auto packets = TonePackets(400);
    // Timestamps 1000, 1040, then a jump of 100 (more than 40 + 40), then regular steps.
    const uint32_t stamps[] = {1000, 1040, 1140, 1180, 1220};
    for (size_t i = 0; i < 5; ++i)
        s.Write(WithTimestamp(packets[i], stamps[i]));
    CAVPlaySyncTime clock;
    s.source.SetSyncTime(&clock);
    s.Read(1280); // packets 1 and 2
    // The clock runs on from the anchor with the tick.
    EXPECT_GE(clock.GetPlayTime(), 1040u);
    EXPECT_LE(clock.GetPlayTime(), 1045u);
    EXPECT_EQ(log.Count("audiostuck"), 0u);
    tick.Advance(30);
    s.Read(640); // packet 3: the jump starts an interruption
    EXPECT_GE(clock.GetPlayTime(), 1140u);
    EXPECT_LE(clock.GetPlayTime(), 1145u);
    EXPECT_EQ(log.Count("audiostuck"), 0u);
    tick.Advance(40);
    s.Read(640); // packet 4: a regular step ends it, and the first one is reported at once
    ASSERT_EQ(log.Count("audiostuck"), 1u);
    EXPECT_EQ(log.Count("{\"title\":\"audiostuck\",\"srcid\":7,\"stuckcount\":1,\"stucktime\":"), 1u);
}

// The transport hands a repaired packet on after the ones sent later: it plays in its place
// while they wait, is dropped once a later one was taken or the source ran dry without it, and
// a stamp far behind is a new timeline that plays after what is queued.
TEST(EncodedSource, RepairedPacketsPlayInTheirPlaceUnlessTooLate)
{
    const auto tone = TonePackets(400);
    ASSERT_GE(tone.size(), 6u);
    std::vector<std::vector<uint8_t>> packets;
    for (size_t i = 0; i < 6; ++i)
        packets.push_back(WithTimestamp(tone[i], 134217700 + 40 * static_cast<uint32_t>(i))); // across the wrap
    std::vector<int16_t> inOrder;
    {
        SourceUnderTest reference;
        for (size_t i = 0; i < 4; ++i)
            reference.Write(packets[i]);
        inOrder = reference.Read(4 * 640);
    }
    SourceUnderTest s;
    ASSERT_TRUE(s.Write(packets[0]));
    ASSERT_TRUE(s.Write(packets[2]));
    ASSERT_TRUE(s.Write(packets[3]));
    ASSERT_TRUE(s.Write(packets[1])) << "repaired while the later ones wait";
    EXPECT_EQ(s.source.GetBufferedMs(), 160u);
    EXPECT_EQ(s.Read(4 * 640), inOrder) << "played in its place";

    ASSERT_TRUE(s.Write(packets[5]));
    s.Read(640);
    EXPECT_FALSE(s.Write(packets[4])) << "a later packet was taken: too late";
    EXPECT_FALSE(s.Write(packets[2])) << "played already";
    EXPECT_EQ(s.source.GetBufferedMs(), 0u);
    EXPECT_TRUE(s.Write(WithTimestamp(tone[4], 5000))) << "far behind: a new timeline";
    EXPECT_EQ(s.source.GetBufferedMs(), 40u);

    // Run dry, a source starts again from what came after the gap.
    s.Read(2 * 640);
    ASSERT_FALSE(s.source.IsPlaying());
    ASSERT_TRUE(s.Write(WithTimestamp(tone[5], 5080)));
    EXPECT_FALSE(s.Write(WithTimestamp(tone[4], 5040))) << "its place has passed";
    EXPECT_TRUE(s.Write(WithTimestamp(tone[4], 5120))) << "in order, it still counts";
    EXPECT_EQ(s.source.GetBufferedMs(), 80u);
}

// After a stall upstream the packets held up come in one burst: a source that ran dry starts
// again from the start delay's worth of the newest; the older ones of the burst are stale. A
// source that has not run dry keeps what it is given.
TEST(EncodedSource, StartingAgainAfterRunningDryDropsTheStaleOnesOfTheBurst)
{
    const auto tone = TonePackets(400);
    ASSERT_GE(tone.size(), 7u);
    std::vector<std::vector<uint8_t>> packets;
    for (size_t i = 0; i < 7; ++i)
        packets.push_back(WithTimestamp(tone[i], 2000 + 40 * static_cast<uint32_t>(i)));
    TickSeam tick;
    tick.Set(100000);
    SourceUnderTest s;
    CAVPlaySyncTime clock; // told the stamp of each packet played
    s.source.SetSyncTime(&clock);
    s.Write(packets[0]);
    s.Write(packets[1]);
    s.Read(2 * 640);
    s.Read(160);
    ASSERT_FALSE(s.source.IsPlaying()) << "ran dry";
    for (size_t i = 2; i < 7; ++i)
        ASSERT_TRUE(s.Write(packets[i]));
    EXPECT_EQ(s.source.GetBufferedMs(), 80u);
    s.Read(640);
    EXPECT_EQ(clock.GetPlayTime(), 2200u) << "the fifth packet of the burst plays first";
    s.Read(640);
    EXPECT_EQ(clock.GetPlayTime(), 2240u);

    SourceUnderTest fresh;
    for (size_t i = 0; i < 5; ++i)
        fresh.Write(packets[i]);
    EXPECT_EQ(fresh.source.GetBufferedMs(), 200u) << "never ran dry: nothing dropped";
}

TEST(EncodedSource, DecodeRecordEveryFiveSeconds)
{
    TickSeam tick;
    tick.Set(500000);
    frametest::CaptureLogMgr log;
    SourceUnderTest s;
    const auto packets = TonePackets(5600); // a 440 Hz tone at 8000: header energy 77
    ASSERT_EQ(packets.size(), 140u);
    s.Write(packets[0]);
    s.Write(packets[1]);
    // One packet in, 40 ms out, every 40 ms: the window opens at the first decode (500000)
    // and closes on the first decode more than 4999 ms later (505000), over 126 packets of
    // 1280 bytes of PCM.
    for (size_t i = 2; i < packets.size() && log.Count("audiodec") == 0; ++i)
    {
        tick.Set(500000 + 40 * static_cast<uint32_t>(i - 2));
        s.Write(packets[i]);
        s.Read(640);
    }
    ASSERT_EQ(log.Count("audiodec"), 1u);
    std::string record;
    for (const auto& line : log.Lines())
        if (line.find("audiodec") != std::string::npos)
            record = line.substr(line.find('{'));
    int decbr = 0, aveng = 0;
    ASSERT_EQ(std::sscanf(record.c_str(), "{\"title\":\"audiodec\",\"codid\":3,\"decbr\":%d,\"aveng\":%d}", &decbr,
                          &aveng),
              2)
        << record;
    EXPECT_GE(decbr, 255) << "126 * 1280 bytes * 8 over about 5000 ms: 16-bit PCM at 16 kHz";
    EXPECT_LE(decbr, 259);
    EXPECT_EQ(aveng, 77);
}

TEST(EncodedSource, OverflowShedsDownToTheStartDelay)
{
    frametest::CaptureLogMgr log;
    SourceUnderTest s;
    const auto packets = TonePackets(2600);
    ASSERT_EQ(packets.size(), 65u);
    for (size_t i = 0; i < 63; ++i)
        ASSERT_TRUE(s.Write(packets[i]));
    EXPECT_EQ(s.source.GetBufferedMs(), 2520u);
    EXPECT_TRUE(s.Write(packets[63]));
    // Shed to the start delay (80), then the new packet.
    EXPECT_EQ(s.source.GetBufferedMs(), 120u);
    EXPECT_EQ(log.Count("EncodedAudioSource Buffer Overflow,BufferDelay = 2520,MaxDelay = 2500."), 1u);
}

// Both packet mends: packets whose further header bytes leave no payload, and 40 or 60 ms
// packets with fewer payload bytes than frames. Each is discarded (or, with enough bytes for
// one-byte frames, handed to the decoder), nothing is read past or divided by zero, and the
// next good packets play exactly as they would have alone.
TEST(EncodedSource, BadPacketsAreDiscardedAndTheNextGoodPacketPlays)
{
    const auto good = TonePackets(200);
    ASSERT_GE(good.size(), 3u);
    std::vector<int16_t> reference;
    {
        SourceUnderTest s;
        s.Write(good[0]);
        s.Write(good[1]);
        reference = s.Read(1280);
        ASSERT_FALSE(AllZero(reference));
    }
    struct Case
    {
        const char* name;
        std::vector<uint8_t> packet;
        bool accepted; // by Write
    };
    std::vector<Case> cases;
    for (uint8_t ext = 1; ext <= 7; ++ext)
    {
        std::vector<uint8_t> packet(good[0].begin(), good[0].begin() + 7);
        auto h = avcommon::AudioFrameHeader::Read(packet.data());
        h.extCount = ext;
        h.Write(packet.data());
        cases.push_back({"7 bytes, further bytes", packet, true});
    }
    for (uint8_t index : {2, 3})
    {
        for (uint32_t bytes = 0; bytes <= 3; ++bytes)
        {
            std::vector<uint8_t> packet(good[0].begin(), good[0].begin() + 6 + bytes);
            auto h = avcommon::AudioFrameHeader::Read(packet.data());
            h.durationIndex = index;
            h.Write(packet.data());
            cases.push_back({index == 2 ? "40 ms, payload bytes" : "60 ms, payload bytes", packet, bytes > 0});
        }
    }
    for (const Case& c : cases)
    {
        const auto h = avcommon::AudioFrameHeader::Read(c.packet.data());
        SCOPED_TRACE(testing::Message() << c.name << " " << int(h.extCount) << " / " << c.packet.size() - 6);
        SourceUnderTest s;
        EXPECT_EQ(s.Write(c.packet), c.accepted);
        s.Write(good[0]);
        s.Write(good[1]);
        // A long read ends short; the good packets' audio is in it, at a frame boundary.
        const auto out = s.Read(16000);
        bool found = false;
        for (size_t off = 0; off + reference.size() <= out.size() && !found; off += 320)
            found = std::equal(reference.begin(), reference.end(), out.begin() + static_cast<long>(off));
        EXPECT_TRUE(found);
    }
}

TEST(EncodedSource, SixBytePacketsAreRefused)
{
    SourceUnderTest s;
    const auto packets = TonePackets(40);
    EXPECT_FALSE(s.Write(std::vector<uint8_t>(packets[0].begin(), packets[0].begin() + 6)));
    EXPECT_FALSE(s.source.Write(nullptr, 100));
    EXPECT_EQ(s.source.GetBufferedMs(), 0u);
    EncodedAudioSource uninitialised(9);
    EXPECT_FALSE(uninitialised.Write(packets[0].data(), static_cast<uint32_t>(packets[0].size())));
}

double LevelAt(const std::vector<int16_t>& pcm, double hz, uint32_t rate)
{
    return ToneAmplitude(std::vector<double>(pcm.begin(), pcm.end()), static_cast<int>(rate), hz);
}

TEST(EncodedSource, SwitchFromAmrWbToOpusStereoAndBack)
{
    TickSeam tick;
    tick.Set(200000);
    Flags flags(true, true, true);
    const auto amr1 = TonePackets(400);
    const auto opus = TonePackets(400, true, 0, 48000, 2, flags.Get());
    const auto amr2 = TonePackets(400);
    ASSERT_FALSE(opus.empty());
    ASSERT_EQ(opus[0][0], 0xD1);
    SourceUnderTest s; // 16 kHz mono
    for (const auto* part : {&amr1, &opus, &amr2})
        for (const auto& packet : *part)
            ASSERT_TRUE(s.Write(packet));
    std::vector<int16_t> out;
    for (int block = 0; block < 120; ++block)
    {
        tick.Set(200000); // no shedding: the buffered time stays where it is
        const auto pcm = s.Read(k10ms16k);
        out.insert(out.end(), pcm.begin(), pcm.end());
    }
    ASSERT_EQ(out.size(), 3u * 6400);
    // The middle of each part, away from codec start-up: AMR-WB carries the 440 Hz tone; the
    // Opus part is down-mixed (440 and 660 Hz at half level each) and resampled to 16 kHz.
    const auto first = Slice(out, 1600, 3200);
    const auto middle = Slice(out, 6400 + 1600, 3200);
    const auto last = Slice(out, 12800 + 1600, 3200);
    EXPECT_NEAR(LevelAt(first, 440, 16000), 8000, 2500);
    EXPECT_NEAR(LevelAt(middle, 440, 16000), 4000, 1200);
    EXPECT_NEAR(LevelAt(middle, 660, 16000), 4000, 1200);
    // Back on AMR-WB the decoder matches the group's format: no converter may stay.
    EXPECT_NEAR(LevelAt(last, 440, 16000), 8000, 2500);
    EXPECT_LT(LevelAt(last, 660, 16000), 800);
    EXPECT_NEAR(ZeroCrossingHz(std::vector<double>(last.begin(), last.end()), 16000), 440, 20);
}

TEST(EncodedSource, VolumeScalesAndSaturates)
{
    const auto packets = TonePackets(200, true, 0, 16000, 1, nullptr, 24000);
    auto readAt = [&](int32_t volume) {
        SourceUnderTest s;
        s.source.SetVolume(volume);
        EXPECT_EQ(s.source.GetVolume(), volume);
        for (const auto& p : packets)
            s.Write(p);
        return s.Read(1600);
    };
    const auto unity = readAt(80);
    ASSERT_GT(*std::max_element(unity.begin(), unity.end()), 16384) << "loud enough to leave 16 bits at 160";
    struct Case
    {
        int32_t volume;
        int (*expected)(int);
    };
    const Case cases[] = {
        {40, [](int s) { return static_cast<int>(std::trunc(s * 40.0 / 80)); }},
        {0, [](int) { return 0; }},
        {160, [](int s) { return std::clamp(s * 2, -32767, 32767); }},
        {240, [](int s) { return std::clamp(s * 3, -32767, 32767); }},
    };
    for (const Case& c : cases)
    {
        const auto out = readAt(c.volume);
        ASSERT_EQ(out.size(), unity.size());
        size_t wrong = 0;
        for (size_t i = 0; i < out.size(); ++i)
            wrong += out[i] != c.expected(unity[i]) ? 1 : 0;
        EXPECT_EQ(wrong, 0u) << "volume " << c.volume;
    }
}

TEST(EncodedSource, HeaderEnergyIsTheMeanOfTheLastTwoPackets)
{
    SourceUnderTest s;
    auto packets = TonePackets(200);
    auto withEnergy = [](std::vector<uint8_t> p, int energy) {
        auto h = avcommon::AudioFrameHeader::Read(p.data());
        h.encoderFields = static_cast<uint16_t>((h.encoderFields & 0x1F) | energy << 5);
        h.Write(p.data());
        return p;
    };
    s.Write(withEnergy(packets[0], 60));
    EXPECT_EQ(s.source.GetEnergy(), 0);
    s.Write(withEnergy(packets[1], 31));
    EXPECT_EQ(s.source.GetEnergy(), 45);
    s.Write(withEnergy(packets[2], 90));
    EXPECT_EQ(s.source.GetEnergy(), 45) << "one more is not a pair";
}

TEST(RawSource, ConvertsAndPlays)
{
    TickSeam tick;
    tick.Set(300000);
    Group group = MakeGroup(16000, 1);
    const WaveFormatEx in = Pcm(48000, 2);
    EXPECT_EQ(WAudio_SourceGroup_AddSource(group.get(), AUDIO_SOURCE_RAW, nullptr), 0u) << "raw needs its format";
    const uint32_t id = WAudio_SourceGroup_AddSource(group.get(), AUDIO_SOURCE_RAW, &in);
    ASSERT_NE(id, 0u);
    const auto pcm = Sine(48000, 2, {440.0, 440.0}, 8000, 4800);
    for (size_t off = 0; off < pcm.size(); off += 960) // 10 ms chunks
    {
        EXPECT_TRUE(AllZero(ReadSource(group.get(), id, k10ms16k))) << "less than 80 ms buffered";
        ASSERT_TRUE(WAudio_SourceGroup_WriteSource(group.get(), id, pcm.data() + off, 1920));
        if (off == 7 * 960)
            break;
    }
    std::vector<int16_t> out;
    for (int block = 0; block < 8; ++block)
    {
        tick.Set(300000 + 10 * static_cast<uint32_t>(block));
        const auto got = ReadSource(group.get(), id, k10ms16k);
        out.insert(out.end(), got.begin(), got.end());
    }
    EXPECT_NEAR(LevelAt(Slice(out, 320, 960), 440, 16000), 8000, 800);
}

TEST(RawSource, AskingForTheEnergySwitchesTheMeterOn)
{
    TickSeam tick;
    tick.Set(400000);
    Group group = MakeGroup(16000, 1);
    const WaveFormatEx in = Pcm(16000, 1);
    const uint32_t id = WAudio_SourceGroup_AddSource(group.get(), AUDIO_SOURCE_RAW, &in);
    const auto pcm = Sine(16000, 1, {440.0}, 8000, 1600);
    for (size_t off = 0; off < pcm.size(); off += 160)
        ASSERT_TRUE(WAudio_SourceGroup_WriteSource(group.get(), id, pcm.data() + off, 320));
    EXPECT_EQ(WAudio_SourceGroup_GetSourceEnergy(group.get(), id), 0) << "the first answer: no level yet";
    // Reads far apart: each closes the meter's window over the read before.
    tick.Set(400150);
    ReadSource(group.get(), id, k10ms16k);
    tick.Set(400300);
    ReadSource(group.get(), id, k10ms16k);
    EXPECT_GT(WAudio_SourceGroup_GetSourceEnergy(group.get(), id), 50);
    EXPECT_TRUE(WAudio_SourceGroup_EnableSourceCalEnergy(group.get(), id, false));
    EXPECT_EQ(WAudio_SourceGroup_GetSourceEnergy(group.get(), id), 0) << "a new meter";
}

} // namespace
