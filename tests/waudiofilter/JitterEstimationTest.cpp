// The start delay and shedding decisions of the jitter estimator, with arrivals placed on the
// tick seam: chunks without time stamps (their spacing counts) and stamped packets (their
// jitter counts).
#include "TickSeam.h"

#include "waudiofilter/analysis/JitterEstimation.h"

#include "avcommon/AVTransHeader.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace audio_filter;

namespace {

class JitterEstimationTest : public ::testing::Test
{
protected:
    void SetUp() override { tick.Set(100000); }

    // count arrivals of frameMs chunks without stamps, spacingMs apart.
    void Arrive(int count, uint32_t spacingMs, uint32_t frameMs)
    {
        for (int i = 0; i < count; ++i)
        {
            tick.Advance(spacingMs);
            jitter.Update(std::nullopt, frameMs);
        }
    }
    // One arrival of a stamped 40 ms packet, afterMs after the last one, stamped stepMs after it.
    void ArriveStamped(uint32_t afterMs, uint32_t stepMs)
    {
        tick.Advance(afterMs);
        m_stamp += stepMs;
        jitter.Update(m_stamp & avcommon::kTimestampMask, 40);
    }
    uint32_t m_stamp = 134217000; // just before the 27-bit stamp wraps

    audiotest::TickSeam tick;
    CJitterEstimation jitter;
};

// Packets that arrive as they were sent, whatever their spacing and losses, need one packet to
// play and one in hand.
TEST_F(JitterEstimationTest, StampedPacketsOnTimeNeedTwoPackets)
{
    ArriveStamped(0, 0);
    EXPECT_EQ(jitter.GetStartDelay(), 80u);
    for (int i = 0; i < 100; ++i)
        ArriveStamped(40, 40);
    EXPECT_EQ(jitter.GetEstimate(), 0);
    EXPECT_EQ(jitter.GetStartDelay(), 80u);
    // A packet lost on the way: the next one comes 80 ms later and says so.
    ArriveStamped(80, 80);
    ArriveStamped(40, 40);
    EXPECT_EQ(jitter.GetEstimate(), 0);
    EXPECT_EQ(jitter.GetStartDelay(), 80u);
    // A silence the sender left out (no packets for 2 s) is no jitter either.
    ArriveStamped(2000, 2000);
    EXPECT_EQ(jitter.GetEstimate(), 0);
}

TEST_F(JitterEstimationTest, StampedJitterRaisesTheStartDelayUpToThreeHundred)
{
    ArriveStamped(0, 0);
    // Every other packet 30 ms late: each arrival strays 30 ms from its predecessor's.
    for (int i = 0; i < 100; ++i)
        ArriveStamped(i % 2 == 0 ? 70 : 10, 40);
    EXPECT_GE(jitter.GetEstimate(), 28);
    EXPECT_LE(jitter.GetEstimate(), 30);
    EXPECT_EQ(jitter.GetStartDelay(), 40u + 2 * static_cast<uint32_t>(jitter.GetEstimate()));
    for (int i = 0; i < 100; ++i)
        ArriveStamped(i % 2 == 0 ? 340 : 0, 40);
    EXPECT_EQ(jitter.GetStartDelay(), 300u);
    // A stamp that jumps back belongs to a new timeline and measures nothing.
    const int32_t before = jitter.GetEstimate();
    ArriveStamped(40, static_cast<uint32_t>(-100000));
    EXPECT_EQ(jitter.GetEstimate(), before);
}

// Stamped packets on a steady link: at most one packet waits behind the one in play. Two that
// stay there for 2 s are a backlog.
TEST_F(JitterEstimationTest, StampedBacklogBehindThePacketInPlayIsShedAfterTwoSeconds)
{
    ArriveStamped(0, 0);
    for (int i = 0; i < 10; ++i)
        ArriveStamped(40, 40);
    ASSERT_EQ(jitter.GetStartDelay(), 80u);
    ASSERT_EQ(jitter.GetMaxDelay(), 0u);
    EXPECT_FALSE(jitter.NeedReduce(40)) << "one packet behind: the need";
    EXPECT_FALSE(jitter.NeedReduce(80)) << "over begins";
    tick.Advance(1999);
    EXPECT_FALSE(jitter.NeedReduce(80));
    tick.Advance(1);
    EXPECT_TRUE(jitter.NeedReduce(80));
}

TEST_F(JitterEstimationTest, StartsAtEightyMilliseconds)
{
    EXPECT_EQ(jitter.GetStartDelay(), 80u);
    jitter.Update(std::nullopt, 40); // the first arrival has nothing to measure against
    EXPECT_EQ(jitter.GetEstimate(), 0);
    EXPECT_EQ(jitter.GetStartDelay(), 80u);
}

TEST_F(JitterEstimationTest, ChunksEveryFortyMillisecondsLeadTowardsOneHundredSixty)
{
    jitter.Update(std::nullopt, 40);
    int32_t previous = 0;
    for (int i = 0; i < 10; ++i)
    {
        Arrive(1, 40, 40);
        EXPECT_GE(jitter.GetEstimate(), previous) << "the estimate climbs";
        previous = jitter.GetEstimate();
    }
    Arrive(100, 40, 40);
    EXPECT_EQ(jitter.GetEstimate(), 39);
    EXPECT_EQ(jitter.GetStartDelay(), 159u);
}

TEST_F(JitterEstimationTest, GapsRaiseTheStartDelayUpToThreeHundred)
{
    jitter.Update(std::nullopt, 40);
    Arrive(100, 40, 40);
    const uint32_t steady = jitter.GetStartDelay();
    for (int burst = 0; burst < 5; ++burst)
    {
        Arrive(1, 100, 40);
        Arrive(3, 40, 40);
    }
    EXPECT_GT(jitter.GetStartDelay(), steady);
    Arrive(50, 500, 40);
    EXPECT_EQ(jitter.GetStartDelay(), 300u);
}

TEST_F(JitterEstimationTest, ANewFrameDurationStartsOver)
{
    jitter.Update(std::nullopt, 40);
    Arrive(100, 40, 40);
    ASSERT_GT(jitter.GetStartDelay(), 80u);
    Arrive(1, 40, 20);
    EXPECT_EQ(jitter.GetEstimate(), 0);
    EXPECT_EQ(jitter.GetStartDelay(), 80u);
}

TEST_F(JitterEstimationTest, OverBufferingForTwoSecondsShedsOneElementAndLowersTheMaximum)
{
    jitter.Update(std::nullopt, 40);
    Arrive(100, 40, 40);
    const uint32_t start = jitter.GetStartDelay();
    const uint32_t maximum = jitter.GetMaxDelay();
    ASSERT_GE(maximum, 39u);
    ASSERT_LE(maximum, 41u);
    const uint32_t need = start + maximum + 80; // 280 for start delay 160 and maximum 40
    EXPECT_FALSE(jitter.NeedReduce(need)) << "at the need";
    EXPECT_FALSE(jitter.NeedReduce(400)) << "over buffering begins";
    tick.Advance(1000);
    EXPECT_FALSE(jitter.NeedReduce(400));
    tick.Advance(980);
    EXPECT_FALSE(jitter.NeedReduce(400));
    tick.Advance(40);
    EXPECT_TRUE(jitter.NeedReduce(400));
    EXPECT_EQ(jitter.GetMaxDelay(), maximum - 10) << "a quarter of a frame less";
    EXPECT_FALSE(jitter.NeedReduce(400)) << "the over-buffer time starts again";
}

TEST_F(JitterEstimationTest, FallingBelowTheNeedRestartsTheOverBufferTime)
{
    jitter.Update(std::nullopt, 40);
    Arrive(100, 40, 40);
    EXPECT_FALSE(jitter.NeedReduce(400));
    tick.Advance(1500);
    EXPECT_FALSE(jitter.NeedReduce(100));
    EXPECT_FALSE(jitter.NeedReduce(400));
    tick.Advance(1500);
    EXPECT_FALSE(jitter.NeedReduce(400)) << "1500 ms since it went over again";
    tick.Advance(600);
    EXPECT_TRUE(jitter.NeedReduce(400));
}

TEST_F(JitterEstimationTest, ASmallMaximumDropsToZero)
{
    jitter.Update(std::nullopt, 40);
    Arrive(20, 6, 40); // spacing of 6 ms: the estimate and the maximum stay below 10
    ASSERT_GT(jitter.GetMaxDelay(), 0u);
    ASSERT_LT(jitter.GetMaxDelay(), 10u);
    EXPECT_FALSE(jitter.NeedReduce(1000));
    tick.Advance(2100);
    EXPECT_TRUE(jitter.NeedReduce(1000));
    EXPECT_EQ(jitter.GetMaxDelay(), 0u);
}

TEST_F(JitterEstimationTest, StartAndResetClearTheMaximum)
{
    jitter.Update(std::nullopt, 40);
    Arrive(50, 40, 40);
    ASSERT_GT(jitter.GetMaxDelay(), 0u);
    jitter.Start();
    EXPECT_EQ(jitter.GetMaxDelay(), 0u);
    Arrive(5, 40, 40);
    jitter.Reset();
    EXPECT_EQ(jitter.GetMaxDelay(), 0u);
    EXPECT_EQ(jitter.GetStartDelay(), 80u);
}

} // namespace
