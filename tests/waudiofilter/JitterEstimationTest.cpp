// The start delay and shedding decisions of the jitter estimator, with arrivals placed on the
// tick seam.
#include "TickSeam.h"

#include "waudiofilter/JitterEstimation.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace audio_filter;

namespace {

class JitterEstimationTest : public ::testing::Test
{
protected:
    void SetUp() override { tick.Set(100000); }

    // count arrivals of frameMs packets, spacingMs apart.
    void Arrive(int count, uint32_t spacingMs, uint32_t frameMs)
    {
        for (int i = 0; i < count; ++i)
        {
            tick.Advance(spacingMs);
            jitter.Update(0, frameMs);
        }
    }

    audiotest::TickSeam tick;
    CJitterEstimation jitter;
};

TEST_F(JitterEstimationTest, StartsAtEightyMilliseconds)
{
    EXPECT_EQ(jitter.GetStartDelay(), 80u);
    jitter.Update(0, 40); // the first arrival has nothing to measure against
    EXPECT_EQ(jitter.GetEstimate(), 0);
    EXPECT_EQ(jitter.GetStartDelay(), 80u);
}

TEST_F(JitterEstimationTest, RegularFortyMillisecondPacketsLeadTowardsOneHundredSixty)
{
    jitter.Update(0, 40);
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
    jitter.Update(0, 40);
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
    jitter.Update(0, 40);
    Arrive(100, 40, 40);
    ASSERT_GT(jitter.GetStartDelay(), 80u);
    Arrive(1, 40, 20);
    EXPECT_EQ(jitter.GetEstimate(), 0);
    EXPECT_EQ(jitter.GetStartDelay(), 80u);
}

TEST_F(JitterEstimationTest, OverBufferingForTwoSecondsShedsOneElementAndLowersTheMaximum)
{
    jitter.Update(0, 40);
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
    jitter.Update(0, 40);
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
    jitter.Update(0, 40);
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
    jitter.Update(0, 40);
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
