// The render buffer on the tick seam: overflow, clock reset, play rate, the external clock's
// freshness, out-of-sync and stall records, the waits it hands back, lip sync against a
// drifting audio clock and the jitter target moving the video clock.
#include "RenderTestUtil.h"
#include "TestClock.h"
#include "VideoModuleFixture.h"
#include "WVideo/render/VideoRenderBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

using namespace wvideo_test;
using wvideo::CVideoRenderBuffer;
using wvideo::FrameAllocator;
using wvideo::FrameElement;

namespace {

// Drives the buffer from one thread on a clock set by hand. Tests either use the shared buffer
// through Push and Take, or build a local one for each case so that no clock or queue state
// carries over.
class RenderBufferTest : public VideoModuleFixture
{
protected:
    void SetUp() override
    {
        VideoModuleFixture::SetUp();
        // Far above the timestamps the tests use, so a frame's delay, the tick minus its
        // timestamp, stays positive.
        SetTestTick(1000000);
        m_buffer.SetAllocator(&m_allocator);
        m_buffer.SetStreamId(42);
    }
    void TearDown() override
    {
        m_buffer.ClearFrames(0);
        VideoModuleFixture::TearDown();
    }

    // The coded frame lives only for this call, so the buffer must have its own copy when
    // PushFrame returns.
    void Push(uint32_t ts, bool key = false)
    {
        const std::vector<uint8_t> frame = MakeCodedFrame({ts, key});
        m_buffer.PushFrame(frame.data(), static_cast<uint32_t>(frame.size()));
    }
    // The due frame's timestamp, or 0 when none was due.
    uint32_t Take(uint32_t* wait = nullptr)
    {
        // GetFrame hands the element over to its caller, so the timestamp is read first and the
        // element then goes back to the allocator. Because 0 stands for no frame, tests that tell
        // frames apart here need timestamps other than 0.
        uint32_t w = 0;
        FrameElement* frame = m_buffer.GetFrame(w);
        if (wait)
            *wait = w;
        if (!frame)
            return 0;
        const uint32_t ts = wvideo::FrameTimestamp(frame->data.GetBuffer());
        m_allocator.Free(frame);
        return ts;
    }
    // The first frame's delay is far above every later one, so the jitter target never rises
    // and leaves the clock alone in tests about something else.
    void PushPrimer(uint32_t ts) { Push(ts); }

    // Declared before the buffer and so destroyed after it: the buffer holds a pointer to the
    // allocator for its whole life.
    FrameAllocator m_allocator{5};
    CVideoRenderBuffer m_buffer{&TestTick};
};

// The span is measured over the frames already queued, before the new one counts. With 3999 the
// queue holds 1000 and 4999, and a key frame at 5039 is simply added, although the whole now spans
// 4039. With 4000 the key frame replaces the queue. A delta frame never does, as it cannot be
// decoded without the frames before it.
TEST_F(RenderBufferTest, KeyFrameOverflowsFrom4000MsQueued)
{
    struct Case
    {
        uint32_t span;
        bool key;
        size_t queuedAfter;
        bool overflow;
    };
    const Case cases[] = {
        {3999, true, 3, false},
        {4000, true, 1, true},
        {4000, false, 3, false},
        {6000, false, 3, false},
    };
    for (const Case& c : cases)
    {
        // The log is shared by the cases, so an overflow line left from an earlier one would count
        // for this one.
        ClearLoggedLines();
        CVideoRenderBuffer buffer(&TestTick);
        buffer.SetAllocator(&m_allocator);
        buffer.SetStreamId(42);
        for (uint32_t ts : {1000u, 1000u + c.span})
        {
            const std::vector<uint8_t> frame = MakeCodedFrame({ts, false});
            buffer.PushFrame(frame.data(), static_cast<uint32_t>(frame.size()));
        }
        const std::vector<uint8_t> last = MakeCodedFrame({1000 + c.span + 40, c.key});
        buffer.PushFrame(last.data(), static_cast<uint32_t>(last.size()));
        EXPECT_EQ(buffer.QueuedFrames(), c.queuedAfter) << c.span << (c.key ? " key" : " delta");
        EXPECT_EQ(Logged("ERR:Render buffer overflow, smtID:42."), c.overflow) << c.span;
        if (c.overflow)
        {
            EXPECT_EQ(buffer.OldestTimestamp(), 1000 + c.span + 40) << "play-out restarts at the key frame";
        }
    }
}

// The distance is tried on both sides of the limit and in both directions. A frame 4999 ms ahead
// has to wait and one 4999 ms behind is played late. At 5000 ms either way the clock moves to the
// frame, which makes it due at once.
TEST_F(RenderBufferTest, FrameAndClock5000MsApartResetTheClock)
{
    struct Case
    {
        int32_t offset; // front frame's timestamp minus the play time
        bool reset;
        bool returned;
    };
    const Case cases[] = {
        {4999, false, false}, {5000, true, true}, {-4999, false, true}, {-5000, true, true},
    };
    for (const Case& c : cases)
    {
        ClearLoggedLines();
        CVideoRenderBuffer buffer(&TestTick);
        buffer.SetAllocator(&m_allocator);
        // Timestamp 1 gives this frame a delay of 999999 ms, above that of the frame under test,
        // so the jitter target does not rise and shift the clock. Taking it also anchors the clock
        // before the test sets it.
        std::vector<uint8_t> primer = MakeCodedFrame({1, false});
        buffer.PushFrame(primer.data(), static_cast<uint32_t>(primer.size()));
        uint32_t wait = 0;
        FrameElement* first = buffer.GetFrame(wait);
        ASSERT_NE(first, nullptr) << "anchored at the oldest timestamp: due";
        m_allocator.Free(first);

        // With the play time at 20000 the front frame lies between 15000 and 25000.
        buffer.OwnClock().SetPlayTime(20000);
        const uint32_t ts = static_cast<uint32_t>(20000 + c.offset);
        const std::vector<uint8_t> frame = MakeCodedFrame({ts, false});
        buffer.PushFrame(frame.data(), static_cast<uint32_t>(frame.size()));
        FrameElement* got = buffer.GetFrame(wait);
        EXPECT_EQ(Logged("reset time"), c.reset) << c.offset;
        EXPECT_EQ(got != nullptr, c.returned) << c.offset;
        if (got)
            m_allocator.Free(got);
        if (c.reset)
        {
            EXPECT_EQ(buffer.OwnClock().GetPlayTime(), ts) << "re-anchored at the frame";
        }
        else if (!c.returned)
        {
            EXPECT_EQ(wait, CVideoRenderBuffer::kMaxWaitMs) << "4999 ms ahead: the wait is clamped";
        }
    }
}

// The rate is the queued span divided by 2000 ms, but not below 1: 2500 ms gives 1.25 and 4000 ms
// gives 2.0.
TEST_F(RenderBufferTest, PlayRateFollowsTheQueuedSpanFrom2000Ms)
{
    struct Case
    {
        uint32_t span;
        double rate;
    };
    const Case cases[] = {{0, 1.0}, {1999, 1.0}, {2000, 1.0}, {2500, 1.25}, {3000, 1.5}, {4000, 2.0}};
    for (const Case& c : cases)
    {
        CVideoRenderBuffer buffer(&TestTick);
        buffer.SetAllocator(&m_allocator);
        for (uint32_t ts : {1000u, 1000u + c.span})
        {
            const std::vector<uint8_t> frame = MakeCodedFrame({ts, false});
            buffer.PushFrame(frame.data(), static_cast<uint32_t>(frame.size()));
        }
        uint32_t wait = 0;
        FrameElement* frame = buffer.GetFrame(wait);
        ASSERT_NE(frame, nullptr);
        m_allocator.Free(frame);
        // The span was taken while the front frame was still queued. The one frame left now spans
        // nothing and would give 1.0.
        EXPECT_DOUBLE_EQ(buffer.OwnClock().GetRate(), c.rate) << c.span;
        buffer.ClearFrames(0);
    }
}

// The queue stays empty, so the audio clock is the only thing the buffer could anchor on. A base
// tick of 0 therefore shows that the audio clock was refused.
TEST_F(RenderBufferTest, ExternalClockIsFollowedUpTo3999MsAfterItsUpdate)
{
    struct Case
    {
        uint32_t age;
        bool followed;
    };
    for (const Case& c : {Case{0, true}, Case{3999, true}, Case{4000, false}, Case{60000, false}})
    {
        CAVPlaySyncTime audio(&TestTick);
        audio.SetPlayTime(50000);
        // The age comes from moving time on after the last report. The audio clock keeps running
        // meanwhile, so at 3999 ms the video clock must take over 53999 and not the 50000
        // reported.
        AdvanceTestTick(c.age);
        CVideoRenderBuffer buffer(&TestTick);
        buffer.SetAllocator(&m_allocator);
        buffer.SetSyncTime(&audio);
        uint32_t wait = 0;
        EXPECT_EQ(buffer.GetFrame(wait), nullptr);
        EXPECT_EQ(wait, CVideoRenderBuffer::kIdleWait) << "nothing queued: until a frame is written";
        if (c.followed)
        {
            EXPECT_NE(buffer.OwnClock().GetBaseTick(), 0u) << c.age;
            EXPECT_EQ(buffer.OwnClock().GetPlayTime(), 50000 + c.age) << c.age;
        }
        else
        {
            EXPECT_EQ(buffer.OwnClock().GetBaseTick(), 0u) << c.age << ": stale, and nothing else to anchor on";
        }
    }
}

// The audio clock is fresh here, so its position of 0 alone keeps it from being followed, and the
// oldest queued timestamp takes its place.
TEST_F(RenderBufferTest, ExternalClockAtPlayTimeZeroIsNotFollowed)
{
    CAVPlaySyncTime audio(&TestTick);
    audio.SetPlayTime(0);
    m_buffer.SetSyncTime(&audio);
    PushPrimer(7000);
    EXPECT_EQ(Take(), 7000u) << "anchored on the queue instead";
    EXPECT_EQ(m_buffer.OwnClock().GetPlayTime(), 7000u);
}

// A frame taken 300 ms behind the clock opens the period and the next frame on time closes it. The
// record gives the time between the two, which is the 100 ms the tick moves. At 299 ms nothing
// opens, so nothing is logged.
TEST_F(RenderBufferTest, LagOf300MsOpensAnOutOfSyncPeriod)
{
    for (uint32_t lag : {299u, 300u})
    {
        ClearLoggedLines();
        CVideoRenderBuffer buffer(&TestTick);
        buffer.SetAllocator(&m_allocator);
        buffer.SetStreamId(9);
        for (uint32_t ts : {10000u, 10040u})
        {
            const std::vector<uint8_t> frame = MakeCodedFrame({ts, false});
            buffer.PushFrame(frame.data(), static_cast<uint32_t>(frame.size()));
        }
        uint32_t wait = 0;
        FrameElement* first = buffer.GetFrame(wait); // anchors: the first frame is due
        ASSERT_NE(first, nullptr);
        m_allocator.Free(first);
        // Puts the clock exactly the lag past the second frame: for 300 it reads 10340 against a
        // timestamp of 10040.
        buffer.OwnClock().SetPlayTime(10040 + lag);
        FrameElement* late = buffer.GetFrame(wait);
        ASSERT_NE(late, nullptr);
        m_allocator.Free(late);
        AdvanceTestTick(100);
        const std::vector<uint8_t> next = MakeCodedFrame({10080 + lag, false});
        buffer.PushFrame(next.data(), static_cast<uint32_t>(next.size()));
        // The clock ran on during the 100 ms, so it is set again to make this frame exactly on
        // time.
        buffer.OwnClock().SetPlayTime(10080 + lag);
        FrameElement* onTime = buffer.GetFrame(wait);
        ASSERT_NE(onTime, nullptr);
        m_allocator.Free(onTime);
        if (lag >= 300)
        {
            EXPECT_TRUE(Logged("{\"stmid\":9,\"usyccount\":1,\"usyctime\":100}")) << "the first record at once";
        }
        else
        {
            EXPECT_FALSE(Logged("usyccount")) << lag;
        }
    }
}

// A gap in either the wall clock or the timestamps is enough. In the second case 340 ms pass on
// the wall clock but only 80 in the timestamps, and in the last case it is the other way round.
// Both must report 340, so the length is taken from the side that has the gap.
TEST_F(RenderBufferTest, RenderGapOf300MsIsAStall)
{
    struct Case
    {
        uint32_t wallGap;
        uint32_t mediaGap;
        bool stall;
        uint32_t stuckTime;
    };
    const Case cases[] = {
        {299, 40, false, 0},
        {300, 40, true, 340},  // from the last render before the gap to the smooth frame after it
        {40, 299, false, 0},
        {40, 300, true, 340},
    };
    for (const Case& c : cases)
    {
        ClearLoggedLines();
        CVideoRenderBuffer buffer(&TestTick);
        buffer.SetAllocator(&m_allocator);
        buffer.SetStreamId(5);
        uint32_t ts = 20000;
        uint32_t wait = 0;
        // Sets the clock to the frame's own timestamp before asking for it, so each frame is due
        // exactly and only the gaps between renders differ from case to case.
        auto render = [&](uint32_t frameTs) {
            const std::vector<uint8_t> frame = MakeCodedFrame({frameTs, false});
            buffer.PushFrame(frame.data(), static_cast<uint32_t>(frame.size()));
            buffer.OwnClock().SetPlayTime(frameTs);
            FrameElement* got = buffer.GetFrame(wait);
            ASSERT_NE(got, nullptr);
            m_allocator.Free(got);
        };
        render(ts);
        AdvanceTestTick(c.wallGap);
        ts += c.mediaGap;
        render(ts);
        // A third render at the normal pace is needed, because the stall is measured up to the
        // first smooth frame after the gap.
        AdvanceTestTick(40);
        ts += 40;
        render(ts);
        EXPECT_EQ(Logged("\"title\":\"videostuck\""), c.stall) << c.wallGap << "/" << c.mediaGap;
        if (c.stall)
        {
            EXPECT_TRUE(Logged("\"stmid\":5,\"stuckcount\":1,\"stucktime\":" + std::to_string(c.stuckTime)));
        }
    }
}

// A queued frame is looked at again when it is due (a frame a few milliseconds ahead is not
// left to a 10 ms poll), and at least every 2 s.
TEST_F(RenderBufferTest, WaitsRunUntilTheFrameIsDueAndAtMost2000Ms)
{
    // Taking the first frame anchors the clock, and its larger delay keeps the jitter target still
    // for the frames pushed below.
    PushPrimer(30000);
    EXPECT_EQ(Take(), 30000u);
    struct Case
    {
        uint32_t ahead;
        uint32_t wait;
    };
    for (const Case& c : {Case{1, 1}, Case{5, 5}, Case{10, 10}, Case{11, 11}, Case{500, 500}, Case{2000, 2000},
                          Case{4000, 2000}})
    {
        // Set again for each case, so that the distance to the frame is exactly the value in the
        // table.
        m_buffer.OwnClock().SetPlayTime(30000);
        Push(30000 + c.ahead);
        uint32_t wait = 0;
        EXPECT_EQ(Take(&wait), 0u) << c.ahead;
        EXPECT_EQ(wait, c.wait) << c.ahead;
        // Leaves the next case with a queue of one frame. A single frame spans nothing, the rate
        // stays 1, and media milliseconds equal the milliseconds waited.
        m_buffer.ClearFrames(0);
    }
    uint32_t wait = 0;
    EXPECT_EQ(Take(&wait), 0u);
    EXPECT_EQ(wait, CVideoRenderBuffer::kIdleWait) << "an empty queue waits for a written frame";
}

// A clock that ran fast for a long queue is set back to its own pace by the re-anchor due 2001
// ms after the last: an emptied queue waits for that once, then for a written frame.
TEST_F(RenderBufferTest, EmptiedQueueWaitsForTheReanchorOfAFastClockFirst)
{
    PushPrimer(1000);
    Push(1000 + 3000); // 3000 ms queued: rate 1.5
    EXPECT_EQ(Take(), 1000u);
    ASSERT_DOUBLE_EQ(m_buffer.OwnClock().GetRate(), 1.5);
    AdvanceTestTick(500);
    // At 1.5 the clock would only have gone from 1000 to 1750 in those 500 ms, so it is set
    // forward to make the second frame due.
    m_buffer.OwnClock().SetPlayTime(4000);
    uint32_t wait = 0;
    EXPECT_EQ(Take(&wait), 4000u);
    EXPECT_EQ(wait, CVideoRenderBuffer::kResyncMs - 500) << "the re-anchor, not a written frame";
    // Moves exactly to the moment the wait asked for. The queue is empty there, so the rate falls
    // back to 1 and nothing is left to wait for but a written frame.
    AdvanceTestTick(wait);
    EXPECT_EQ(Take(&wait), 0u);
    EXPECT_DOUBLE_EQ(m_buffer.OwnClock().GetRate(), 1.0);
    EXPECT_EQ(wait, CVideoRenderBuffer::kIdleWait);
}

// Frames queued without a timestamp to anchor the clock on are looked at again on a short
// poll: no frame written need come to wake the thread for them.
TEST_F(RenderBufferTest, QueuedFramesTheClockCannotPlaceArePolled)
{
    // A timestamp of 0 gives the clock nothing to anchor on. The queue is not empty though, so the
    // short poll must come back and not the idle wait.
    Push(0);
    uint32_t wait = 0;
    EXPECT_EQ(Take(&wait), 0u);
    EXPECT_EQ(wait, CVideoRenderBuffer::kMinWaitMs);
}

TEST_F(RenderBufferTest, WaitForTheNextFrameIsScaledByTheRate)
{
    PushPrimer(1000);
    Push(1000 + 3000); // 3000 ms queued: rate 1.5
    EXPECT_EQ(Take(), 1000u);
    EXPECT_DOUBLE_EQ(m_buffer.OwnClock().GetRate(), 1.5);
    // The remaining frame spans nothing by itself, yet the clock keeps the 1.5 it got when it was
    // anchored, and the wait has to reckon with that rate.
    m_buffer.OwnClock().SetPlayTime(3700);
    uint32_t wait = 0;
    EXPECT_EQ(Take(&wait), 0u);
    EXPECT_EQ(wait, 200u) << "300 ms of media at 1.5x";
}

// All five frames are overdue, by 840 to 1000 ms. That is short of the 5000 ms that would reset
// the clock, so they must come out one for each call, with none skipped for being late.
TEST_F(RenderBufferTest, FramesLeaveInArrivalOrderAndTheQueueEmpties)
{
    PushPrimer(5000);
    for (uint32_t i = 1; i <= 4; ++i)
        Push(5000 + 40 * i);
    m_buffer.OwnClock().SetPlayTime(6000);
    std::vector<uint32_t> order;
    uint32_t wait = 0;
    for (uint32_t ts; (ts = Take(&wait)) != 0;)
    {
        order.push_back(ts);
        // The fifth frame leaves the queue empty, so the wait handed back with it does not follow
        // this rule.
        if (order.size() < 5)
        {
            EXPECT_EQ(wait, CVideoRenderBuffer::kMinDueWaitMs) << "the next frame is already due";
        }
        // Setting the clock back to 6000 keeps every remaining frame overdue for the next call.
        m_buffer.OwnClock().SetPlayTime(6000);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{5000, 5040, 5080, 5120, 5160}));
    EXPECT_EQ(m_buffer.QueuedFrames(), 0u);
    EXPECT_EQ(m_buffer.OldestTimestamp(), 0u);
    EXPECT_EQ(m_buffer.NewestTimestamp(), 0u);
}

// Goes through the ways a frame can fail to be queued: no allocator, null data, and fewer bytes
// than the header takes. The frame used is a sound one, so each refusal comes from the one thing
// that is wrong.
TEST_F(RenderBufferTest, BadFramesAndMissingAllocatorAreDropped)
{
    ClearLoggedLines();
    CVideoRenderBuffer buffer(&TestTick);
    buffer.SetStreamId(3);
    const std::vector<uint8_t> frame = MakeCodedFrame({1000, true});
    buffer.PushFrame(frame.data(), static_cast<uint32_t>(frame.size()));
    EXPECT_TRUE(Logged("ERR:Render buffer alloc fail, smtID:3.")) << "no allocator: no element";
    EXPECT_EQ(buffer.QueuedFrames(), 0u);
    buffer.SetAllocator(&m_allocator);
    buffer.PushFrame(nullptr, 100);
    buffer.PushFrame(frame.data(), 7);
    EXPECT_EQ(buffer.QueuedFrames(), 0u) << "null and header-short frames never reach the queue";
    uint32_t wait = 0;
    EXPECT_EQ(buffer.GetFrame(wait), nullptr) << "nothing to anchor on";
    EXPECT_EQ(wait, CVideoRenderBuffer::kIdleWait);
}

TEST_F(RenderBufferTest, LipSyncFollowsADriftingAudioClock)
{
    // Audio plays 1% fast (every fifth 20 ms report moves 21 ms) and reports its position every
    // 20 ms; video frames come every 40 ms,
    // 150 ms ahead of their play time. The proxy thread is simulated: it asks again after the
    // wait it was handed, or, handed the idle wait, when a frame is written. Every frame must
    // leave within one frame interval of the audio.
    constexpr int32_t kBoundMs = 40;
    CAVPlaySyncTime audio(&TestTick);
    m_buffer.SetSyncTime(&audio);
    const uint32_t start = TestTick();
    uint32_t audioPos = 100000;
    uint32_t nextAudio = start;
    uint32_t reports = 0;
    uint32_t nextFrameTs = 100000;
    uint32_t nextPoll = start;
    bool idle = false;
    int32_t worst = 0;
    int released = 0;
    for (uint32_t now = start; now < start + 20000; ++now)
    {
        SetTestTick(now);
        // The audio report comes first within a tick, so frames pushed and polled in the same tick
        // already see the new position.
        if (now == nextAudio)
        {
            audio.SetPlayTime(audioPos);
            // Four reports of 20 ms and one of 21 make 101 ms of audio for every 100 ms of time.
            audioPos += ++reports % 5 == 0 ? 21 : 20;
            nextAudio += 20;
        }
        // Writes each frame once the audio is within 150 ms of it: the first tick pushes 100000,
        // 100040, 100080 and 100120. The difference is taken as signed, so it would still hold if
        // the timestamps wrapped around.
        while (static_cast<int32_t>(nextFrameTs - (audio.GetPlayTime() + 150)) <= 0)
        {
            Push(nextFrameTs);
            nextFrameTs += 40;
            // A written frame wakes the simulated thread only if it was told to wait for one.
            // Otherwise the thread sleeps out its wait, so a wait that is too long shows up as a
            // late frame.
            if (idle)
                nextPoll = now;
            idle = false;
        }
        if (now != nextPoll)
            continue;
        uint32_t wait = 0;
        FrameElement* frame = m_buffer.GetFrame(wait);
        if (frame)
        {
            const uint32_t ts = wvideo::FrameTimestamp(frame->data.GetBuffer());
            m_allocator.Free(frame);
            // Signed as well, so a frame that leaves too early counts as much as one that leaves
            // too late.
            worst = std::max(worst, std::abs(static_cast<int32_t>(audio.GetPlayTime() - ts)));
            ++released;
        }
        idle = wait == CVideoRenderBuffer::kIdleWait;
        // The waits handed back must be at least 1 ms. With 0 the next poll would fall in the tick
        // now ending, and the loop would not ask again.
        nextPoll = now + wait;
    }
    // 20 seconds hold about 500 frames at 40 ms each. The floor keeps a buffer that stops
    // releasing frames from passing with a small worst case.
    EXPECT_GT(released, 400);
    EXPECT_LE(worst, kBoundMs);
}

TEST_F(RenderBufferTest, SeededDelayScheduleMovesTheVideoClockByTheJitterTarget)
{
    // Without an audio clock every change of the jitter target moves the video clock by the
    // change: growth holds frames back, a decrease plays them sooner.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int32_t> jitter(0, 30);
    // About 60 of the 2000 frames come 200 ms later still, well outside the ordinary 0 to 30 ms.
    // These raise the target, and the quiet stretches between them let it sink again.
    std::bernoulli_distribution spike(0.03);
    const uint32_t firstTs = 50000;
    PushPrimer(firstTs); // delay 0 relative: the base
    // 1000000 - 50000 = 950000 ms. The absolute value means nothing; only changes against it move
    // the clock.
    const int32_t baseDelay = static_cast<int32_t>(TestTick() - firstTs);
    EXPECT_EQ(Take(), firstTs);
    // The clock is anchored by the Take above. All later play times are predicted from this one
    // pair of values, so an error would not be hidden by measuring from the step before.
    const uint32_t anchorTick = TestTick();
    const uint32_t anchorPlay = m_buffer.OwnClock().GetPlayTime();
    int32_t highest = baseDelay;
    int changes = 0;
    int32_t lastTarget = m_buffer.Jitter().TargetDelay();
    for (int i = 1; i <= 2000; ++i)
    {
        AdvanceTestTick(40);
        const int32_t delay = baseDelay + jitter(random) + (spike(random) ? 200 : 0);
        // Subtracting the delay from the tick makes the delay the buffer sees on arrival exactly
        // the one drawn.
        const uint32_t ts = TestTick() - static_cast<uint32_t>(delay);
        Push(ts);
        const int32_t target = m_buffer.Jitter().TargetDelay();
        if (delay > lastTarget)
        {
            EXPECT_GE(target, delay) << i << ": a late frame raises the target at once";
        }
        highest = std::max(highest, delay);
        // The target may fall on its own, but it must not exceed the longest delay seen so far.
        EXPECT_LE(target, highest) << i;
        if (target != lastTarget)
            ++changes;
        lastTarget = target;
        // Elapsed time less the growth of the target. If the first frame came 200 ms later than
        // the base, the target would rise by 200 and the clock would read 50000 + 40 - 200 =
        // 49840.
        const uint32_t expected = anchorPlay + (TestTick() - anchorTick) - static_cast<uint32_t>(target - baseDelay);
        ASSERT_EQ(m_buffer.OwnClock().GetPlayTime(), expected) << i;
        // The queue is emptied without calling GetFrame, so no re-anchor or rate change can touch
        // the clock, and whatever moves it besides time comes from the push.
        m_buffer.ClearFrames(0);
    }
    EXPECT_GT(changes, 20) << "the schedule moved the target both ways";
}

} // namespace
