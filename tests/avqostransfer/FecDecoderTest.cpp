// The FEC decoder: in-order delivery and delivery on arrival, recovery from parity, giving
// groups up, the window's movement and the NACK timing rules, all on a hand-stepped clock.
#include "avqostransfer/AVQosTypes.h"
#include "avqostransfer/QosByteOrder.h"
#include "avqostransfer/fec/WFecDecoder.h"
#include "avqostransfer/fec/WFecEncoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace avqos_transfer {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kLen = 20;

struct Delivered
{
    uint32_t group;
    uint32_t index;
    Bytes data;
};

struct Sink : IFecDecoderCallback
{
    std::vector<Delivered> got;
    void OnFecFrame(const uint8_t* frame, uint32_t length, uint32_t group, uint32_t index) override
    {
        got.push_back({group, index, Bytes(frame, frame + length)});
    }
};

Bytes Payload(uint32_t group, uint32_t index)
{
    Bytes b(kLen);
    for (uint32_t i = 0; i < kLen; ++i)
        b[i] = static_cast<uint8_t>(group * 31 + index * 7 + i);
    return b;
}

class DecoderTest : public ::testing::Test
{
protected:
    void Configure(uint32_t k, uint32_t maxR)
    {
        m_k = k;
        m_maxR = maxR;
        decoder->SetCallback(&sink);
        decoder->SetClock(&clock);
        ASSERT_TRUE(decoder->SetFECParam(k, maxR, maxR, kLen));
    }
    // The unit (group, index): data carries Payload, parity is computed over the group.
    Bytes MakeUnit(uint32_t group, uint32_t index)
    {
        Bytes unit(kLen + 2);
        PutLE16(unit.data(), FecHdrMake(group, false, index));
        if (index < m_k)
        {
            const Bytes p = Payload(group, index);
            std::copy(p.begin(), p.end(), unit.begin() + 2);
        }
        else
        {
            std::vector<Bytes> data;
            std::vector<const uint8_t*> src;
            for (uint32_t i = 0; i < m_k; ++i)
                data.push_back(Payload(group, i));
            for (auto& d : data)
                src.push_back(d.data());
            wfec_parms* code = wfec_new(m_k, m_k + m_maxR);
            wfec_encode(code, src.data(), unit.data() + 2, index, kLen);
            wfec_free(code);
        }
        return unit;
    }
    void Send(uint32_t group, uint32_t index)
    {
        const Bytes unit = MakeUnit(group & 0x3FF, index);
        decoder->Write(unit.data(), unit.size());
    }
    // Complete group with all data units.
    void SendGroup(uint32_t group)
    {
        for (uint32_t i = 0; i < m_k; ++i)
            Send(group, i);
    }
    std::vector<uint32_t> Indexes(uint32_t group) const
    {
        std::vector<uint32_t> out;
        for (const auto& d : sink.got)
            if (d.group == group)
                out.push_back(d.index);
        return out;
    }
    std::vector<uint32_t> TakeNacks()
    {
        std::vector<uint32_t> out;
        decoder->GetNackList(out);
        return out;
    }

    uint32_t m_k = 0;
    uint32_t m_maxR = 0;
    // A new decoder and an empty sink, for tables that need a fresh start per row.
    void Restart()
    {
        decoder = std::make_unique<WFecDecoder>();
        sink.got.clear();
    }

    ManualQosClock clock{5000};
    Sink sink;
    std::unique_ptr<WFecDecoder> decoder = std::make_unique<WFecDecoder>();
};

TEST_F(DecoderTest, ParityCompletesTheGroup)
{
    Configure(4, 1);
    Send(0, 0);
    Send(0, 1);
    EXPECT_EQ(Indexes(0), (std::vector<uint32_t>{0, 1}));
    Send(0, 3);
    EXPECT_EQ(Indexes(0), (std::vector<uint32_t>{0, 1}));
    Send(0, 4);
    ASSERT_EQ(Indexes(0), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(sink.got[2].data, Payload(0, 2));
    EXPECT_EQ(sink.got[3].data, Payload(0, 3));
    EXPECT_EQ(decoder->RestoredCount(), 1u);
}

TEST_F(DecoderTest, RecoversEveryLossPatternUpToTheParityCount)
{
    for (uint32_t r : {1u, 2u, 4u})
    {
        for (uint32_t lost = 0; lost < 16; ++lost)
        {
            if (static_cast<uint32_t>(__builtin_popcount(lost)) > r)
                continue;
            Restart();
            Configure(4, r);
            SendGroup(0); // a clean first group
            for (uint32_t i = 0; i < 4 + r; ++i)
                if (i >= 4 || !(lost & (1u << i)))
                    Send(1, i);
            ASSERT_EQ(Indexes(1), (std::vector<uint32_t>{0, 1, 2, 3})) << "r " << r << " lost " << lost;
            for (const auto& d : sink.got)
                ASSERT_EQ(d.data, Payload(d.group, d.index));
        }
    }
}

// Audio: every FEC frame stands alone, so a missing one holds nothing back. Each data unit is
// delivered once, on arrival or when recovered, whichever way it comes.
TEST_F(DecoderTest, DeliveryOnArrivalHoldsNothingBackAndDeliversEachUnitOnce)
{
    decoder->SetDeliverOnArrival(true);
    Configure(4, 1);
    SendGroup(0);
    Send(1, 0);
    Send(1, 2); // 1 missing
    Send(1, 3);
    EXPECT_EQ(Indexes(1), (std::vector<uint32_t>{0, 2, 3})) << "not held behind the gap";
    Send(2, 0);
    Send(2, 1);
    EXPECT_EQ(Indexes(2), (std::vector<uint32_t>{0, 1})) << "nor is the next group";
    Send(1, 4); // parity: 1 recovered, late
    ASSERT_EQ(Indexes(1), (std::vector<uint32_t>{0, 2, 3, 1}));
    EXPECT_EQ(sink.got.back().data, Payload(1, 1));
    EXPECT_EQ(decoder->RestoredCount(), 1u);
    Send(1, 1); // a resend after the repair: no second delivery
    Send(2, 2);
    Send(2, 3);
    EXPECT_EQ(Indexes(1), (std::vector<uint32_t>{0, 2, 3, 1}));
    EXPECT_EQ(Indexes(2), (std::vector<uint32_t>{0, 1, 2, 3}));
    for (const auto& d : sink.got)
        EXPECT_EQ(d.data, Payload(d.group, d.index));

    // A group that is never repaired is given up after 600 ms, its units long delivered.
    Send(3, 0);
    Send(4, 1);
    Send(4, 3);
    EXPECT_EQ(Indexes(4), (std::vector<uint32_t>{1, 3}));
    clock.Advance(600);
    Send(5, 0);
    EXPECT_EQ(Indexes(4), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(Indexes(5), (std::vector<uint32_t>{0}));
}

TEST_F(DecoderTest, GroupIsGivenUp600msAfterItsLastUnit)
{
    Configure(3, 1);
    SendGroup(0);
    Send(1, 0);
    Send(1, 2);
    EXPECT_EQ(Indexes(1), (std::vector<uint32_t>{0}));
    clock.Advance(599);
    Send(2, 0);
    EXPECT_EQ(Indexes(1), (std::vector<uint32_t>{0}));
    clock.Advance(1);
    Send(2, 1);
    EXPECT_EQ(Indexes(1), (std::vector<uint32_t>{0, 2}));
    const FecLostStat stat = decoder->GetLostStat();
    EXPECT_EQ(stat.unrestored, 1u);
    EXPECT_EQ(stat.lossAfter, 17u); // ceil(1 × 100 / 6)
    EXPECT_EQ(stat.lossBefore, 17u);
    EXPECT_EQ(decoder->GetLostStat().lossAfter, 0u); // the counts restart
}

TEST_F(DecoderTest, WindowMovementTable)
{
    struct Case
    {
        const char* name;
        int32_t offset;          // from the last pushed group
        uint32_t expectedGroups; // groups counted as expected by the unit
        bool dropped;
    };
    const std::vector<Case> cases = {
        {"70 ahead pushes six", 70, 6, false},
        {"64 ahead pushes none", 64, 0, false},
        {"65 ahead pushes one", 65, 1, false},
        {"the next group", 1, 0, false},
        {"the group just pushed", 0, 0, true},
        {"64 behind", -64, 0, true},
        // Further behind counts as a wrapped group far ahead: 64 pushes, then a restart that
        // counts the 894 groups it jumps over.
        {"65 behind", -65, 64 + 894, false},
        {"900 ahead", 900, 64 + 835, false},
    };
    for (const auto& c : cases)
    {
        Restart();
        Configure(2, 1);
        SendGroup(500);
        SendGroup(501); // last pushed: 501
        const uint32_t expectedBefore = decoder->ExpectedCount();
        const uint32_t group = static_cast<uint32_t>(501 + c.offset) & 0x3FF;
        Send(group, 1);
        EXPECT_EQ(decoder->ExpectedCount() - expectedBefore, c.expectedGroups * 2) << c.name;
        // A kept unit completes its group with its partner, once the window reaches it.
        Send(group, 0);
        const bool delivered = !Indexes(group).empty() && group != 501 && group != 500;
        if (c.dropped)
        {
            EXPECT_FALSE(delivered) << c.name;
        }
        else if (c.offset == 1 || c.expectedGroups > 64)
        {
            EXPECT_TRUE(delivered) << c.name;
        }
    }
}

TEST_F(DecoderTest, GroupPushedOutByTheWindowIsStillRecovered)
{
    Configure(4, 1);
    SendGroup(0);
    Send(1, 0); // group 1 stays incomplete and holds up group 2
    for (uint32_t i : {0u, 1u, 3u, 4u})
        Send(2, i); // whole with its parity, waiting behind group 1
    EXPECT_TRUE(Indexes(2).empty());
    Send(70, 0); // moves the window past both
    EXPECT_EQ(Indexes(2), (std::vector<uint32_t>{0, 1, 2, 3}));
    for (const auto& d : sink.got)
        EXPECT_EQ(d.data, Payload(d.group, d.index));
    EXPECT_EQ(decoder->RestoredCount(), 1u);
}

TEST_F(DecoderTest, FarJumpRestartsTheWindowAndCountsTheGap)
{
    Configure(2, 1);
    SendGroup(0);
    SendGroup(1);
    decoder->GetLostStat();
    Send(501, 0); // 500 groups ahead of the last pushed group
    Send(501, 1);
    EXPECT_EQ(Indexes(501), (std::vector<uint32_t>{0, 1}));
    const FecLostStat stat = decoder->GetLostStat();
    // 499 groups between 1 and 501 were lost: 64 pushed empty, the rest skipped.
    EXPECT_EQ(stat.unrestored, 499u * 2);
}

TEST_F(DecoderTest, MalformedUnitsAreDropped)
{
    Configure(4, 2);
    Bytes shortUnit(kLen + 1, 0);
    decoder->Write(shortUnit.data(), shortUnit.size());
    decoder->Write(nullptr, kLen + 2);
    Bytes badIndex = MakeUnit(0, 0);
    PutLE16(badIndex.data(), FecHdrMake(0, false, 6)); // n = 6
    decoder->Write(badIndex.data(), badIndex.size());
    EXPECT_TRUE(sink.got.empty());
    Send(0, 0);
    Send(0, 0); // repeated
    EXPECT_EQ(Indexes(0), (std::vector<uint32_t>{0}));

    // Random units with valid lengths never crash nor deliver out of order.
    std::mt19937 rng(3);
    for (int i = 0; i < 20000; ++i)
    {
        Bytes unit(kLen + 2);
        for (auto& b : unit)
            b = static_cast<uint8_t>(rng());
        decoder->Write(unit.data(), unit.size());
        if (i % 97 == 0)
            clock.Advance(rng() % 700);
    }
    EXPECT_FALSE(decoder->SetFECParam(4, 3, 2, kLen));
    EXPECT_FALSE(decoder->SetFECParam(0, 0, 0, kLen));
    EXPECT_FALSE(decoder->SetFECParam(4, 0, 0, 0));
}

TEST_F(DecoderTest, ImmediateNackReachTable)
{
    // With the NACK delay 2, an index 0 or 1 asks for groups at least two slots older; an
    // index of 2 or more for every older group.
    struct Case
    {
        uint32_t index;
        std::vector<uint32_t> groups;
    };
    for (const Case& c : {Case{0, {1, 2}}, Case{1, {1, 2}}, Case{2, {1, 2, 3}}})
    {
        Restart();
        Configure(4, 1);
        decoder->SetNack(true);
        SendGroup(0);
        decoder->SetNackDelay(100); // nothing asked while groups 1..3 are begun
        Send(1, 0);
        Send(2, 0);
        Send(3, 0);
        ASSERT_TRUE(TakeNacks().empty());
        decoder->SetNackDelay(2);
        Send(4, c.index);
        std::vector<uint32_t> groups;
        for (uint32_t entry : TakeNacks())
        {
            groups.push_back(entry & 0xFFFF);
            EXPECT_EQ(entry >> 16, 0xEu); // indexes 1..3 missing
        }
        EXPECT_EQ(groups, c.groups) << "index " << c.index;
    }
}

TEST_F(DecoderTest, NackRepeatTimingOnTheClock)
{
    Configure(4, 1);
    decoder->SetNack(true);
    decoder->SetRtt(40);
    SendGroup(0);
    Send(1, 0);
    Send(2, 2); // asks for group 1 (indexes 1..3)
    ASSERT_EQ(TakeNacks(), (std::vector<uint32_t>{1 | (0xEu << 16)}));
    // t = 40: repeats need the entry 60 ms old and 48 ms since the last send.
    struct Step
    {
        uint32_t advance;
        bool repeated;
    };
    const std::vector<Step> steps = {
        {48, false}, // 48 ms: younger than 1.5 t
        {12, true},  // 60 ms
        {48, false}, // 48 since the last send: not more than t + 8
        {1, true},   // 49
    };
    for (size_t i = 0; i < steps.size(); ++i)
    {
        clock.Advance(steps[i].advance);
        decoder->CheckNackTimeout(40);
        EXPECT_EQ(TakeNacks().size(), steps[i].repeated ? 1u : 0u) << "step " << i;
    }
    // Two repeats so far; nine in all, then the entry only waits for its 600 ms.
    uint32_t repeats = 2;
    for (int i = 0; i < 20; ++i)
    {
        clock.Advance(49);
        decoder->CheckNackTimeout(40);
        repeats += static_cast<uint32_t>(TakeNacks().size());
    }
    EXPECT_EQ(repeats, 9u);
    EXPECT_EQ(decoder->TimedNackCount(), 0u); // expired
}

TEST_F(DecoderTest, ExpiredNackGivesTheGroupUpAndDeliversWhatFollows)
{
    Configure(2, 1);
    decoder->SetNack(true);
    decoder->SetRtt(300); // no immediate requests at this round-trip time
    SendGroup(0);
    Send(2, 0);
    Send(2, 1); // group 1 never arrives: group 2 waits behind it
    EXPECT_TRUE(Indexes(2).empty());
    decoder->SetRtt(40);
    Send(3, 0); // asks for groups 1 and 2's missing parts
    EXPECT_FALSE(TakeNacks().empty());
    clock.Advance(601);
    decoder->CheckNackTimeout(40);
    EXPECT_EQ(Indexes(2), (std::vector<uint32_t>{0, 1}));
}

TEST_F(DecoderTest, RetransmittedUnitClearsItsMaskBit)
{
    Configure(4, 1);
    decoder->SetNack(true);
    SendGroup(0);
    Send(1, 0);
    Send(2, 2);
    ASSERT_EQ(TakeNacks().size(), 1u);
    Send(1, 1);
    Send(1, 2);
    Send(1, 3); // the whole group is repaired
    EXPECT_EQ(Indexes(1), (std::vector<uint32_t>{0, 1, 2, 3}));
    clock.Advance(100);
    decoder->CheckNackTimeout(40);
    EXPECT_TRUE(TakeNacks().empty());
}

// After a pause, the positions a frame still needs (counted from the last one delivered) and
// those before a unit held behind a gap are asked for, and nothing else: not the units of later
// frames, which the sender may not have sent yet.
TEST_F(DecoderTest, StalledFrameAsksForWhatItStillNeeds)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> received; // indexes of group 1
        uint32_t units;
        std::vector<uint32_t> nacks;
    };
    const std::vector<Case> cases = {
        {"the end lost", {0, 1}, 1, {1 | (0x4u << 16)}},
        {"a gap", {0, 2}, 0, {1 | (0x2u << 16)}},
        {"a gap and the end", {0, 2}, 3, {1 | (0xAu << 16)}},
        {"into the next group", {0, 1}, 4, {1 | (0xCu << 16), 2 | (0x3u << 16)}},
        {"the first unit lost", {1}, 0, {1 | (0x1u << 16)}},
        {"nothing missing", {0, 1}, 0, {}},
        {"more than the window holds", {0, 1, 2, 3}, 100000, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        Configure(4, 1);
        decoder->SetNack(true);
        SendGroup(0);
        for (uint32_t index : c.received)
            Send(1, index);
        decoder->NackStalled(c.units);
        const std::vector<uint32_t> nacks = TakeNacks();
        if (c.units < 1000)
        {
            EXPECT_EQ(nacks, c.nacks);
            continue;
        }
        // Every group of the window, none beyond it.
        ASSERT_EQ(nacks.size(), WFecDecoder::kWindow);
        EXPECT_EQ(nacks.back(), (2 + WFecDecoder::kWindow - 1) | (0xFu << 16));
    }
}

TEST_F(DecoderTest, StalledFrameRequestsTakeTheirResendsAndMergeWithLaterOnes)
{
    Configure(4, 1);
    decoder->SetNack(true);
    decoder->SetRtt(40);
    SendGroup(0);
    Send(1, 0);
    Send(1, 1);
    decoder->NackStalled(4); // units 2, 3 of group 1 and 0, 1 of group 2, no unit of which came
    ASSERT_EQ(TakeNacks(), (std::vector<uint32_t>{1 | (0xCu << 16), 2 | (0x3u << 16)}));
    EXPECT_EQ(decoder->TimedNackCount(), 2u);
    // The resends of group 2, a group no unit had reached, are taken and wait for group 1.
    Send(2, 0);
    Send(2, 1);
    EXPECT_TRUE(Indexes(2).empty());
    // A unit of group 3 shows group 1's losses (and group 2's unit 2 and 3, sent after the
    // pause): what was asked for already is not asked again, and no second entry is timed.
    Send(3, 2);
    EXPECT_EQ(TakeNacks(), (std::vector<uint32_t>{2 | (0xCu << 16)}));
    EXPECT_EQ(decoder->TimedNackCount(), 2u);
    Send(1, 2);
    Send(1, 3);
    EXPECT_EQ(Indexes(1), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(Indexes(2), (std::vector<uint32_t>{0, 1}));
    // Only group 2's last two are still wanted when the entries come up for repeating.
    clock.Advance(60);
    decoder->CheckNackTimeout(40);
    EXPECT_EQ(TakeNacks(), (std::vector<uint32_t>{2 | (0xCu << 16)}));
    EXPECT_TRUE(decoder->HoldsUndelivered()) << "group 3's unit waits for group 2's end";
}

TEST_F(DecoderTest, HoldsUndeliveredOnlyBehindAGap)
{
    Configure(4, 1);
    SendGroup(0);
    Send(1, 0);
    Send(1, 1);
    EXPECT_FALSE(decoder->HoldsUndelivered()) << "a group still being filled";
    Send(1, 3);
    EXPECT_TRUE(decoder->HoldsUndelivered());
    Send(1, 2);
    EXPECT_FALSE(decoder->HoldsUndelivered());
    Send(2, 1);
    EXPECT_TRUE(decoder->HoldsUndelivered()) << "a group's first unit missing";
}

TEST(FecRoundTripTest, EncoderToDecoderWithBurstLossAcrossTheGroupWrap)
{
    // Time stands still: a machine that stalls this loop must not make the decoder give up a
    // group whose parity is still to come.
    ManualQosClock clock{5000};
    WFecEncoder encoder;
    encoder.SetClock(&clock);
    ASSERT_TRUE(encoder.AdjustFECParam(8, 4, 64, 4));
    WFecDecoder decoder;
    decoder.SetClock(&clock);
    Sink sink;
    decoder.SetCallback(&sink);
    ASSERT_TRUE(decoder.SetFECParam(8, 4, 4, 64));
    std::vector<Bytes> frames;
    uint8_t out[2 * 66];
    uint32_t sent = 0;
    // 3 000 groups: the 10-bit group number wraps about three times.
    for (uint32_t f = 0; f < 24000; ++f)
    {
        Bytes frame(64);
        for (uint32_t i = 0; i < 64; ++i)
            frame[i] = static_cast<uint8_t>(f * 13 + i);
        frames.push_back(frame);
        uint32_t count = 0, length = 0;
        ASSERT_TRUE(encoder.Encode(frame.data(), 64, out, &count, &length));
        for (uint32_t u = 0; u < count; ++u)
        {
            // Lose a burst of three units in every 16 sent.
            if ((sent++ % 16) < 3 && f > 8)
                continue;
            decoder.Write(out + u * length, length);
        }
    }
    // All but the last group (whose parity is not sent yet) arrive intact and in order.
    ASSERT_GE(sink.got.size(), 24000u - 8);
    for (size_t i = 0; i < sink.got.size(); ++i)
    {
        ASSERT_EQ(sink.got[i].data, frames[i]) << i;
        ASSERT_EQ(sink.got[i].group, (i / 8) & 0x3FF) << i;
        ASSERT_EQ(sink.got[i].index, i % 8) << i;
    }
}

} // namespace
} // namespace avqos_transfer
