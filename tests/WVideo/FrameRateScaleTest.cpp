// Frame-rate control and parameter scaling on the tick seam: the pacing windows, the level and
// bitrate tables, the fitted sizes and what the adaptation listener hears, in order.
#include "TestClock.h"
#include "VideoModuleFixture.h"
#include "WVideo/proc/FrameRateControl.h"
#include "WVideo/proc/VideoParamScale.h"

#include <gtest/gtest.h>

#include <vector>

using namespace wvideo_test;
using WVideo::CFrameRateControl;
using WVideo::VideoParamScale;
using WVideo::VideoScaleParam;

namespace {

class FrameRateControlTest : public VideoModuleFixture
{
};

TEST_F(FrameRateControlTest, AcceptsWithinTheRateOfTheRunningWindow)
{
    struct Step
    {
        uint32_t tick;
        bool accepted;
        const char* why;
    };
    // Rate 15: a frame passes while (accepted + 1) x 1000 / elapsed stays at 15 or below.
    const Step steps[] = {
        {1000, false, "the first frame only starts the window"},
        {1000, false, "same millisecond as the window start"},
        {1001, false, "1000 / 1 is far above 15"},
        {1067, true, "1000 / 67 = 14"},
        {1100, false, "2000 / 100 = 20"},
        {1134, true, "2000 / 134 = 14"},
        {1187, false, "3000 / 187 = 16"},
        {1188, true, "3000 / 188 = 15 in integer division"},
        {2000, true, "a whole second: accepted, and the window restarts here"},
        {2000, false, "same millisecond as the restarted window"},
        {2050, false, "1000 / 50 = 20"},
        {2067, true, "1000 / 67 = 14"},
    };
    CFrameRateControl rate(&TestTick);
    EXPECT_EQ(rate.GetFrameRate(), 15u);
    for (const Step& s : steps) {
        SetTestTick(s.tick);
        EXPECT_EQ(rate.Accept(), s.accepted) << s.tick << ": " << s.why;
    }
}

TEST_F(FrameRateControlTest, RateIsCappedAt30AndZeroOrNegativeKeepIt)
{
    CFrameRateControl rate(&TestTick);
    struct Case
    {
        int32_t set;
        uint32_t stored;
    };
    const Case cases[] = {{60, 30}, {0, 30}, {10, 10}, {-5, 10}, {30, 30}, {1, 1}};
    for (const Case& c : cases) {
        rate.SetFrameRate(c.set);
        EXPECT_EQ(rate.GetFrameRate(), c.stored) << c.set;
    }
    EXPECT_TRUE(Logged("INF:CFrameRateControl::SetFrameRate 60\n"));
}

TEST_F(FrameRateControlTest, ThirtyPerSecondLetsEveryFrameOf25PerSecondThrough)
{
    CFrameRateControl rate(&TestTick);
    rate.SetFrameRate(30);
    SetTestTick(5000);
    EXPECT_FALSE(rate.Accept());
    int accepted = 0;
    for (int i = 1; i <= 100; ++i) {
        SetTestTick(5000 + 40 * i);
        accepted += rate.Accept() ? 1 : 0;
    }
    EXPECT_EQ(accepted, 100);
}

// What the adaptation listener hears, as text, in order.
class RecordingListener : public IBandwidthAdaptationRangeChange
{
public:
    void OnBandwidthAdaptationRange(uint32_t min, uint32_t max, bool automatic) override
    {
        calls.push_back("range " + std::to_string(min) + " " + std::to_string(max) + (automatic ? " auto" : " manual"));
    }
    void OnEncodeBitrate(uint32_t bitrate) override { calls.push_back("bitrate " + std::to_string(bitrate)); }

    std::vector<std::string> calls;
};

class ParamScaleTest : public VideoModuleFixture
{
};

VideoScaleParam Out(const VideoParamScale& s)
{
    VideoScaleParam out;
    s.GetOutParam(&out);
    return out;
}

TEST_F(ParamScaleTest, StartsAt1080pAndThreeMegabits)
{
    VideoParamScale s;
    EXPECT_EQ(Out(s), (VideoScaleParam{1920, 1080, 30, 3000000}));
    EXPECT_EQ(s.MaxBitRate(), 3000000u);
    EXPECT_EQ(s.CurrentLevel(), 6);
}

TEST_F(ParamScaleTest, FitSizeKeepsTheUserAspectAtAboutTheTargetArea)
{
    struct Case
    {
        uint32_t tw, th, sw, sh;
        uint16_t w, h;
    };
    const Case cases[] = {
        {320, 240, 1280, 720, 480, 264},
        {900, 640, 1280, 720, 1120, 624},
        {640, 360, 1280, 720, 640, 360},
        {1920, 1080, 4096, 2160, 2040, 1080}, // the width is capped
    };
    for (const Case& c : cases) {
        uint16_t w = 0, h = 0;
        VideoParamScale::FitSize(c.tw, c.th, c.sw, c.sh, &w, &h);
        EXPECT_EQ(w, c.w) << c.tw << "x" << c.th << " in " << c.sw << "x" << c.sh;
        EXPECT_EQ(h, c.h) << c.tw << "x" << c.th << " in " << c.sw << "x" << c.sh;
    }
}

TEST_F(ParamScaleTest, LevelsAndFrameRateColumns)
{
    struct Level
    {
        uint32_t pixels;
        int level;
    };
    const Level levels[] = {{0, 0},       {172799, 0},  {172800, 1},  {307200, 2},  {479999, 2},
                            {480000, 3},  {576000, 3},  {921600, 4},  {1296000, 5}, {2073600, 6}};
    for (const Level& l : levels)
        EXPECT_EQ(VideoParamScale::LevelOf(l.pixels), l.level) << l.pixels;
    VideoParamScale s;
    s.SetStreamId(5);
    const uint32_t fps[] = {0, 5, 6, 10, 11, 15, 16, 18, 19, 20, 21, 25, 26, 30};
    const int columns[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
    for (size_t i = 0; i < std::size(fps); ++i)
        EXPECT_EQ(s.FrameRateIndex(fps[i]), columns[i]) << fps[i];
    EXPECT_FALSE(Logged("unsupport fps"));
    EXPECT_EQ(s.FrameRateIndex(31), -1);
    EXPECT_TRUE(Logged("unsupport fps ,stmid[5] wFps[31]."));
}

TEST_F(ParamScaleTest, ManualProfileScalesTheBitrateWithTheWindow)
{
    VideoParamScale s;
    s.SetProfile(0);
    s.SetUserEncParam({1280, 720, 30, 1500000});
    EXPECT_EQ(Out(s), (VideoScaleParam{1280, 720, 30, 1500000})) << "the window is larger than the picture";
    s.SetWndSize(640, 360);
    EXPECT_EQ(Out(s), (VideoScaleParam{640, 360, 30, 625509}));
    s.SetWndSize(1920, 1080);
    EXPECT_EQ(Out(s), (VideoScaleParam{1280, 720, 30, 1500000})) << "back to the user's parameters";
    s.SetBitRate(100000);
    EXPECT_EQ(Out(s).bitRate, 1500000u) << "adaptation does not steer the manual profile";
}

TEST_F(ParamScaleTest, SmallWindowCountsAs320x240AndUnchangedWindowDoesNothing)
{
    VideoParamScale s;
    s.SetWndSize(200, 150);
    EXPECT_EQ(s.WndWidth(), 320);
    EXPECT_EQ(s.WndHeight(), 240);
    EXPECT_TRUE(Logged("SetWndSize stmid[-1] w[320] h[240]\n"));
    ClearLoggedLines();
    s.SetWndSize(100, 100);
    EXPECT_FALSE(Logged("SetWndSize")) << "the same 320 x 240 window again";
}

TEST_F(ParamScaleTest, ProfileCapsTheFrameRateColumn)
{
    struct Case
    {
        uint32_t profile;
        uint32_t max;
    };
    // User 1920 x 1080 at 30 fps: level 6, the column capped at 30, 20 or 15 fps.
    const Case cases[] = {{0, 3000000}, {1, 3000000}, {2, 1920000}, {3, 1440000}};
    for (const Case& c : cases) {
        VideoParamScale s;
        s.SetProfile(c.profile);
        EXPECT_EQ(s.MaxBitRate(), c.max) << c.profile;
    }
    VideoParamScale s;
    s.SetProfile(3);
    s.SetUserEncParam({1920, 1080, 30, 3000000});
    EXPECT_EQ(Out(s), (VideoScaleParam{1920, 1080, 15, 1440000}));
}

TEST_F(ParamScaleTest, SizeLevelComesFromTheSmallerOfWindowAndPicture)
{
    VideoParamScale s;
    s.SetUserEncParam({1280, 720, 30, 3000000});
    EXPECT_EQ(s.SizeLevel(), 4) << "window 1920 x 1080, picture 1280 x 720";
    EXPECT_EQ(s.MaxBitRate(), 1400000u);
    EXPECT_EQ(Out(s), (VideoScaleParam{1280, 720, 30, 1400000}));
}

TEST_F(ParamScaleTest, AutomaticFrameRateAbove30UsesTheProfilesTopColumn)
{
    VideoParamScale s;
    s.SetStreamId(9);
    s.SetUserEncParam({640, 480, 31, 1000000});
    EXPECT_TRUE(Logged("unsupport fps ,stmid[9] wFps[31]."));
    EXPECT_EQ(s.MaxBitRate(), 720000u);
    EXPECT_EQ(Out(s), (VideoScaleParam{640, 480, 30, 720000}));
}

TEST_F(ParamScaleTest, UserSizeIsCutToMultiplesOf8)
{
    VideoParamScale s;
    s.SetProfile(0);
    s.SetUserEncParam({642, 487, 25, 500000});
    EXPECT_EQ(Out(s), (VideoScaleParam{640, 480, 25, 500000}));
}

TEST_F(ParamScaleTest, ListenerHearsRangesAndBitratesInOrder)
{
    RecordingListener l;
    VideoParamScale s;
    s.SetListener(&l);
    s.SetVideoMinBitRate(100000);
    s.SetVideoMinBitRate(100000); // unchanged: nothing
    s.SetProfile(3);
    s.SetProfile(3); // unchanged: nothing
    s.SetUserEncParam({1280, 720, 15, 2000000});
    EXPECT_EQ(Out(s), (VideoScaleParam{1280, 720, 15, 719000}));
    s.SetBitRate(300000);
    EXPECT_EQ(Out(s), (VideoScaleParam{800, 448, 10, 300000})) << "two levels down, fitted to 640 x 480";
    EXPECT_EQ(s.CurrentLevel(), 2);
    s.SetBitRate(300000); // unchanged: nothing
    s.SetWndSize(640, 360);
    EXPECT_EQ(Out(s), (VideoScaleParam{640, 360, 15, 261000})) << "the window's level caps the bitrate";
    s.SetBitRate(5000000);
    EXPECT_EQ(Out(s).bitRate, 261000u) << "capped at the maximum, unchanged";
    s.SetListener(nullptr);
    s.SetVideoMinBitRate(90000);
    const std::vector<std::string> expected = {
        "range 80000 3000000 auto",   // SetListener
        "range 100000 3000000 auto",  // SetVideoMinBitRate
        "range 100000 1440000 auto",  // SetProfile: the maximum changed
        "range 100000 1440000 auto",  // SetProfile itself
        "range 100000 719000 auto",   // SetUserEncParam: 720p at 15 fps
        "bitrate 719000",             // adaptation restarts from the top
        "range 100000 261000 auto",   // SetWndSize: level 1
        "bitrate 261000",
    };
    EXPECT_EQ(l.calls, expected);
}

TEST_F(ParamScaleTest, ManualProfileTellsTheRangeButNoBitrate)
{
    RecordingListener l;
    VideoParamScale s;
    s.SetListener(&l);
    s.SetProfile(0);
    s.SetUserEncParam({1280, 720, 30, 1500000});
    s.SetWndSize(640, 360);
    const std::vector<std::string> expected = {"range 80000 3000000 auto", "range 80000 3000000 manual"};
    EXPECT_EQ(l.calls, expected);
}

TEST_F(ParamScaleTest, BitrateStepsTheLevelUpAndDown)
{
    // Profile 1, user 1280 x 720 at 30 fps: level 4, 1.4 Mbit/s at most.
    struct Step
    {
        uint32_t bitrate;
        VideoScaleParam out;
        int level;
    };
    const Step steps[] = {
        {1400000, {1280, 720, 30, 1400000}, 4},
        {600000, {1280, 720, 10, 600000}, 4},   // within level 4's range: only the frame rate drops
        {100000, {480, 264, 10, 100000}, 0},    // below every lower level's 10 fps entry
        {1000000, {1280, 720, 20, 1000000}, 4}, // up to the size level, not beyond
        {300000, {800, 448, 10, 300000}, 2},
        {1400000, {1280, 720, 30, 1400000}, 4},
    };
    VideoParamScale s;
    s.SetUserEncParam({1280, 720, 30, 3000000});
    for (const Step& st : steps) {
        s.SetBitRate(st.bitrate);
        EXPECT_EQ(Out(s), st.out) << st.bitrate;
        EXPECT_EQ(s.CurrentLevel(), st.level) << st.bitrate;
    }
}

} // namespace
