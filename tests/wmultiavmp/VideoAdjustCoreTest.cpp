// The video adjuster's decisions on a hand-stepped clock, with an encoder stand-in that takes
// every bit rate the adjuster sets.
#include "wmultiavmp/adjust/VideoAdjustCore.h"

#include "avqostransfer/QosClock.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace wmultiavmp {
namespace {

// A calm report of a path without bandwidth figures.
AVQosState Calm(uint32_t rtt = 20)
{
    AVQosState report;
    report.uiRtt = rtt;
    report.uiStreamBandwidth = CVideoAdjustCore::kUnlimitedKbps;
    report.uiPathBandwidth = CVideoAdjustCore::kUnlimitedKbps;
    return report;
}

AVQosState Overloaded(uint32_t overload, uint32_t downFecLoss)
{
    AVQosState report = Calm();
    report.uiDownOverload = overload;
    report.uiDownFecLossRate = downFecLoss;
    return report;
}

AVQosState WithStreamBandwidth(uint32_t kbps)
{
    AVQosState report = Calm();
    report.uiStreamBandwidth = kbps;
    return report;
}

class VideoAdjustCoreTest : public ::testing::Test
{
protected:
    // One report; the encoder takes what the adjuster sets.
    VideoAdjustActions Feed(const AVQosState& report)
    {
        VideoAdjustActions actions = core.OnQosState(report, clock.Now(), encoder, video);
        if (actions.setBitrate)
            encoder = *actions.setBitrate;
        return actions;
    }
    // Two calm reports, so that the next one is acted on.
    void Warm()
    {
        Feed(Calm());
        Feed(Calm());
    }

    avqos_transfer::ManualQosClock clock{1000};
    CVideoAdjustCore core{clock.Now()};
    AVAdjustParamSet video = DefaultVideoAdjustParam();
    std::optional<uint32_t> encoder = 1000000;
};

TEST_F(VideoAdjustCoreTest, NothingChangesBeforeTheThirdReport)
{
    const VideoAdjustActions first = Feed(WithStreamBandwidth(1000));
    EXPECT_TRUE(first.registerListener);
    EXPECT_FALSE(first.pathKbps);
    const VideoAdjustActions second = Feed(WithStreamBandwidth(1000));
    EXPECT_FALSE(second.registerListener);
    EXPECT_FALSE(second.pathKbps);
    EXPECT_EQ(core.BandwidthCap(), 60710400u);
    EXPECT_EQ(encoder, 1000000u);

    AVQosState third = WithStreamBandwidth(1000);
    third.uiPathBandwidth = 1500;
    const VideoAdjustActions acted = Feed(third);
    EXPECT_EQ(acted.pathKbps, 1500u);
    EXPECT_EQ(core.BandwidthCap(), 930000u);
    // The cap moved, so the adjuster climbs; the 8 percent step is held at the cap.
    EXPECT_EQ(encoder, 930000u);
    EXPECT_EQ(core.State(), CVideoAdjustCore::kHolding);
}

// One acted-on report from the holding state at 1 Mbit/s (or the given rate).
TEST_F(VideoAdjustCoreTest, DecreaseSteps)
{
    struct Case
    {
        const char* name;
        std::vector<AVQosState> reports; // the last one is judged
        uint32_t bitrate;
        uint32_t expected;
        uint32_t state;
    };
    auto rtt = [](uint32_t ms) { return Calm(ms); };
    const Case cases[] = {
        {"overload, heavy loss: 50 percent", {Calm(), Calm(), Overloaded(30, 70)}, 1000000, 500000, 1},
        {"overload, light loss: 15 percent", {Calm(), Calm(), Overloaded(30, 10)}, 1000000, 850000, 1},
        {"overload, loss between", {Calm(), Calm(), Overloaded(30, 20)}, 1000000, 800000, 1},
        {"overload at the limit is no overload", {Calm(), Calm(), Overloaded(25, 70)}, 1000000, 1000000, 0},
        {"round trip 100, 100, 300", {rtt(100), rtt(100), rtt(300)}, 1000000, 850000, 1},
        {"round trip rising below 40 ms", {rtt(0), rtt(10), rtt(39)}, 1000000, 1000000, 0},
        {"round trip above 500 ms", {rtt(501), rtt(501), rtt(501)}, 1000000, 850000, 1},
        {"down to the minimum", {Calm(), Calm(), Overloaded(30, 10)}, 85000, 80000, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CVideoAdjustCore fresh(clock.Now());
        core = fresh;
        encoder = c.bitrate;
        for (const AVQosState& report : c.reports)
            Feed(report);
        EXPECT_EQ(encoder, c.expected);
        EXPECT_EQ(core.State(), c.state);
    }
}

TEST_F(VideoAdjustCoreTest, RoundTripTrend)
{
    Feed(Calm(100));
    Feed(Calm(100));
    Feed(Calm(300));
    EXPECT_DOUBLE_EQ(core.RttTrend(), 20.0);
    Feed(Calm(300));
    EXPECT_DOUBLE_EQ(core.RttTrend(), 18.0);
}

// After a decrease: one more reason keeps decreasing, a recovering report settles, twenty calm
// reports start a rise of 8 percent every second report up to the maximum.
TEST_F(VideoAdjustCoreTest, DecreaseSettleAndClimbBack)
{
    Warm();
    Feed(Overloaded(30, 10));
    ASSERT_EQ(encoder, 850000u);
    Feed(Overloaded(30, 10));
    EXPECT_EQ(encoder, 722500u);
    EXPECT_EQ(core.State(), CVideoAdjustCore::kDecreasing);
    Feed(Calm()); // overload fell below the limit: recovering
    EXPECT_EQ(core.State(), CVideoAdjustCore::kSettling);
    for (int i = 0; i < 19; ++i)
        Feed(Calm());
    EXPECT_EQ(encoder, 722500u);
    EXPECT_EQ(core.State(), CVideoAdjustCore::kSettling);
    Feed(Calm());
    EXPECT_EQ(encoder, 780300u);
    EXPECT_EQ(core.State(), CVideoAdjustCore::kIncreasing);
    Feed(Calm());
    EXPECT_EQ(encoder, 780300u);
    Feed(Calm());
    EXPECT_EQ(encoder, 842724u);

    core.OnBandwidthAdaptationRange(80000, 900000, true);
    Feed(Calm());
    Feed(Calm());
    EXPECT_EQ(encoder, 900000u); // held at the maximum: the climb ends
    EXPECT_EQ(core.State(), CVideoAdjustCore::kHolding);
    for (int i = 0; i < 5; ++i)
        Feed(Calm());
    EXPECT_EQ(encoder, 900000u);
}

// A cap below the current rate lowers it in the same report; a reason to decrease as well
// decreases instead and the cap still bounds the result.
TEST_F(VideoAdjustCoreTest, CapBelowTheCurrentRate)
{
    Warm();
    Feed(WithStreamBandwidth(500));
    EXPECT_EQ(core.BandwidthCap(), 465000u);
    EXPECT_EQ(encoder, 465000u);
    EXPECT_EQ(core.State(), CVideoAdjustCore::kHolding);

    CVideoAdjustCore fresh(clock.Now());
    core = fresh;
    encoder = 1000000;
    Warm();
    AVQosState report = Overloaded(30, 10);
    report.uiStreamBandwidth = 500;
    Feed(report);
    EXPECT_EQ(encoder, 465000u);
    EXPECT_EQ(core.State(), CVideoAdjustCore::kDecreasing);
}

// A higher cap lets the rate rise without waiting for twenty calm reports.
TEST_F(VideoAdjustCoreTest, HigherCapRisesAtOnce)
{
    Warm();
    Feed(WithStreamBandwidth(500));
    encoder = 400000;
    Feed(WithStreamBandwidth(2000));
    EXPECT_EQ(encoder, 432000u);
    EXPECT_EQ(core.State(), CVideoAdjustCore::kIncreasing);
}

// The cap held at the minimum raises the low-bandwidth notice once a minute has passed since
// the construction or the last notice; a healthy cap restarts the minute.
TEST_F(VideoAdjustCoreTest, LowBandwidthNoticeOncePerMinute)
{
    struct Step
    {
        uint32_t at;  // ms after construction
        uint32_t kbps;
        bool notice;
    };
    const Step steps[] = {
        {0, 50, false},     {1000, 50, false},  {2000, 50, false}, // the first two are not acted on
        {60000, 50, false}, {60001, 50, true},  {61000, 50, false},
        {120001, 50, false}, {120002, 50, true}, {130000, 1000, false},
        {189000, 50, false}, {190001, 50, true},
    };
    const uint32_t start = clock.Now();
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.at);
        clock.Set(start + s.at);
        const VideoAdjustActions actions = Feed(WithStreamBandwidth(s.kbps));
        EXPECT_EQ(actions.notifyLowBandwidth, s.notice);
    }
    EXPECT_EQ(core.BandwidthCap(), 80000u);
}

TEST_F(VideoAdjustCoreTest, LowBandwidthNoticeAcrossTheTickWrap)
{
    avqos_transfer::ManualQosClock wrapping(0xFFFFF000u);
    CVideoAdjustCore fresh(wrapping.Now());
    core = fresh;
    Feed(WithStreamBandwidth(50));
    Feed(WithStreamBandwidth(50));
    EXPECT_FALSE(core.OnQosState(WithStreamBandwidth(50), 0xFFFFF000u + 60000u, encoder, video)
                     .notifyLowBandwidth);
    EXPECT_TRUE(core.OnQosState(WithStreamBandwidth(50), 0xFFFFF000u + 60001u, encoder, video)
                    .notifyLowBandwidth);
}

// The encoder's rate arrives in bit/s and is compared in kbit/s against the path: above two
// thirds of it the pacing is switched off and adaptation waits for three new reports.
TEST_F(VideoAdjustCoreTest, EncoderRateAbovePathResetsAdaptation)
{
    Warm();
    AVQosState report = Calm();
    report.uiPathBandwidth = 1000;
    Feed(report);
    ASSERT_EQ(core.PathKbps(), 1000u);
    struct Case
    {
        uint32_t bps;
        bool reset;
    };
    for (const Case& c : {Case{666000, false}, Case{667999, false}, Case{668000, true}})
    {
        SCOPED_TRACE(c.bps);
        EXPECT_EQ(core.OnEncodeBitrate(c.bps), c.reset);
    }
    EXPECT_EQ(core.PathKbps(), CVideoAdjustCore::kUnlimitedKbps);
    EXPECT_FALSE(Feed(Overloaded(30, 10)).pathKbps);
    EXPECT_FALSE(Feed(Overloaded(30, 10)).pathKbps);
    EXPECT_EQ(encoder, 1000000u);
    EXPECT_TRUE(Feed(Overloaded(30, 10)).pathKbps);
    EXPECT_EQ(encoder, 850000u);
}

TEST_F(VideoAdjustCoreTest, EncoderRange)
{
    core.OnBandwidthAdaptationRange(100000, 2000000, true);
    EXPECT_EQ(core.State(), CVideoAdjustCore::kHolding); // not above the old maximum
    core.OnBandwidthAdaptationRange(100000, 12000000, true);
    EXPECT_EQ(core.State(), CVideoAdjustCore::kIncreasing);
    EXPECT_EQ(core.MinBitrate(), 100000u);
    EXPECT_EQ(core.MaxBitrate(), 12000000u);

    // A manual encoder is left alone entirely.
    core.OnBandwidthAdaptationRange(100000, 12000000, false);
    for (int i = 0; i < 4; ++i)
    {
        const VideoAdjustActions actions = Feed(Overloaded(30, 10));
        EXPECT_FALSE(actions.registerListener);
        EXPECT_FALSE(actions.pathKbps);
    }
    EXPECT_EQ(encoder, 1000000u);
}

// Without the encoder's rate the step is reported and the state machine moves on as if applied.
TEST_F(VideoAdjustCoreTest, UnknownEncoderRate)
{
    encoder.reset();
    Warm();
    const VideoAdjustActions actions = Feed(Overloaded(30, 10));
    EXPECT_TRUE(actions.bitrateUnknown);
    EXPECT_FALSE(actions.setBitrate);
    EXPECT_EQ(core.State(), CVideoAdjustCore::kDecreasing);
}

// A stream bandwidth too large for 32 bits once multiplied is no limit, not a wrapped small cap
// (4618245 x 930 wraps to 554 bit/s).
TEST_F(VideoAdjustCoreTest, HugeStreamBandwidthIsNoCap)
{
    Warm();
    Feed(WithStreamBandwidth(4618245));
    EXPECT_EQ(core.BandwidthCap(), UINT32_MAX);
    EXPECT_EQ(encoder, 1080000u); // a higher cap: the usual first rise
}

} // namespace
} // namespace wmultiavmp
