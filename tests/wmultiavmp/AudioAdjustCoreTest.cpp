// The audio adjuster's decisions: the ladder, the good and bad counts and the reduce request.
#include "wmultiavmp/adjust/AudioAdjustCore.h"

#include <gtest/gtest.h>

#include <optional>

namespace wmultiavmp {
namespace {

class AudioAdjustCoreTest : public ::testing::Test
{
protected:
    AudioAdjustActions Feed(const AVQosState& report)
    {
        AudioAdjustActions actions = core.OnQosState(report, encoder, audio);
        if (actions.setBitrate)
            encoder = *actions.setBitrate;
        return actions;
    }
    // n good reports; how many bit-rate changes they made.
    int FeedGood(int n)
    {
        int changes = 0;
        for (int i = 0; i < n; ++i)
            changes += Feed(AVQosState{}).setBitrate ? 1 : 0;
        return changes;
    }

    CAudioAdjustCore core;
    AVAdjustParamSet audio = DefaultAudioAdjustParam();
    std::optional<uint32_t> encoder = 12000;
};

TEST_F(AudioAdjustCoreTest, FiveGoodReportsStepOneRungUp)
{
    EXPECT_EQ(FeedGood(4), 0);
    EXPECT_EQ(encoder, 12000u);
    EXPECT_EQ(FeedGood(1), 1);
    EXPECT_EQ(encoder, 12650u);
    EXPECT_EQ(core.GoodCount(), 0u);
    EXPECT_EQ(FeedGood(5), 1);
    EXPECT_EQ(encoder, 16000u);
}

TEST_F(AudioAdjustCoreTest, LadderRungs)
{
    struct Case
    {
        uint32_t from;
        std::optional<uint32_t> to;
    };
    const Case cases[] = {
        {0, 6600},       {6600, 8000},    {7000, 8000},         {12000, 12650},
        {23999, 24000},  {32000, std::nullopt}, {64000, std::nullopt},
        // 32000 counts as set already when the adjuster starts, so an encoder that starts at
        // 24000 stays there; one that climbed to 24000 goes on (RungNotKeptIsNotRepeated).
        {24000, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.from);
        CAudioAdjustCore fresh;
        core = fresh;
        encoder = c.from;
        FeedGood(5);
        EXPECT_EQ(encoder, c.to.value_or(c.from));
        EXPECT_EQ(core.GoodCount(), 0u); // a run of good reports is used up either way
    }
}

// A rung the encoder did not keep is not set again at once.
TEST_F(AudioAdjustCoreTest, RungNotKeptIsNotRepeated)
{
    FeedGood(5);
    ASSERT_EQ(encoder, 12650u);
    encoder = 12000; // the encoder went back
    EXPECT_EQ(FeedGood(5), 0);
    EXPECT_EQ(core.LastSet(), 12650u);
    encoder = 23850;
    FeedGood(10);
    EXPECT_EQ(encoder, 32000u);
}

TEST_F(AudioAdjustCoreTest, ReportsThatAreNotGood)
{
    struct Case
    {
        const char* name;
        AVQosState report;
        uint32_t good; // after four good reports and this one
        uint32_t bad;
    };
    auto with = [](auto field, uint32_t value) {
        AVQosState report;
        report.*field = value;
        return report;
    };
    AVQosState flagged;
    flagged.bQualityBad = 1;
    const Case cases[] = {
        {"good", AVQosState{}, 5, 0},
        {"quality bad", flagged, 0, 1},
        {"loss after recovery", with(&AVQosState::uiFecLossRate, 1), 0, 0},
        {"loss at the limit", with(&AVQosState::uiLossRate, 10), 5, 0},
        {"loss above the limit", with(&AVQosState::uiLossRate, 11), 0, 0},
        {"some overload", with(&AVQosState::uiDownOverload, 1), 0, 0},
        {"heavy overload", with(&AVQosState::uiDownOverload, 26), 0, 1},
        {"downstream loss after recovery", with(&AVQosState::uiDownFecLossRate, 3), 0, 0},
        {"downstream loss", with(&AVQosState::uiDownLossRate, 16), 0, 0},
        {"downstream loss at the limit", with(&AVQosState::uiDownLossRate, 15), 5, 0},
    };
    audio.goodCount = 100; // no step up in the way
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CAudioAdjustCore fresh;
        core = fresh;
        FeedGood(4);
        const AudioAdjustActions actions = Feed(c.report);
        EXPECT_EQ(core.GoodCount(), c.good);
        EXPECT_EQ(core.BadCount(), c.bad);
        EXPECT_FALSE(actions.reduceTopVideo);
        EXPECT_FALSE(actions.setBitrate);
    }
}

// Two bad reports in a row ask once for the heaviest video to be reduced and restart the count;
// a report without heavy overload in between restarts it too. Audio itself never goes down.
TEST_F(AudioAdjustCoreTest, BadReportsRequestAVideoReduction)
{
    AVQosState bad;
    bad.bQualityBad = 1;
    EXPECT_FALSE(Feed(bad).reduceTopVideo);
    EXPECT_TRUE(Feed(bad).reduceTopVideo);
    EXPECT_EQ(core.BadCount(), 0u);
    EXPECT_FALSE(Feed(bad).reduceTopVideo);
    Feed(AVQosState{});
    EXPECT_FALSE(Feed(bad).reduceTopVideo);
    EXPECT_TRUE(Feed(bad).reduceTopVideo);
    EXPECT_EQ(encoder, 12000u);
}

TEST_F(AudioAdjustCoreTest, SwitchedOffOrRateUnknown)
{
    audio.bAuto = 0;
    AVQosState bad;
    bad.bQualityBad = 1;
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(Feed(bad).reduceTopVideo);
    EXPECT_EQ(FeedGood(10), 0);

    audio.bAuto = 1;
    encoder.reset();
    EXPECT_EQ(FeedGood(5), 0);
    EXPECT_EQ(core.GoodCount(), 5u); // kept for when the rate can be read again
    encoder = 12000;
    EXPECT_EQ(FeedGood(1), 1);
}

TEST_F(AudioAdjustCoreTest, AtMinimumOnlyOnTheBottomRung)
{
    EXPECT_FALSE(core.IsAtMinimum());
    encoder = 0;
    FeedGood(5);
    EXPECT_EQ(encoder, 6600u);
    EXPECT_TRUE(core.IsAtMinimum());
    FeedGood(5);
    EXPECT_FALSE(core.IsAtMinimum());
}

} // namespace
} // namespace wmultiavmp
