// FEC parameter adjustment: the pure rules as tables, and the adjuster's reactions to frames,
// reports, fixed settings and time on a stepped clock.
#include "avqostransfer/fec/FECAdjust.h"
#include "avqostransfer/fec/FecAdjustMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

namespace avqos_transfer {
namespace {

TEST(FecAdjustMathTest, ParityTable)
{
    struct Case
    {
        uint32_t k;
        double scale;
        uint32_t r;
    };
    for (const Case c : {Case{12, 0.5, 6}, Case{4, 0.5, 2}, Case{8, 0.125, 1}, Case{16, 0.1, 3},
                         Case{16, 0.25, 4}, Case{4, 0.0, 1}, Case{16, 2.0, 16}, Case{5, 0.3, 2},
                         Case{8, std::numeric_limits<double>::quiet_NaN(), 1}, Case{8, -1.0, 1}})
        EXPECT_EQ(ParityFor(c.k, c.scale), c.r) << c.k << " " << c.scale;
}

TEST(FecAdjustMathTest, GroupSizeTable)
{
    struct Case
    {
        uint32_t loss, duration, currentK;
        bool nack;
        uint32_t band;
        double scale;
        uint32_t k;
    };
    const std::vector<Case> cases = {
        {80, 20, 0, false, 0, 0.5, 12},    // candidate 12
        {80, 20, 0, true, 0, 0.5, 4},      // NACK, no RTT yet
        {80, 40, 0, false, 0, 0.125, 8},   // video start
        {10, 40, 0, false, 0, 0.25, 4},    // span 20: candidate 2, small scale
        {10, 40, 0, false, 0, 0.3, 8},     // the same with a larger scale
        {640, 20, 0, false, 0, 0.5, 16},   // span capped at 640
        {80, 20, 10, false, 0, 0.5, 12},   // 10 is within a quarter of 12: kept, bucket 12
        {400, 20, 0, true, 100, 0.5, 8},   // band 41-130 caps at 8
        {400, 20, 0, true, 150, 0.5, 12},  // band 131-200 caps at 12
        {400, 20, 0, true, 250, 0.5, 16},  // beyond 200 the bucket stands
        {80, 0, 0, false, 0, 0.125, 8},    // duration 0 counts as 40
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseGroupSize(c.loss, c.duration, c.currentK, c.nack, c.band, c.scale), c.k)
            << c.loss << "/" << c.duration << " k" << c.currentK << " band " << c.band;
}

TEST(FecAdjustMathTest, ScaleReactions)
{
    uint32_t counter = 0;
    // Loss 20 % on video: need 0.375; halfway from 0.125.
    EXPECT_DOUBLE_EQ(AdjustScale(kMediaVideo, counter, 20, 0, 0.125), 0.25);
    EXPECT_EQ(counter, 1u);
    // Residual loss: the need, or a quarter more when already above it.
    EXPECT_DOUBLE_EQ(AdjustScale(kMediaVideo, counter, 20, 2, 0.1), 0.375);
    EXPECT_EQ(counter, 0u);
    EXPECT_DOUBLE_EQ(AdjustScale(kMediaAudio, counter, 10, 1, 0.4), 0.5);
    // Limits.
    EXPECT_DOUBLE_EQ(AdjustScale(kMediaVideo, counter, 100, 5, 0.2), 0.5);
    EXPECT_DOUBLE_EQ(AdjustScale(kMediaAudio, counter, 99, 5, 0.2), 0.75);

    // Clean reports above the need: video closes half the distance on the sixth, audio a
    // quarter on the twelfth.
    struct Case
    {
        uint8_t type;
        uint32_t reports;
        double start, need, end;
    };
    for (const Case c : {Case{kMediaVideo, 6, 0.5, 0.0, 0.25}, Case{kMediaAudio, 12, 0.6, 0.0, 0.45}})
    {
        uint32_t clean = 0;
        double s = c.start;
        for (uint32_t i = 1; i <= c.reports; ++i)
        {
            s = AdjustScale(c.type, clean, 0, 0, s);
            if (i < c.reports)
            {
                ASSERT_DOUBLE_EQ(s, c.start) << "report " << i;
            }
        }
        EXPECT_DOUBLE_EQ(s, c.end);
        EXPECT_EQ(clean, 0u);
    }
}

struct Announcements : IFECAdjustNotify
{
    struct Param
    {
        uint32_t k, r, len;
        bool operator==(const Param&) const = default;
    };
    std::vector<Param> got;
    void OnFECParam(uint32_t k, uint32_t r, uint32_t len) override { got.push_back({k, r, len}); }
};

class AdjustTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = std::filesystem::temp_directory_path() /
               ("qosadjust-" + std::to_string(::getpid()) + ".xml");
        std::filesystem::remove(path);
        config = std::make_unique<CParamConfig>(path.string());
        config->LoadParam();
    }
    void TearDown() override { std::filesystem::remove(path); }
    void Start(uint8_t type)
    {
        adjust.Init(&notes, type, config.get());
        adjust.SetClock(&clock);
    }
    AVQosState Report(uint32_t plr, uint32_t fplr, uint32_t pld = 0, uint32_t rtt = 0)
    {
        AVQosState s;
        s.uiRecvRate = 300;
        s.uiLossRate = plr;
        s.uiFecLossRate = fplr;
        s.uiLostDuration = pld;
        s.uiRtt = rtt;
        return s;
    }

    std::filesystem::path path;
    std::unique_ptr<CParamConfig> config;
    ManualQosClock clock{1000};
    Announcements notes;
    CFECAdjust adjust;
};

TEST_F(AdjustTest, FirstFrameAnnouncesTheStartParameters)
{
    struct Case
    {
        uint8_t type;
        bool nack;
        uint32_t frameLength, duration;
        Announcements::Param expect;
    };
    for (const Case c : {Case{kMediaAudio, false, 60, 20, {12, 6, 60}},
                         Case{kMediaAudio, true, 60, 20, {4, 2, 60}},
                         Case{kMediaVideo, false, 3000, 33, {8, 1, 1000}}})
    {
        notes.got.clear();
        Start(c.type);
        adjust.SetNack(c.nack);
        adjust.OnSample(c.frameLength, c.duration);
        ASSERT_EQ(notes.got.size(), 1u);
        EXPECT_EQ(notes.got[0], c.expect);
        adjust.OnSample(c.frameLength, c.duration);
        EXPECT_EQ(notes.got.size(), 1u);
    }
    // A new audio frame length is a new FEC frame length.
    adjust.Init(&notes, kMediaAudio, config.get());
    notes.got.clear();
    adjust.OnSample(60, 20);
    adjust.OnSample(80, 20);
    ASSERT_EQ(notes.got.size(), 2u);
    EXPECT_EQ(notes.got[1].len, 80u);
}

TEST_F(AdjustTest, LossRaisesParityButNotTwiceInARow)
{
    Start(kMediaVideo);
    adjust.OnSample(3000, 33); // k 8, r 1, scale 0.125
    notes.got.clear();
    AVQosState s = Report(20, 0);
    adjust.OnReport(s, 5); // scale 0.25: r 2
    ASSERT_EQ(notes.got.size(), 1u);
    EXPECT_EQ(notes.got[0].r, 2u);
    s = Report(40, 0);
    adjust.OnReport(s, 6); // the very next report leaves r alone
    EXPECT_EQ(notes.got.size(), 1u);
    EXPECT_DOUBLE_EQ(adjust.GetScale(), 0.25);
    s = Report(40, 0);
    adjust.OnReport(s, 7);
    EXPECT_EQ(notes.got.size(), 2u);
}

TEST_F(AdjustTest, VerdictOfAReport)
{
    Start(kMediaVideo);
    adjust.OnSample(3000, 33);
    AVQosState s = Report(60, 5);
    adjust.OnReport(s, 2); // residual loss, scale can still grow
    EXPECT_EQ(s.bQualityBad, 0u);
    s = Report(60, 5);
    adjust.OnReport(s, 4); // scale now at its 0.5 limit
    EXPECT_EQ(s.bQualityBad, 1u);
    adjust.SetFEC(false, 8, 2);
    s = Report(0, 2);
    adjust.OnReport(s, 6);
    EXPECT_EQ(s.bQualityBad, 0u); // below 3 % is fine either way
}

TEST_F(AdjustTest, FixedSettingsOverrideTheAnnouncement)
{
    Start(kMediaAudio);
    adjust.OnSample(60, 20); // 12, 6
    notes.got.clear();
    adjust.SetFEC(false, 20, 30); // k limited to 16, r to k
    ASSERT_EQ(notes.got.size(), 1u);
    EXPECT_EQ(notes.got[0], (Announcements::Param{16, 16, 60}));
    adjust.SetFEC(false, 20, 30); // unchanged: nothing
    EXPECT_EQ(notes.got.size(), 1u);
    adjust.SetFEC(true, 2, 9); // automatic: k 4, r from the scale
    ASSERT_EQ(notes.got.size(), 2u);
    EXPECT_EQ(notes.got[1], (Announcements::Param{4, 2, 60}));
    adjust.SetFEC(true, 0, 0); // back to automatic choice
    EXPECT_EQ(notes.got[2], (Announcements::Param{12, 6, 60}));
}

TEST_F(AdjustTest, EvaluationAfterThirtySecondsFollowsLossDuration)
{
    Start(kMediaAudio);
    adjust.OnSample(60, 20); // k 12
    notes.got.clear();
    AVQosState s = Report(0, 0, 20); // runs of 20 frames: 400 ms
    adjust.OnReport(s, 10);
    EXPECT_TRUE(notes.got.empty());
    clock.Advance(30000);
    s = Report(0, 0, 20);
    adjust.OnReport(s, 11);
    ASSERT_EQ(notes.got.size(), 1u);
    EXPECT_EQ(notes.got[0].k, 16u);
    EXPECT_EQ(adjust.GetLossDuration(), 400u);
    // A smaller group waits two minutes after the last change.
    clock.Advance(30000);
    s = Report(0, 0, 1);
    adjust.OnReport(s, 12);
    EXPECT_EQ(notes.got.size(), 1u);
    clock.Advance(90000);
    s = Report(0, 0, 1);
    adjust.OnReport(s, 13);
    ASSERT_EQ(notes.got.size(), 2u);
    EXPECT_LT(notes.got[1].k, 16u);
}

TEST_F(AdjustTest, VideoFrameLengthFollowsTheRateInBytesPerSecond)
{
    struct Row
    {
        uint32_t bitrate, frameLen, duration;
    };
    // Candidate from rate / 25, kept while within [candidate, bound from rate / 10].
    for (const Row row : {Row{40000, 232, 46},      // 5 000 B/s: 1000 is above the bound 488
                          Row{80000, 1000, 100},    // 10 000 B/s: 1000 within [488, 1000]
                          Row{400000, 1000, 20},    // 50 000 B/s
                          Row{80000000, 1000, 40}}) // 10 MB/s: the duration truncates to 0
    {
        notes.got.clear();
        Start(kMediaVideo);
        adjust.OnSample(3000, 33); // frame length 1000
        clock.Advance(30000);
        adjust.SetEncodeBitrate(row.bitrate);
        AVQosState s = Report(0, 0, 1);
        adjust.OnReport(s, 3);
        EXPECT_EQ(adjust.GetFrameLen(), row.frameLen) << row.bitrate;
        EXPECT_EQ(adjust.GetFrameDuration(), row.duration) << row.bitrate;
    }
}

TEST_F(AdjustTest, RttBandTable)
{
    Start(kMediaAudio);
    struct Step
    {
        uint32_t rtt, band;
    };
    const std::vector<Step> steps = {{30, 0},  {41, 41},   {55, 41},  {131, 131},
                                     {250, 131}, {160, 160}, {100, 100}, {30, 30}};
    uint16_t seq = 0;
    for (const Step& st : steps)
    {
        AVQosState s = Report(0, 0, 0, st.rtt);
        adjust.OnReport(s, seq++);
        EXPECT_EQ(adjust.GetRttBand(), st.band) << "rtt " << st.rtt;
    }
}

TEST_F(AdjustTest, StoreParamCarriesWhatWasLearned)
{
    Start(kMediaVideo);
    adjust.OnSample(3000, 33);
    AVQosState s = Report(20, 0);
    adjust.OnReport(s, 2);
    adjust.StoreParam();
    CParamConfig reread(path.string());
    reread.LoadParam();
    QosParam p;
    reread.GetParam(&p);
    EXPECT_DOUBLE_EQ(p.VRScale, 0.25);
    EXPECT_EQ(p.ALostDuration, 80u);
}

} // namespace
} // namespace avqos_transfer
