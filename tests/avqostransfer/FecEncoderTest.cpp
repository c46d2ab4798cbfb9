// The FEC encoder: unit headers and parity placement, group numbering across the wrap, its
// parameter checks and the retransmission store's ageing.
#include "QosLogCapture.h"

#include "avqostransfer/AVQosTypes.h"
#include "avqostransfer/QosByteOrder.h"
#include "avqostransfer/fec/WFecEncoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace avqos_transfer {
namespace {

using Bytes = std::vector<uint8_t>;

// One unit as Encode reads it back: the header's three fields and the payload behind its two
// header bytes.
struct Unit
{
    uint32_t group;
    bool last;
    uint32_t index;
    Bytes payload;
};

class EncoderTest : public ::testing::Test
{
protected:
    // Encodes one frame filled with the value and returns the units it produced.
    std::vector<Unit> Encode(uint8_t fill)
    {
        const Bytes frame(encoder.GetFrameLen(), fill);
        // Room for two units, the most a frame yields in these tests: a parity unit of the
        // previous group, then the frame's own data unit.
        uint8_t out[2 * (kMaxFecFrameLen + kFecUnitHeader)];
        uint32_t count = 0;
        uint32_t length = 0;
        std::vector<Unit> units;
        // A refused frame comes back as an empty list, which RefusesBadParameters relies on.
        if (!encoder.Encode(frame.data(), frame.size(), out, &count, &length))
            return units;
        for (uint32_t i = 0; i < count; ++i)
        {
            // The length covers a whole unit, header included, so it is also the step from one
            // unit to the next.
            const uint8_t* u = out + i * length;
            const uint16_t h = GetLE16(u);
            units.push_back({FecHdrGetGroupSeq(h), FecHdrGetFlag(h) != 0, FecHdrGetIndex(h),
                             Bytes(u + 2, u + length)});
        }
        return units;
    }

    ManualQosClock clock;
    WFecEncoder encoder;
};

// Frames 0 to 3 fill group 0. Its two parity units, indexes 4 and 5, then go out one at a time
// ahead of group 1's first two data units, so the parity is spread over later frames. The last
// flag stands on index 5 alone.
TEST_F(EncoderTest, ParityOfAGroupLeadsTheNextGroupsDataUnits)
{
    ASSERT_TRUE(encoder.AdjustFECParam(4, 2, 100, 4));
    struct Expect
    {
        uint32_t group, index;
        bool last;
    };
    const std::vector<std::vector<Expect>> expected = {
        {{0, 0, false}}, {{0, 1, false}}, {{0, 2, false}}, {{0, 3, false}},
        {{0, 4, false}, {1, 0, false}}, {{0, 5, true}, {1, 1, false}},
        {{1, 2, false}}, {{1, 3, false}}};
    std::vector<Bytes> group0;
    for (size_t f = 0; f < expected.size(); ++f)
    {
        // The fill differs from frame to frame (1, 4, 7 and 10 in group 0), so that parity taken
        // over the wrong frames does not match.
        const auto units = Encode(static_cast<uint8_t>(f * 3 + 1));
        ASSERT_EQ(units.size(), expected[f].size()) << "frame " << f;
        for (size_t u = 0; u < units.size(); ++u)
        {
            EXPECT_EQ(units[u].group, expected[f][u].group) << f;
            EXPECT_EQ(units[u].index, expected[f][u].index) << f;
            EXPECT_EQ(units[u].last, expected[f][u].last) << f;
        }
        if (f < 4)
            group0.push_back(units[0].payload);
        if (f == 4 || f == 5)
        {
            // The parity payload is the erasure code's row over group 0.
            wfec_parms* code = wfec_new(4, 8);
            // The code above spans 8 units: k = 4 plus the maximum of 4 parity units, not the 2 in
            // use. The unit's index picks the row.
            const uint8_t* src[4] = {group0[0].data(), group0[1].data(), group0[2].data(), group0[3].data()};
            Bytes parity(100);
            wfec_encode(code, src, parity.data(), static_cast<int>(units[0].index), 100);
            wfec_free(code);
            EXPECT_EQ(units[0].payload, parity);
        }
    }
}

TEST_F(EncoderTest, WithoutParityTheLastDataUnitCarriesTheFlag)
{
    ASSERT_TRUE(encoder.AdjustFECParam(4, 0, 50, 4));
    for (int f = 0; f < 12; ++f)
    {
        const auto units = Encode(1);
        ASSERT_EQ(units.size(), 1u);
        // The flag marks the final unit of a group, which is index k - 1 = 3 when no parity
        // follows.
        EXPECT_EQ(units[0].last, units[0].index == 3);
    }
}

// With k = 3 the seven frames fall into groups 0, 0, 0, 1, 1, 1, 2, and no parity unit joins them
// at a group change.
TEST_F(EncoderTest, MaximumRZeroSendsDataUnitsAlone)
{
    ASSERT_TRUE(encoder.AdjustFECParam(3, 0, 20, 0));
    for (int f = 0; f < 7; ++f)
    {
        const auto units = Encode(static_cast<uint8_t>(f));
        ASSERT_EQ(units.size(), 1u);
        EXPECT_EQ(units[0].index, static_cast<uint32_t>(f % 3));
        EXPECT_EQ(units[0].group, static_cast<uint32_t>(f / 3));
    }
}

TEST_F(EncoderTest, GroupNumberWrapsAndParityNamesGroup1023)
{
    ASSERT_TRUE(encoder.AdjustFECParam(2, 1, 10, 2));
    // 2048 frames at k = 2 make 1024 groups, numbered 0 to 1023, so the group begun next is 0
    // again.
    for (int f = 0; f < 1024 * 2; ++f)
        Encode(0);
    EXPECT_EQ(encoder.GetGroupSeq(), 0u);
    const auto units = Encode(0);
    ASSERT_EQ(units.size(), 2u);
    // The parity still names the group it was computed over, on the far side of the wrap; index 2
    // is the first one past k = 2.
    EXPECT_EQ(units[0].group, 1023u);
    EXPECT_EQ(units[0].index, 2u);
    EXPECT_EQ(units[1].group, 0u);
}

TEST_F(EncoderTest, RefusesBadParameters)
{
    avqostest::QosLogCapture log;
    struct Case
    {
        uint32_t k, r, len, maxR;
    };
    // Each row breaks a limit: r above its maximum, k of 0 and of 17, a frame length of 0 and of
    // 1001, and r of 17.
    for (const Case c : {Case{4, 5, 100, 4}, Case{0, 0, 100, 0}, Case{17, 0, 100, 0},
                         Case{4, 0, 0, 0}, Case{4, 0, 1001, 0}, Case{4, 17, 100, 17}})
        EXPECT_FALSE(encoder.AdjustFECParam(c.k, c.r, c.len, c.maxR)) << c.k << " " << c.r;
    EXPECT_FALSE(encoder.AdjustFECParam(4, 1, 100, 9));
    // The capture has been open since the start of the test, so the refusals with k = 4 above must
    // not have logged this text.
    EXPECT_EQ(log.Count("CacheGroup[4]"), 1u);
    EXPECT_TRUE(Encode(0).empty());
    // A frame of the wrong length produces nothing.
    ASSERT_TRUE(encoder.AdjustFECParam(4, 1, 100, 4));
    Bytes shortFrame(99);
    uint8_t out[300];
    uint32_t count = 0, length = 0;
    EXPECT_FALSE(encoder.Encode(shortFrame.data(), shortFrame.size(), out, &count, &length));
}

TEST_F(EncoderTest, ChangingOnlyRKeepsTheGroupNumbering)
{
    ASSERT_TRUE(encoder.AdjustFECParam(4, 1, 100, 4));
    // Six frames at k = 4 complete group 0 and half fill group 1. A new r leaves that number
    // alone, while a new k starts again at group 0.
    for (int f = 0; f < 6; ++f)
        Encode(0);
    ASSERT_TRUE(encoder.AdjustFECParam(4, 3, 100, 4));
    EXPECT_EQ(encoder.GetGroupSeq(), 1u);
    ASSERT_TRUE(encoder.AdjustFECParam(8, 3, 100, 4));
    EXPECT_EQ(encoder.GetGroupSeq(), 0u);
}

TEST_F(EncoderTest, StoreKeepsAboutASecondButAlwaysTheNewest4k)
{
    encoder.SetClock(&clock);
    encoder.SetRetransmit(true);
    ASSERT_TRUE(encoder.AdjustFECParam(4, 0, 30, 4));
    for (int f = 0; f < 16; ++f)
        Encode(static_cast<uint8_t>(f));
    EXPECT_EQ(encoder.Store().StoredCount(), 16u);
    clock.Advance(999);
    Encode(16);
    EXPECT_EQ(encoder.Store().StoredCount(), 17u); // nothing is a second old yet
    clock.Advance(1);
    Encode(17);
    // 18 stored and the 16 oldest a second old: they go until fewer than 4k remain.
    EXPECT_EQ(encoder.Store().StoredCount(), 15u);
    FecRetransStore::Unit unit;
    // Units are looked up by group × 32 + index. Frames 0 to 2 are gone (18 - 3 = 15), which
    // leaves frame 3 as the oldest.
    EXPECT_FALSE(encoder.GetStoredUnit(0 * 32 + 0, &unit));
    EXPECT_FALSE(encoder.GetStoredUnit(0 * 32 + 2, &unit));
    ASSERT_TRUE(encoder.GetStoredUnit(0 * 32 + 3, &unit));
    // 30 payload bytes and the 2-byte header: the store keeps whole units, so the payload starts
    // at data[2].
    EXPECT_EQ(unit.length, 32u);
    EXPECT_EQ(unit.data[2], 3); // payload of frame 3
    EXPECT_TRUE(encoder.GetStoredUnit(4 * 32 + 1, &unit)); // frame 17
}

TEST_F(EncoderTest, PoolShrinksAfterFiveIdlePurges)
{
    encoder.SetClock(&clock);
    encoder.SetRetransmit(true);
    ASSERT_TRUE(encoder.AdjustFECParam(4, 0, 10, 0));
    // A burst fills the pool, then a trickle leaves most buffers idle.
    for (int f = 0; f < 100; ++f)
        Encode(0);
    clock.Advance(1000);
    Encode(0); // purges down to 4k - 1
    const size_t before = encoder.Store().PoolSize();
    // Each pass adds one unit when the 15 stored ones are at least a second old, so one leaves and
    // 15 stay. The buffers of the burst beyond those are not needed again, and twelve passes go
    // well past five purges.
    for (int pass = 0; pass < 12; ++pass)
    {
        clock.Advance(1000);
        Encode(0);
    }
    EXPECT_LT(encoder.Store().PoolSize(), before);
}

} // namespace
} // namespace avqos_transfer
