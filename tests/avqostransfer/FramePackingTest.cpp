// Frame packing and reassembly: the segment layout vectors, the flush rule, re-cutting after
// the FEC frame length shrinks, and the receive side's loss and size rules.
#include "avqostransfer/packing/FramePacker.h"
#include "avqostransfer/packing/FrameUnPacket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace avqos_transfer {
namespace {

using Bytes = std::vector<uint8_t>;

// Collects the FEC frames the packer emits, as copies, so that a test can look at them after the
// callback has returned.
struct PacketSink : IFramePacketCallback
{
    std::vector<Bytes> packets;
    void OnFramePacket(const uint8_t* data, uint32_t length) override
    {
        packets.emplace_back(data, data + length);
    }
};

// Collects the reassembled frames in the order of delivery, with their key flag.
struct FrameSink : IFrameUnPackCallback
{
    struct Frame
    {
        bool key;
        Bytes data;
    };
    std::vector<Frame> frames;
    void OnUnpackFrame(bool key, const uint8_t* data, uint32_t length) override
    {
        frames.push_back({key, Bytes(data, data + length)});
    }
};

// The step of 7 runs through all 256 byte values before it repeats, so a piece that is lost,
// doubled or shifted by a few bytes changes the result. The seed tells one frame from another.
Bytes Pattern(size_t length, uint8_t seed)
{
    Bytes b(length);
    for (size_t i = 0; i < length; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

// A packer set to FEC frames of 1000 bytes. A start segment has 8 header bytes and a continuation
// 4, so a full FEC frame carries 992 or 996 bytes of one frame.
class PackerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        packer.SetCallback(&sink);
        ASSERT_TRUE(packer.SetFrameLen(1000));
    }
    void Write(bool key, const Bytes& frame) { packer.WriteSample(key, frame.data(), frame.size()); }

    PacketSink sink;
    CFramePacker packer;
};

// The header reads: kind 1 (key start), segment number 0, segment length 0x6C = 108 (8 + 100) and
// frame length 0x64 = 100, both little-endian. Nothing is emitted until the second frame fills the
// remaining 892 bytes.
TEST_F(PackerTest, SmallKeyFrameWaitsAndStartsWithItsHeader)
{
    Write(true, Pattern(100, 1));
    EXPECT_TRUE(sink.packets.empty());
    Write(false, Pattern(2000, 2));
    ASSERT_FALSE(sink.packets.empty());
    const Bytes& first = sink.packets[0];
    ASSERT_EQ(first.size(), 1000u);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 8), (Bytes{0x01, 0x00, 0x6C, 0x00, 0x64, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Bytes(first.begin() + 8, first.begin() + 108), Pattern(100, 1));
    // The next frame's start segment follows directly.
    EXPECT_EQ(first[108], 0x02);
}

// 2000 bytes split into 992 behind the start header, 996 in continuation 1 and 12 in continuation
// 2. The start segment announces the whole frame's length (0x07D0 = 2000), while its segment
// length covers only its own 1000 bytes.
TEST_F(PackerTest, LargeFrameIsCutIntoContinuations)
{
    Write(false, Pattern(2000, 3));
    ASSERT_EQ(sink.packets.size(), 2u);
    const Bytes& p1 = sink.packets[0];
    EXPECT_EQ(Bytes(p1.begin(), p1.begin() + 8), (Bytes{0x02, 0x00, 0xE8, 0x03, 0xD0, 0x07, 0x00, 0x00}));
    const Bytes& p2 = sink.packets[1];
    EXPECT_EQ(Bytes(p2.begin(), p2.begin() + 4), (Bytes{0x03, 0x01, 0xE8, 0x03}));
    // The last 12 bytes and their 4-byte header wait for more data.
    EXPECT_EQ(packer.PendingBytes(), 16u);
    // 1000 - 16 leaves 984 bytes of room: the 8-byte start header and 976 bytes of this frame. Its
    // last 8 bytes go on into a fourth FEC frame.
    Write(true, Pattern(984, 4)); // fills the third FEC frame to 1000 exactly
    ASSERT_EQ(sink.packets.size(), 3u);
    const Bytes& p3 = sink.packets[2];
    EXPECT_EQ(Bytes(p3.begin(), p3.begin() + 4), (Bytes{0x03, 0x02, 0x10, 0x00}));
    const Bytes whole = Pattern(2000, 3);
    EXPECT_EQ(Bytes(p3.begin() + 4, p3.begin() + 16), Bytes(whole.end() - 12, whole.end()));
}

TEST_F(PackerTest, FlushWhenNoRoomForAnotherStartSegment)
{
    struct Case
    {
        size_t frame;
        bool flushed;
    };
    // 984 + 8 = 992 leaves 8 bytes, a start header with no data byte behind it, so the FEC frame
    // goes out at once. 983 + 8 = 991 leaves 9, just enough for a start segment with one byte.
    for (const Case c : {Case{984, true}, Case{983, false}})
    {
        PacketSink s;
        CFramePacker p;
        p.SetCallback(&s);
        p.SetFrameLen(1000);
        const Bytes frame = Pattern(c.frame, 5);
        p.WriteSample(true, frame.data(), frame.size());
        ASSERT_EQ(s.packets.size(), c.flushed ? 1u : 0u) << c.frame;
        if (c.flushed)
        {
            // The padding marker stands right behind the segment, at 8 + 984 = 992.
            EXPECT_EQ(s.packets[0][992], 0x04);
        }
    }
}

// The sender closes each frame's last FEC frame at once (CloseTail). The layouts of the cases
// above hold with it, and the tail carries the padding marker right after the frame's end.
TEST_F(PackerTest, ClosedTailKeepsTheLayoutAndMarksTheRest)
{
    struct Case
    {
        size_t frame;
        size_t packets;
        Bytes lastHead; // the first bytes of the last FEC frame
        size_t marker;  // where its padding marker stands
    };
    // The marker's place is the end of the last segment: 8 + 100 = 108, 4 + 12 = 16, 8 + 984 = 992
    // and 8 + 983 = 991.
    const Case cases[] = {
        {100, 1, {0x01, 0x00, 0x6C, 0x00, 0x64, 0x00, 0x00, 0x00}, 108},
        {2000, 3, {0x03, 0x02, 0x10, 0x00}, 16},
        {984, 1, {0x01, 0x00, 0xE0, 0x03, 0xD8, 0x03, 0x00, 0x00}, 992}, // flushed with no room for a start segment
        {983, 1, {0x01, 0x00, 0xDF, 0x03, 0xD7, 0x03, 0x00, 0x00}, 991}, // flushed by the tail
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frame);
        PacketSink s;
        CFramePacker p;
        p.SetCallback(&s);
        p.SetFrameLen(1000);
        const Bytes frame = Pattern(c.frame, 5);
        p.WriteSample(true, frame.data(), frame.size());
        p.CloseTail();
        EXPECT_EQ(p.PendingBytes(), 0u);
        ASSERT_EQ(s.packets.size(), c.packets);
        const Bytes& last = s.packets.back();
        // A closed tail is still a full-length FEC frame, however little it carries.
        ASSERT_EQ(last.size(), 1000u);
        EXPECT_EQ(Bytes(last.begin(), last.begin() + c.lastHead.size()), c.lastHead);
        EXPECT_EQ(last[c.marker], kSegPadding);
        p.CloseTail();
        EXPECT_EQ(s.packets.size(), c.packets) << "nothing pending, nothing sent";

        // The receiver gets the frame from these FEC frames alone, without waiting for a later
        // frame to push the tail out, and does not count the padding as an error.
        FrameSink out;
        CFrameUnPacket u;
        u.SetCallback(&out);
        for (const Bytes& fec : s.packets)
            u.WriteFrame(fec.data(), static_cast<uint32_t>(fec.size()));
        ASSERT_EQ(out.frames.size(), 1u);
        EXPECT_EQ(out.frames[0].data, frame);
        EXPECT_EQ(u.GetErrorCount(), 0u);
    }
}

// Without a length a packer drops its frames, even one of 3000 bytes that would fill several FEC
// frames. A refused length leaves the one in force unchanged: 1001 is too long, and 8 would hold a
// start header but no data.
TEST_F(PackerTest, RefusesWithoutLengthOrOversizedLength)
{
    CFramePacker idle;
    idle.SetCallback(&sink);
    const Bytes frame = Pattern(3000, 6);
    idle.WriteSample(true, frame.data(), frame.size());
    EXPECT_TRUE(sink.packets.empty());
    EXPECT_FALSE(packer.SetFrameLen(1001));
    EXPECT_FALSE(packer.SetFrameLen(8));
    EXPECT_EQ(packer.GetFrameLen(), 1000u);
}

// Packs frames with a schedule of FEC frame lengths and unpacks what came out.
std::vector<FrameSink::Frame> RoundTrip(const std::vector<FrameSink::Frame>& frames,
                                        const std::vector<uint32_t>& lengths)
{
    PacketSink packets;
    CFramePacker packer;
    packer.SetCallback(&packets);
    FrameSink out;
    CFrameUnPacket unpacker;
    unpacker.SetCallback(&out);
    // Counts the FEC frames already handed on, so each is unpacked once, right after the write
    // that emitted it. The tail is not closed here, so the last frames may stay in the packer.
    size_t delivered = 0;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        packer.SetFrameLen(lengths[i % lengths.size()]);
        packer.WriteSample(frames[i].key, frames[i].data.data(), frames[i].data.size());
        for (; delivered < packets.packets.size(); ++delivered)
            unpacker.WriteFrame(packets.packets[delivered].data(), packets.packets[delivered].size());
    }
    EXPECT_EQ(unpacker.GetErrorCount(), 0u) << "schedule starting " << lengths[0];
    return out.frames;
}

TEST(PackingRoundTripTest, FramesSurviveEveryLengthScheduleIncludingShrinks)
{
    std::mt19937 rng(11);
    std::vector<FrameSink::Frame> frames;
    for (int i = 0; i < 120; ++i)
    {
        // Every tenth frame may reach 9000 bytes and spans many FEC frames; the others stay below
        // 1500, so that several can share one. The fixed seed makes each run the same.
        const size_t length = (i % 10 == 0) ? 1 + rng() % 9000 : rng() % 1500;
        // Frame 0 has to be a key frame, because the receiver delivers nothing before the first
        // one.
        frames.push_back({i == 0 || i % 15 == 0, Pattern(length, static_cast<uint8_t>(i))});
    }
    // Length 9 is the smallest the packer takes: a start segment then carries one byte and a
    // continuation five. A frame of some thousand bytes needs more than 256 segments that way, so
    // the one-byte segment number wraps.
    const std::vector<std::vector<uint32_t>> schedules = {
        {1000}, {232}, {488}, {1000, 232}, {1000, 488, 232, 1000}, {9, 1000}, {488, 9}};
    for (const auto& schedule : schedules)
    {
        const auto got = RoundTrip(frames, schedule);
        // Frames still waiting in the last FEC frame are not out yet.
        ASSERT_GE(got.size(), frames.size() - 3);
        // Comparing by position also proves that no frame was dropped or doubled on the way, since
        // either would shift all that follow.
        for (size_t i = 0; i < got.size(); ++i)
        {
            ASSERT_EQ(got[i].key, frames[i].key) << i;
            ASSERT_EQ(got[i].data, frames[i].data) << "frame " << i << " schedule " << schedule[0];
        }
    }
}

TEST(PackingRoundTripTest, ShrinkCutsTheCrossingSegmentAndRenumbers)
{
    PacketSink packets;
    CFramePacker packer;
    packer.SetCallback(&packets);
    packer.SetFrameLen(1000);
    const Bytes a = Pattern(600, 1);
    packer.WriteSample(true, a.data(), a.size()); // 608 bytes pending
    // The pending start segment of 608 bytes no longer fits one FEC frame. It has to be cut at
    // 232, its segment length rewritten to 0xE8 = 232, and the rest given continuation headers.
    packer.SetFrameLen(232);
    const Bytes b = Pattern(10, 2);
    packer.WriteSample(false, b.data(), b.size());
    // 608 pending bytes under 232: start (232) then continuations 1 (232) and 2 (152 + 4).
    ASSERT_GE(packets.packets.size(), 2u);
    EXPECT_EQ(packets.packets[0].size(), 232u);
    EXPECT_EQ(Bytes(packets.packets[0].begin(), packets.packets[0].begin() + 4), (Bytes{0x01, 0x00, 0xE8, 0x00}));
    EXPECT_EQ(Bytes(packets.packets[1].begin(), packets.packets[1].begin() + 4), (Bytes{0x03, 0x01, 0xE8, 0x00}));
    // After 224 and 228 bytes have gone out, 148 remain behind a 4-byte header; the second frame
    // adds 8 + 10, which makes 170.
    EXPECT_EQ(packer.PendingBytes(), 4u + 600 - 224 - 228 + 8 + 10);
}

// Feeds the unpacker with the real packer's output. At 232 bytes a start segment carries 224 bytes
// of a frame and a continuation 228, so short frames already span several FEC frames.
class UnpackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        packer.SetCallback(&packets);
        packer.SetFrameLen(232);
        unpacker.SetCallback(&frames);
    }
    // Packs the frames and returns the FEC frames, flushed with a large trailing key frame.
    std::vector<Bytes> Pack(const std::vector<std::pair<bool, size_t>>& layout)
    {
        for (size_t i = 0; i < layout.size(); ++i)
        {
            const Bytes f = Pattern(layout[i].second, static_cast<uint8_t>(i));
            packer.WriteSample(layout[i].first, f.data(), f.size());
        }
        // With its header the tail takes 240 bytes, more than one FEC frame, so it pushes out
        // whatever the layout left pending. Part of the tail itself stays behind in the packer.
        const Bytes tail = Pattern(232, 99);
        packer.WriteSample(true, tail.data(), tail.size());
        // The sink keeps everything emitted since the test began, so call this once per test.
        return packets.packets;
    }

    PacketSink packets;
    CFramePacker packer;
    FrameSink frames;
    CFrameUnPacket unpacker;
};

TEST_F(UnpackTest, LossDropsFramesUntilTheNextKeyFrame)
{
    // Frame 0 key (3 FEC frames), frame 1 other (3), frame 2 other, frame 3 key.
    const auto fec = Pack({{true, 500}, {false, 500}, {false, 100}, {true, 300}, {false, 50}});
    ASSERT_GE(fec.size(), 7u);
    for (size_t i = 0; i < fec.size(); ++i)
    {
        // FEC frame 3 holds only continuation 1 of frame 1. FEC frame 4 then brings continuation
        // 2, all of frame 2 and the start of key frame 3: the gap in the numbers ends frame 1,
        // frame 2 is skipped as no key frame, and reception resumes inside that same FEC frame.
        if (i == 3) // the middle of frame 1 is lost
            continue;
        unpacker.WriteFrame(fec[i].data(), fec[i].size());
    }
    ASSERT_GE(frames.frames.size(), 3u);
    EXPECT_EQ(frames.frames[0].data, Pattern(500, 0));
    // Frames 1 and 2 are gone; the key frame 3 and what follows it arrive.
    EXPECT_TRUE(frames.frames[1].key);
    EXPECT_EQ(frames.frames[1].data, Pattern(300, 3));
    EXPECT_EQ(frames.frames[2].data, Pattern(50, 4));
    EXPECT_GT(unpacker.GetErrorCount(), 0u);
}

TEST_F(UnpackTest, StreamStartsAtAKeyFrame)
{
    const auto fec = Pack({{false, 40}, {false, 40}, {true, 40}, {false, 40}});
    for (const auto& f : fec)
        unpacker.WriteFrame(f.data(), f.size());
    ASSERT_GE(frames.frames.size(), 2u);
    EXPECT_TRUE(frames.frames[0].key);
    // Seed 2 is the third frame of the layout; the two before it arrived intact but were not key
    // frames.
    EXPECT_EQ(frames.frames[0].data, Pattern(40, 2));
}

TEST_F(UnpackTest, MalformedSegmentsAreRefused)
{
    struct Case
    {
        const char* name;
        Bytes fec;
        uint32_t errors;
    };
    // The two size rules, on the announced length and on the data exceeding it, refuse the frame
    // without counting an error. A segment length that cannot be right and a continuation without
    // a start count one each. An unknown kind is stepped over by its own length (5 bytes), after
    // which the padding marker ends the FEC frame.
    const std::vector<Case> cases = {
        {"frame of 0x200000 bytes", {0x01, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x20, 0x00, 1, 2}, 0},
        {"data beyond announced length", {0x01, 0x00, 0x0C, 0x00, 0x02, 0x00, 0x00, 0x00, 1, 2, 3, 4}, 0},
        {"segment length beyond the FEC frame", {0x01, 0x00, 0xFF, 0x00, 0x02, 0x00, 0x00, 0x00, 1, 2}, 1},
        {"segment length below 5", {0x01, 0x00, 0x04, 0x00, 0x02, 0x00, 0x00, 0x00}, 1},
        {"orphan continuation", {0x03, 0x01, 0x06, 0x00, 1, 2}, 1},
        {"unknown kind stepped over", {0x09, 0x00, 0x05, 0x00, 7, 0x04}, 0},
    };
    for (const auto& c : cases)
    {
        // A new unpacker for each row, so the error count starts at zero and no half-built frame
        // carries over.
        FrameSink sink;
        CFrameUnPacket u;
        u.SetCallback(&sink);
        u.WriteFrame(c.fec.data(), c.fec.size());
        EXPECT_TRUE(sink.frames.empty()) << c.name;
        EXPECT_EQ(u.GetErrorCount(), c.errors) << c.name;
    }
}

TEST_F(UnpackTest, GrowsForLargeFramesAndSurvivesRandomBytes)
{
    // A 100 000-byte key frame needs a bigger buffer than the initial one.
    const auto fec = Pack({{true, 100000}});
    // At 224 + 228 bytes a segment this frame takes 438 continuations, so the one-byte segment
    // number passes 255 and has to wrap the same way on both sides.
    for (const auto& f : fec)
        unpacker.WriteFrame(f.data(), f.size());
    ASSERT_GE(frames.frames.size(), 1u);
    EXPECT_EQ(frames.frames[0].data, Pattern(100000, 0));

    std::mt19937 rng(5);
    CFrameUnPacket hostile;
    FrameSink sink;
    hostile.SetCallback(&sink);
    for (int i = 0; i < 3000; ++i)
    {
        Bytes junk(rng() % 1000);
        // Values from 0 to 5 make the known kinds and small lengths frequent, so the bytes get
        // past the first header check far more often than evenly spread ones would.
        for (auto& b : junk)
            b = static_cast<uint8_t>(rng() % 6);
        hostile.WriteFrame(junk.data(), junk.size());
    }
    // Nothing is checked about the output; the test passes by getting through all the input, empty
    // FEC frames among it.
    SUCCEED();
}

} // namespace
} // namespace avqos_transfer

namespace avqos_transfer {
namespace {

// The FEC-parameter path changes the length from another thread while frames are packed; every
// FEC frame still has one of the lengths asked for and the frames still come out whole.
TEST(PackingConcurrencyTest, LengthChangesFromAnotherThread)
{
    PacketSink packets;
    CFramePacker packer;
    packer.SetCallback(&packets);
    packer.SetFrameLen(1000);
    std::atomic<bool> done{false};
    std::thread changer([&] {
        const uint32_t lengths[] = {232, 488, 1000};
        for (uint32_t i = 0; !done.load(); ++i)
        {
            // Steps through the lengths without pause, so changes fall at arbitrary points of the
            // packing, shrinks with data pending included.
            packer.SetFrameLen(lengths[i % 3]);
            std::this_thread::yield();
        }
    });
    std::vector<Bytes> frames;
    for (int i = 0; i < 2000; ++i)
    {
        // Lengths run from 1 to 3000 bytes, so frames both share FEC frames and span several at
        // each of the three lengths.
        frames.push_back(Pattern(1 + (i * 397) % 3000, static_cast<uint8_t>(i)));
        packer.WriteSample(i % 50 == 0, frames.back().data(), frames.back().size());
    }
    done.store(true);
    // The join comes before the packets are read, so no call into the packer can still be running.
    changer.join();

    FrameSink out;
    CFrameUnPacket unpacker;
    unpacker.SetCallback(&out);
    for (const auto& p : packets.packets)
    {
        ASSERT_TRUE(p.size() == 232 || p.size() == 488 || p.size() == 1000) << p.size();
        unpacker.WriteFrame(p.data(), p.size());
    }
    EXPECT_EQ(unpacker.GetErrorCount(), 0u);
    // The tail is never closed, so up to four of the last frames may still wait in the packer. The
    // frames that did come out must match from the first on, without a gap.
    ASSERT_GE(out.frames.size(), frames.size() - 4);
    for (size_t i = 0; i < out.frames.size(); ++i)
        ASSERT_EQ(out.frames[i].data, frames[i]) << i;
}

} // namespace
} // namespace avqos_transfer
