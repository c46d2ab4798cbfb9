// The host's video adaptation on the moved millisecond clock: the calculator's two tables and
// its edges, the pacer's intervals, and the adaptation step and feedback against a recording
// target: the send backlog, raising only after a quiet queue, halving, forced updates for new
// viewers, nothing sent without viewers, and hostile feedback that never leaves the table.
#include "support/ClockShift.h"
#include "vnchost/HostVideoAdaptation.h"

#include <gtest/gtest.h>

#include <vector>

namespace vnchost
{
namespace
{

using kes_test::ClockShift;

// Walks the calculator to a level from the start level.
void GoToLevel(VideoParamCaculator& c, int32_t level)
{
    c.DownFeedback(VideoParamCaculator::kMaxLevel);
    for (int32_t i = 0; i < level; ++i)
        c.UpFeedback();
}

TEST(VideoParamCaculator, EveryLevelOfBothTables)
{
    struct Row
    {
        int32_t docRate, docQuality, videoRate, videoQuality;
    };
    const Row rows[] = {{1, 36, 2, 30}, {3, 36, 5, 30}, {5, 36, 7, 30},  {5, 41, 9, 30},
                        {6, 41, 11, 31}, {6, 43, 13, 31}, {7, 43, 15, 31}, {7, 44, 17, 31},
                        {8, 44, 19, 32}, {8, 45, 21, 32}, {8, 46, 23, 32}, {8, 47, 25, 32}};
    VideoParamCaculator c;
    c.Reset();
    EXPECT_EQ(c.Level(), 2);
    EXPECT_FALSE(c.IsVideoMode());
    for (int32_t level = 0; level <= VideoParamCaculator::kMaxLevel; ++level) {
        SCOPED_TRACE(level);
        GoToLevel(c, level);
        c.SetMode(VideoParamCaculator::kModeDocument);
        EXPECT_EQ(c.GetFrameRate(), rows[level].docRate);
        EXPECT_EQ(c.GetQuality(), rows[level].docQuality);
        c.SetMode(VideoParamCaculator::kModeVideo);
        EXPECT_EQ(c.GetFrameRate(), rows[level].videoRate);
        EXPECT_EQ(c.GetQuality(), rows[level].videoQuality);
    }
}

TEST(VideoParamCaculator, ChangesAreReportedOnceAndTheEndsHold)
{
    VideoParamCaculator c;
    c.Reset();
    EXPECT_TRUE(c.CheckChanged());
    EXPECT_FALSE(c.CheckChanged());

    // A mode change alone is a change: the other table's values apply at the same level.
    c.SetMode(VideoParamCaculator::kModeVideo);
    EXPECT_TRUE(c.CheckChanged());
    c.SetMode(VideoParamCaculator::kModeVideo);
    EXPECT_FALSE(c.CheckChanged());
    c.SetMode(7); // any other value is the document table
    EXPECT_TRUE(c.CheckChanged());
    EXPECT_FALSE(c.IsVideoMode());

    GoToLevel(c, 11);
    c.CheckChanged();
    c.UpFeedback();
    EXPECT_EQ(c.Level(), 11);
    EXPECT_FALSE(c.CheckChanged());

    GoToLevel(c, 0);
    c.CheckChanged();
    c.DownFeedback(1);
    EXPECT_EQ(c.Level(), 0);
    EXPECT_FALSE(c.CheckChanged());
    c.DownFeedback(-5); // a negative step never raises
    EXPECT_EQ(c.Level(), 0);

    struct Halving
    {
        int32_t from, to;
    };
    for (const Halving h : {Halving{7, 3}, Halving{1, 0}, Halving{11, 5}, Halving{0, 0}}) {
        GoToLevel(c, h.from);
        c.CheckChanged();
        c.DownFeedback();
        EXPECT_EQ(c.Level(), h.to) << h.from;
        EXPECT_EQ(c.CheckChanged(), h.from != h.to) << h.from;
    }
}

TEST(HostFramePacer, IntervalsFollowTheRate)
{
    struct Case
    {
        int32_t rate;
        int32_t frameRate;
        uint32_t interval;
    };
    const Case cases[] = {{7, 7, 142}, {25, 25, 40}, {30, 25, 40}, {1, 1, 1000}, {0, 1, 1000}, {-3, 1, 1000}};
    HostFramePacer pacer;
    EXPECT_EQ(pacer.GetFrameRate(), 12);
    EXPECT_EQ(pacer.IntervalMs(), 83u);
    for (const Case& c : cases) {
        pacer.SetFrameRate(c.rate);
        EXPECT_EQ(pacer.GetFrameRate(), c.frameRate) << c.rate;
        EXPECT_EQ(pacer.IntervalMs(), c.interval) << c.rate;
    }
}

TEST(HostFramePacer, AnUpdateGoesOutOncePerInterval)
{
    ClockShift clock;
    HostFramePacer pacer;
    pacer.SetFrameRate(7);
    uint32_t wait = 0;
    ASSERT_TRUE(pacer.ShouldSend(wait)); // the first at once
    EXPECT_EQ(wait, 142u);
    clock.Advance(100);
    EXPECT_FALSE(pacer.ShouldSend(wait));
    // The wait runs to the next due time, not a whole interval; slack in the clock may shorten it.
    EXPECT_LE(wait, 42u);
    EXPECT_GT(wait, 30u);
    clock.Advance(42);
    EXPECT_TRUE(pacer.ShouldSend(wait));
    EXPECT_EQ(wait, 142u);
    EXPECT_EQ(pacer.SentSinceRateChange(), 2u);
    pacer.SetFrameRate(25);
    EXPECT_EQ(pacer.SentSinceRateChange(), 0u);
}

// Records what the step did and answers a queue length the test sets.
class RecordingTarget final : public AdaptationTarget
{
public:
    struct Params
    {
        int32_t frameRate, quality;
    };
    void ApplyVideoParams(int32_t frameRate, int32_t quality) override { params.push_back({frameRate, quality}); }
    size_t QueuedCount() override { return queued; }
    void ApplyShareRect() override { ++shareRects; }
    void RequestUpdate(bool incremental) override { requests.push_back(incremental); }

    size_t queued = 0;
    std::vector<Params> params;
    int shareRects = 0;
    std::vector<bool> requests; // incremental per request
};

class Adaptation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        adaptation.ResetParams();
        adaptation.ResetThreadState();
        adaptation.SetQualityBias(1); // video level 2: 7 frames a second, 142 ms apart
    }
    // A step after the pacer's interval passed: whether it asked for an update.
    bool StepAfterInterval()
    {
        clock.Advance(150);
        const size_t before = target.requests.size();
        adaptation.AdaptAndSend(target, 30);
        return target.requests.size() > before;
    }

    ClockShift clock;
    HostVideoAdaptation adaptation;
    RecordingTarget target;
};

TEST_F(Adaptation, NoViewersSendsNothingButTheShareRectIsKept)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(StepAfterInterval());
    EXPECT_EQ(target.shareRects, 5);
    // The parameters went to the encoder once, at the first step.
    ASSERT_EQ(target.params.size(), 1u);
    EXPECT_EQ(target.params[0].frameRate, 7);
    EXPECT_EQ(target.params[0].quality, 30);
    EXPECT_EQ(adaptation.Pacer().GetFrameRate(), 7);
}

TEST_F(Adaptation, TheSendBacklogSlowsThenHoldsThenCostsALevel)
{
    EXPECT_TRUE(adaptation.OnFeedBack(1, 0, 0, 0, 0));
    ASSERT_TRUE(StepAfterInterval());

    // 4 pieces at 7 frames a second: above half the rate, the timer runs, updates go on.
    target.queued = 4;
    EXPECT_TRUE(StepAfterInterval());
    EXPECT_TRUE(adaptation.BacklogTimerRunning());
    // 8 pieces: more than a second's frames, no update.
    target.queued = 8;
    EXPECT_FALSE(StepAfterInterval());
    // Back to 4: the backlog has lasted 150 + 150 ms; after 4 s of it the level drops by one.
    target.queued = 4;
    clock.Advance(3700);
    EXPECT_TRUE(StepAfterInterval());
    EXPECT_EQ(adaptation.Caculator().Level(), 1);
    EXPECT_FALSE(adaptation.BacklogTimerRunning());
    // The new level reaches the encoder at the next step: video level 1 is 5 frames, 30.
    StepAfterInterval();
    ASSERT_FALSE(target.params.empty());
    EXPECT_EQ(target.params.back().frameRate, 5);
    EXPECT_EQ(target.params.back().quality, 30);

    // A queue at or under half the rate stops the timer.
    target.queued = 2;
    StepAfterInterval();
    EXPECT_FALSE(adaptation.BacklogTimerRunning());
}

TEST_F(Adaptation, FeedbackRaisesOnlyAfterAQuietQueueAndHalvesOnCommandTwo)
{
    // No backlog seen yet: command 1 raises at once, 2 to 6.
    for (int i = 0; i < 4; ++i)
        adaptation.OnFeedBack(1, 0, 0, HostVideoAdaptation::kFlowUp, 0);
    ASSERT_EQ(adaptation.Caculator().Level(), 6);
    // Pieces queued: command 1 does nothing.
    adaptation.OnFeedBack(1, 0, 0, HostVideoAdaptation::kFlowUp, 3);
    EXPECT_EQ(adaptation.Caculator().Level(), 6);
    // A backlog seen by the step starts the 15 s.
    target.queued = 1;
    adaptation.AdaptAndSend(target, 30);
    target.queued = 0;
    clock.Advance(14000);
    adaptation.OnFeedBack(1, 0, 0, HostVideoAdaptation::kFlowUp, 0);
    EXPECT_EQ(adaptation.Caculator().Level(), 6);
    clock.Advance(1500);
    adaptation.OnFeedBack(1, 0, 0, HostVideoAdaptation::kFlowUp, 0);
    EXPECT_EQ(adaptation.Caculator().Level(), 7);
    adaptation.OnFeedBack(1, 0, 0, HostVideoAdaptation::kFlowDown, 0);
    EXPECT_EQ(adaptation.Caculator().Level(), 3);
}

TEST_F(Adaptation, HostileFeedbackKeepsTheLevelInItsTable)
{
    struct Feedback
    {
        uint16_t total, weak, delay, cmd;
        int32_t levelAfter;
    };
    // From level 2, with no backlog ever seen (command 1 raises at once).
    const Feedback script[] = {
        {0xFFFF, 0xFFFF, 0xFFFF, 3, 2},      {0xFFFF, 0, 0, 0xFFFF, 2}, {5, 9, 0, 0, 2},
        {1, 0, 0xFFFF, HostVideoAdaptation::kFlowDown, 1}, {1, 0, 0, HostVideoAdaptation::kFlowDown, 0},
        {1, 0, 0, HostVideoAdaptation::kFlowDown, 0},      {0, 0, 0, HostVideoAdaptation::kFlowUp, 1},
    };
    for (const Feedback& f : script) {
        adaptation.OnFeedBack(f.total, f.weak, f.delay, f.cmd, 0);
        EXPECT_EQ(adaptation.Caculator().Level(), f.levelAfter) << f.total << " " << f.cmd;
    }
    for (int i = 0; i < 40; ++i)
        adaptation.OnFeedBack(1, 0, 0, HostVideoAdaptation::kFlowUp, 0);
    EXPECT_EQ(adaptation.Caculator().Level(), VideoParamCaculator::kMaxLevel);
    // Only a present viewer asks the host thread for a step.
    EXPECT_FALSE(adaptation.OnFeedBack(0, 0, 0, 0, 0));
    EXPECT_TRUE(adaptation.OnFeedBack(1, 0, 0, 0, 0));
}

TEST_F(Adaptation, MoreViewersForceOneFullUpdateEveryFourSecondsAtMost)
{
    adaptation.OnFeedBack(1, 0, 0, 0, 0);
    ASSERT_TRUE(StepAfterInterval());
    EXPECT_FALSE(target.requests.back()); // the first viewer: a full update
    ASSERT_TRUE(StepAfterInterval());
    EXPECT_TRUE(target.requests.back());

    // Another viewer within 4 s of the last full update: incremental until 4 s passed.
    adaptation.OnFeedBack(2, 0, 0, 0, 0);
    ASSERT_TRUE(StepAfterInterval());
    EXPECT_TRUE(target.requests.back());
    EXPECT_TRUE(adaptation.NewViewer());
    clock.Advance(4000);
    ASSERT_TRUE(StepAfterInterval());
    EXPECT_FALSE(target.requests.back());
    EXPECT_FALSE(adaptation.NewViewer());

    // The same count again, or fewer, is no new viewer.
    adaptation.OnFeedBack(2, 0, 0, 0, 0);
    adaptation.OnFeedBack(1, 0, 0, 0, 0);
    EXPECT_FALSE(adaptation.NewViewer());

    // A forced update the pacer does not allow yet waits for its turn, and stays forced.
    clock.Advance(4500);
    ASSERT_TRUE(StepAfterInterval());
    adaptation.OnFeedBack(3, 0, 0, 0, 0);
    const size_t before = target.requests.size();
    EXPECT_GT(adaptation.AdaptAndSend(target, 30), 0u);
    EXPECT_EQ(target.requests.size(), before);
    EXPECT_TRUE(adaptation.NewViewer());
    ASSERT_TRUE(StepAfterInterval());
    EXPECT_FALSE(target.requests.back());
}

} // namespace
} // namespace vnchost
