// The QoS datagrams: writer byte vectors, the reader's checks on every type, and hostile
// input.
#include "avqostransfer/AVQosMsgParser.h"
#include "avqostransfer/QosByteOrder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace avqos_transfer {
namespace {

using Bytes = std::vector<uint8_t>;

// Keeps a copy of every datagram the parser writes, so tests can compare exact bytes after the
// write returns. Data units and all other messages arrive through separate callbacks and are
// stored apart. A refused write shows up as an entry that is missing.
struct Wire : IAVQosMsgCallback
{
    std::vector<Bytes> msgs;
    std::vector<Bytes> units;
    std::vector<uint8_t> mediaTypes;
    int SendQosMsg(const uint8_t* data, uint32_t length, const char*, const char*) override
    {
        msgs.emplace_back(data, data + length);
        return 0;
    }
    int SendDataUnit(uint8_t mediaType, const uint8_t* data, uint32_t length, const char*,
                     const char*) override
    {
        mediaTypes.push_back(mediaType);
        units.emplace_back(data, data + length);
        return 0;
    }
};

// Stores what the parser decoded and the order of the callbacks. Tests clear only the call list
// between cases, so the other fields keep their last values until the same callback runs again. An
// empty call list is therefore the proof that nothing was delivered.
struct Recorder : IAVQosMsgProcessor
{
    std::vector<std::string> calls;
    AVQosState state;
    uint32_t flags = 0;
    uint16_t reportSeq = 0;
    std::vector<NackEntry> nacks;
    // Shared by the round-trip and configuration callbacks, so it holds whichever body came last.
    Bytes body;
    uint32_t k = 0, r = 0, count = 0, unitLength = 0;
    uint16_t seq = 0;
    uint32_t width = 0, height = 0;
    // Returned from the data unit callback, which lets a test choose the answer and see whether
    // Parse passes it on.
    bool accept = true;

    bool OnDataUnit(uint32_t k_, uint32_t r_, uint16_t seq_, const uint8_t*, uint32_t count_,
                    uint32_t unitLength_, const char*, const char*) override
    {
        calls.push_back("unit");
        k = k_, r = r_, seq = seq_, count = count_, unitLength = unitLength_;
        return accept;
    }
    void OnQosReport(const AVQosState& s, uint16_t seq_, const char*, const char*, uint32_t f) override
    {
        calls.push_back("report");
        state = s, reportSeq = seq_, flags = f;
    }
    void OnResolutionMsg(uint32_t w, uint32_t h, const char*, const char*) override
    {
        calls.push_back("resolution");
        width = w, height = h;
    }
    void OnNackMsg(const NackEntry* e, uint32_t n, const char*, const char*) override
    {
        calls.push_back("nack");
        nacks.assign(e, e + n);
    }
    void OnRttMsg(const uint8_t* b, const char*, const char*) override
    {
        calls.push_back("rtt");
        // The callback gets no length, so this copy relies on the parser having checked that the
        // whole body is present. The same holds for the configuration body below.
        body.assign(b, b + kRttBodyLen);
    }
    void OnCfgMsg(const uint8_t* b, const char*, const char*) override
    {
        calls.push_back("cfg");
        body.assign(b, b + kCfgBodyLen);
    }
};

class ParserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(parser.SetMsgProcessor(&recorder));
        parser.SetMsgCallback(&wire);
    }
    bool Parse(const Bytes& b) { return parser.Parse(b.data(), b.size(), "ch", "sess"); }

    // The parser is given pointers to these two recorders. Members are destroyed in reverse order,
    // so declaring the parser last makes it go first.
    Wire wire;
    Recorder recorder;
    CAVQosMsgParser parser;
};

// Checks the 4-byte header in front of the units. Byte 0 holds the unit count in its high nibble
// and type 1 in its low one, so two units give 0x21. Byte 1 holds r - 1 above k - 1: k 4 and r 2
// give 0x13, and 16 and 16 just fit as 0xFF. With r 0 the high nibble is 0, the same as for r 1.
// The sequence number follows with its low byte first.
TEST_F(ParserTest, DataUnitHeaderBytes)
{
    struct Case
    {
        uint32_t k, r;
        uint8_t byte1;
    };
    for (const Case c : {Case{1, 0, 0x00}, Case{1, 1, 0x00}, Case{4, 2, 0x13}, Case{16, 16, 0xFF},
                         Case{8, 0, 0x07}})
    {
        wire.units.clear();
        const Bytes units(2 * 10, 0);
        parser.WriteDataUnit(2, c.k, c.r, 0x1234, units.data(), 2, 10, "ch", "sess");
        ASSERT_EQ(wire.units.size(), 1u);
        const Bytes& u = wire.units[0];
        ASSERT_EQ(u.size(), 24u);
        EXPECT_EQ(u[0], 0x21);
        EXPECT_EQ(u[1], c.byte1) << c.k << " " << c.r;
        EXPECT_EQ(u[2], 0x34);
        EXPECT_EQ(u[3], 0x12);
        EXPECT_EQ(wire.mediaTypes[0], 2);
    }
}

TEST_F(ParserTest, DataUnitSizeLimits)
{
    const Bytes units(1500, 0);
    parser.WriteDataUnit(2, 4, 1, 0, units.data(), 6, 233, "", ""); // 1398: fits
    parser.WriteDataUnit(2, 4, 1, 0, units.data(), 6, 234, "", ""); // 1404: refused
    parser.WriteDataUnit(2, 4, 1, 0, units.data(), 16, 10, "", ""); // 16 units: refused
    ASSERT_EQ(wire.units.size(), 1u);
    // The payload of 6 * 233 = 1398 bytes plus the 4-byte header.
    EXPECT_EQ(wire.units[0].size(), 1402u);
}

TEST_F(ParserTest, DataUnitReadBack)
{
    Bytes units(3 * 12, 0);
    // Each 12-byte unit starts with its own 16-bit header, which the reader checks. Indices 0 to 2
    // lie within k + r.
    for (uint32_t i = 0; i < 3; ++i)
        PutLE16(units.data() + i * 12, FecHdrMake(7, false, i));
    parser.WriteDataUnit(1, 4, 0, 65535, units.data(), 3, 12, "", "");
    ASSERT_EQ(wire.units.size(), 1u);
    Bytes datagram = wire.units[0];
    // The payload is now 37 bytes. Dividing by the three units gives 12 with one byte left over,
    // so the unit length read back stays 12.
    datagram.push_back(0xEE); // a remainder after whole units is ignored
    recorder.accept = false;
    EXPECT_FALSE(Parse(datagram)); // the processor's answer
    EXPECT_EQ(recorder.k, 4u);
    EXPECT_EQ(recorder.r, 1u); // sent without parity, read as 1
    EXPECT_EQ(recorder.seq, 65535);
    EXPECT_EQ(recorder.count, 3u);
    EXPECT_EQ(recorder.unitLength, 12u);
}

// A dropped datagram still makes Parse return true. The drop can be seen only in the counter and
// in the absence of a callback.
TEST_F(ParserTest, MalformedDataUnitsAreDroppedAndCounted)
{
    struct Case
    {
        const char* name;
        Bytes datagram;
        bool dropped;
    };
    // One unit of 3 bytes: 0x11 says one unit of type 1, and 0x03 says k 4 and r 1. Valid indices
    // are therefore 0 to 4, which makes 5 the first bad one.
    Bytes badIndex = {0x11, 0x03, 0, 0, 0, 0, 0};
    PutLE16(badIndex.data() + 4, FecHdrMake(0, false, 5)); // k 4 + r 1 = 5
    Bytes goodIndex = badIndex;
    PutLE16(goodIndex.data() + 4, FecHdrMake(0, false, 4));
    const std::vector<Case> cases = {
        {"only the header", {0x11, 0, 0, 0}, true},
        {"unit count 0", {0x01, 0, 0, 0, 0}, false},
        {"unit shorter than its header and one byte", {0x21, 0, 0, 0, 1, 2, 3, 4, 5}, true},
        {"index beyond k + r", badIndex, true},
        {"last parity index", goodIndex, false},
        {"payload of 1400 bytes", [] { Bytes b(1404, 0); b[0] = 0x21; return b; }(), true},
    };
    for (const auto& c : cases)
    {
        // The counter runs on through all cases, so each one is judged by the difference.
        const uint32_t before = parser.GetDroppedCount();
        recorder.calls.clear();
        EXPECT_TRUE(Parse(c.datagram)) << c.name;
        EXPECT_EQ(parser.GetDroppedCount() - before, c.dropped ? 1u : 0u) << c.name;
        if (c.dropped)
        {
            EXPECT_TRUE(recorder.calls.empty()) << c.name;
        }
    }
}

// Follows the report layout: the flags sit in the high nibble of byte 0, then come seven single
// bytes, three 16-bit values, the 32-bit round trip at offset 14 and two 16-bit bandwidths at
// offset 18. The lengths are 16, 20 and 22 bytes, depending on the flags passed to the writer.
TEST_F(ParserTest, ReportBytesAndLengths)
{
    AVQosState s;
    s.uiLossRate = 12;
    s.uiLostDuration = 3;
    s.uiFecLossRate = 1;
    s.uiDownOverload = 4;
    s.uiDownLossRate = 5;
    s.uiDownLostDuration = 6;
    s.uiDownFecLossRate = 7;
    s.uiDownCount = 0x0102;
    s.uiRecvRate = 0x10300; // only the low 16 bits travel
    s.uiRtt = 0x11223344;
    s.uiStreamBandwidth = 800;
    s.uiPathBandwidth = 900;
    parser.WriteQosReport(s, 0xBEEF, "", "", 0);
    parser.WriteQosReport(s, 0xBEEF, "", "", kReportHasRtt);
    parser.WriteQosReport(s, 0xBEEF, "", "", kReportHasBandwidth);
    ASSERT_EQ(wire.msgs.size(), 3u);
    // Without flags the report ends at 16 bytes, in the middle of the round-trip field, so only
    // its low half 0x44, 0x33 is sent. The reader must not take these two bytes for a value, and
    // the parse below expects 0.
    EXPECT_EQ(wire.msgs[0], (Bytes{0x02, 12, 3, 1, 4, 5, 6, 7, 0x02, 0x01, 0x00, 0x03, 0xEF, 0xBE, 0x44, 0x33}));
    EXPECT_EQ(wire.msgs[1].size(), 20u);
    EXPECT_EQ(wire.msgs[1][0], 0x12);
    ASSERT_EQ(wire.msgs[2].size(), 22u);
    // The round-trip field is written even when its flag is clear.
    EXPECT_EQ(wire.msgs[2], (Bytes{0x22, 12, 3, 1, 4, 5, 6, 7, 0x02, 0x01, 0x00, 0x03, 0xEF, 0xBE,
                                   0x44, 0x33, 0x22, 0x11, 0x20, 0x03, 0x84, 0x03}));

    ASSERT_TRUE(Parse(wire.msgs[0]));
    EXPECT_EQ(recorder.state.uiRtt, 0u);
    EXPECT_EQ(recorder.state.uiStreamBandwidth, kNoBandwidth);
    EXPECT_EQ(recorder.state.uiPathBandwidth, kNoBandwidth);
    EXPECT_EQ(recorder.state.uiRecvRate, 0x0300u);
    EXPECT_EQ(recorder.state.uiDownCount, 0x0102u);
    EXPECT_EQ(recorder.reportSeq, 0xBEEF);
    ASSERT_TRUE(Parse(wire.msgs[1]));
    EXPECT_EQ(recorder.state.uiRtt, 0x11223344u);
    Bytes both = wire.msgs[2];
    // Sets both flags by hand, 0x10 and 0x20 over type 2. The 22 bytes already hold both fields,
    // so no other byte has to change.
    both[0] = 0x32;
    ASSERT_TRUE(Parse(both));
    EXPECT_EQ(recorder.state.uiRtt, 0x11223344u);
    EXPECT_EQ(recorder.state.uiStreamBandwidth, 800u);
    EXPECT_EQ(recorder.state.uiPathBandwidth, 900u);
    EXPECT_EQ(recorder.flags, 3u);
}

// A flag counts only if the datagram is long enough for its field. The round trip ends at byte 18
// and the bandwidths at byte 22, so 16 bytes carry neither and 20 bytes carry the round trip
// alone.
TEST_F(ParserTest, ReportFlagsBeyondItsLengthCountAsAbsent)
{
    Bytes r(16, 0);
    r[0] = 0x32; // both flags on a 16-byte report
    ASSERT_TRUE(Parse(r));
    EXPECT_EQ(recorder.flags, 0u);
    EXPECT_EQ(recorder.state.uiRtt, 0u);
    EXPECT_EQ(recorder.state.uiPathBandwidth, kNoBandwidth);
    r.resize(20);
    ASSERT_TRUE(Parse(r));
    EXPECT_EQ(recorder.flags, kReportHasRtt);
    recorder.calls.clear();
    // One byte below the 16-byte minimum: the report is ignored, yet Parse returns true.
    EXPECT_TRUE(Parse(Bytes(15, 0x02)));
    EXPECT_TRUE(recorder.calls.empty());
}

// The reader's limits are exclusive: width between 80 and 4096, height between 60 and 2160. So
// 81x61 and 4095x2159 are the extremes that pass. The pair 0x0 is let through as a special case,
// but a single zero is not.
TEST_F(ParserTest, ResolutionRequestTable)
{
    struct Case
    {
        uint32_t w, h;
        bool delivered;
    };
    for (const Case c : {Case{80, 60, false}, Case{4096, 720, false}, Case{640, 2160, false},
                         Case{0, 0, true}, Case{81, 61, true}, Case{4095, 2159, true},
                         Case{0, 720, false}})
    {
        wire.msgs.clear();
        recorder.calls.clear();
        parser.WriteResolutionMsg(c.w, c.h, "", "");
        ASSERT_EQ(wire.msgs.size(), 1u); // no range check on writing
        ASSERT_EQ(wire.msgs[0].size(), 7u);
        EXPECT_EQ(wire.msgs[0][0], 0x13);
        EXPECT_TRUE(Parse(wire.msgs[0]));
        EXPECT_EQ(recorder.calls.size(), c.delivered ? 1u : 0u) << c.w << "x" << c.h;
        if (c.delivered)
        {
            EXPECT_EQ(recorder.width, c.w);
            EXPECT_EQ(recorder.height, c.h);
        }
    }
}

// The message is a 3-byte control header, a count byte and 4 bytes for each entry, so two entries
// make 4 + 2 * 4 = 12. The reader wants the length field and the count to agree with each other.
TEST_F(ParserTest, NackRequestRoundTripAndChecks)
{
    const NackEntry entries[2] = {{5, 0x000F}, {1023, 0x8001}};
    parser.WriteNackRequest(entries, 2, "", "");
    ASSERT_EQ(wire.msgs.size(), 1u);
    EXPECT_EQ(wire.msgs[0], (Bytes{0x23, 12, 0, 2, 5, 0, 0x0F, 0, 0xFF, 0x03, 0x01, 0x80}));
    ASSERT_TRUE(Parse(wire.msgs[0]));
    ASSERT_EQ(recorder.nacks.size(), 2u);
    EXPECT_EQ(recorder.nacks[1].groupSeq, 1023);
    EXPECT_EQ(recorder.nacks[1].mask, 0x8001);

    recorder.calls.clear();
    Bytes wrongCount = wire.msgs[0];
    // Three entries would need 4 + 3 * 4 = 16 bytes, more than the 12 announced.
    wrongCount[3] = 3; // length field 12, count 3
    EXPECT_TRUE(Parse(wrongCount));
    Bytes wrongLength = wire.msgs[0];
    wrongLength[1] = 13;
    EXPECT_TRUE(Parse(wrongLength));
    EXPECT_TRUE(recorder.calls.empty());

    // Refused on writing: no entries, or more than the count byte can say.
    std::vector<NackEntry> many(256);
    wire.msgs.clear();
    parser.WriteNackRequest(nullptr, 1, "", "");
    parser.WriteNackRequest(many.data(), 256, "", "");
    parser.WriteNackRequest(many.data(), 255, "", "");
    ASSERT_EQ(wire.msgs.size(), 1u);
    // The largest count, 255, gives 4 + 255 * 4 = 1024 bytes.
    EXPECT_EQ(wire.msgs[0].size(), 1024u);
}

// Both bodies have a fixed size behind the 3-byte control header: 3 + 5 = 8 and 3 + 8 = 11. The
// null body in the third write sends nothing, which is why two messages are expected.
TEST_F(ParserTest, RttAndCfgMessages)
{
    const uint8_t rtt[5] = {2, 0x78, 0x56, 0x34, 0x12};
    const uint8_t cfg[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    parser.WriteRttMsg(rtt, "", "");
    parser.WriteCfgMsg(cfg, "", "");
    parser.WriteRttMsg(nullptr, "", "");
    ASSERT_EQ(wire.msgs.size(), 2u);
    EXPECT_EQ(wire.msgs[0], (Bytes{0x33, 8, 0, 2, 0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(wire.msgs[1], (Bytes{0x43, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_TRUE(Parse(wire.msgs[0]));
    EXPECT_EQ(recorder.body, Bytes(rtt, rtt + 5));
    ASSERT_TRUE(Parse(wire.msgs[1]));
    EXPECT_EQ(recorder.body, Bytes(cfg, cfg + 8));

    recorder.calls.clear();
    Bytes longRtt = wire.msgs[0];
    longRtt.push_back(0);
    // The length field matches the 9 bytes really present, so only the fixed size of this message
    // can rule it out.
    longRtt[1] = 9; // long enough, but the length must be 8
    EXPECT_TRUE(Parse(longRtt));
    EXPECT_TRUE(Parse(Bytes{0x53, 3, 0}));  // sub-type 5
    EXPECT_TRUE(Parse(Bytes{0x03, 3, 0}));  // sub-type 0
    EXPECT_TRUE(Parse(Bytes{0x13, 7}));     // shorter than the control header
    EXPECT_TRUE(recorder.calls.empty());
}

// Here Parse returns false, unlike for a malformed message of a known type: for null or empty
// input, for types 0 and 4, and when no processor has been set.
TEST_F(ParserTest, BadArgumentsAndUnknownTypes)
{
    EXPECT_FALSE(parser.Parse(nullptr, 4, "", ""));
    const uint8_t one = 0x01;
    EXPECT_FALSE(parser.Parse(&one, 0, "", ""));
    EXPECT_FALSE(Parse(Bytes{0x04, 0, 0, 0, 0}));
    EXPECT_FALSE(Parse(Bytes{0x00}));
    CAVQosMsgParser unset;
    EXPECT_FALSE(unset.SetMsgProcessor(nullptr));
    EXPECT_FALSE(unset.Parse(&one, 1, "", ""));
}

TEST_F(ParserTest, RandomDatagramsNeverReadOutside)
{
    // The fixed seed makes every run produce the same datagrams, so a failure can be repeated.
    std::mt19937 rng(17);
    for (int i = 0; i < 50000; ++i)
    {
        // Exact-size heap copies let the address sanitizer catch any over-read.
        const size_t length = 1 + rng() % 40;
        std::unique_ptr<uint8_t[]> d(new uint8_t[length]);
        for (size_t j = 0; j < length; ++j)
            d[j] = static_cast<uint8_t>(rng());
        // Forces the type nibble to 1, 2 or 3 and keeps the random high nibble, because an unknown
        // type would be turned away before its contents are looked at.
        d[0] = static_cast<uint8_t>((d[0] & 0xF0) | (1 + rng() % 3));
        // About half of the control messages get a length field that matches their size. Random
        // bytes would rarely do so, and the checks behind the length test would hardly be reached.
        if (length >= 3 && (d[0] & 0x0F) == 3 && rng() % 2)
            PutLE16(d.get() + 1, static_cast<uint32_t>(length));
        parser.Parse(d.get(), length, "", "");
    }
    SUCCEED();
}

} // namespace
} // namespace avqos_transfer
