// The play clock on the tick seam: the process clock is moved, never waited for.
#include "avcommon/AVPlaySyncTime.h"

#include "wbase/WClock.h"

#include <gtest/gtest.h>

namespace {

class PlaySyncTimeTest : public ::testing::Test
{
protected:
    void SetUp() override { m_base = WBASELIB::GetClockOffsetForTesting(); }
    void TearDown() override { WBASELIB::SetClockOffsetForTesting(m_base); }
    void Advance(int64_t ms) { WBASELIB::SetClockOffsetForTesting(WBASELIB::GetClockOffsetForTesting() + ms); }

    int64_t m_base = 0;
};

// The real clock runs on between two reads, so comparisons allow a few milliseconds of it.
constexpr uint32_t kSlack = 50;

TEST_F(PlaySyncTimeTest, AdvancesWithTheTickAtRateOne)
{
    CAVPlaySyncTime clock;
    EXPECT_EQ(clock.GetRate(), 1.0);
    EXPECT_EQ(clock.GetBaseTick(), 0u);
    clock.SetPlayTime(5000);
    const uint32_t before = clock.GetPlayTime();
    EXPECT_GE(before, 5000u);
    EXPECT_LT(before, 5000u + kSlack);
    Advance(1000);
    const uint32_t after = clock.GetPlayTime();
    EXPECT_GE(after - before, 1000u);
    EXPECT_LT(after - before, 1000u + kSlack);
}

TEST_F(PlaySyncTimeTest, RateChangeKeepsPlayTimeContinuousAndScalesWhatFollows)
{
    CAVPlaySyncTime clock;
    clock.SetPlayTime(1000);
    Advance(400);
    const uint32_t beforeChange = clock.GetPlayTime();
    const uint32_t baseTickBefore = clock.GetBaseTick();

    // The same rate changes nothing, not even the anchor.
    clock.SetRate(1.0);
    EXPECT_EQ(clock.GetBaseTick(), baseTickBefore);

    clock.SetRate(2.0);
    const uint32_t atChange = clock.GetPlayTime();
    EXPECT_GE(atChange, beforeChange);
    EXPECT_LT(atChange - beforeChange, kSlack);
    EXPECT_NE(clock.GetBaseTick(), baseTickBefore);

    Advance(1000);
    const uint32_t later = clock.GetPlayTime();
    EXPECT_GE(later - atChange, 2000u);
    EXPECT_LT(later - atChange, 2000u + 2 * kSlack);
}

TEST_F(PlaySyncTimeTest, TickWrapGivesUnsignedInterval)
{
    CAVPlaySyncTime clock;
    // Place the tick just below the 32-bit wrap, anchor, then cross it.
    const uint32_t now = WBASELIB::GetTickCount();
    Advance(static_cast<int64_t>(0xFFFFFF00u) - now);
    clock.SetPlayTime(100);
    Advance(0x200);
    const uint32_t played = clock.GetPlayTime() - 100;
    EXPECT_GE(played, 0x200u);
    EXPECT_LT(played, 0x200u + kSlack);
}

// A sender's timestamps may start anywhere: a play time anchored just below the 32-bit top
// runs on past it, wrapping as the timestamps do, at any rate.
TEST_F(PlaySyncTimeTest, PlayTimeWrapsPastTheTopAsTimestampsDo)
{
    for (const double rate : {1.0, 2.0, 0.5})
    {
        SCOPED_TRACE(rate);
        CAVPlaySyncTime clock;
        clock.SetRate(rate);
        clock.SetPlayTime(0xFFFFFF00u);
        Advance(0x400);
        const uint32_t played = clock.GetPlayTime() - 0xFFFFFF00u;
        const auto expected = static_cast<uint32_t>(0x400 * rate);
        EXPECT_GE(played, expected);
        EXPECT_LT(played, expected + 2 * kSlack);
    }
}

TEST_F(PlaySyncTimeTest, ResetReturnsToPlayTimeZeroAtTickZero)
{
    CAVPlaySyncTime clock;
    clock.SetPlayTime(9999);
    clock.SetRate(0.5);
    clock.Reset();
    EXPECT_EQ(clock.GetRate(), 1.0);
    EXPECT_EQ(clock.GetBaseTick(), 0u);
}

} // namespace
