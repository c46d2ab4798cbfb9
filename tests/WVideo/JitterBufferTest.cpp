// The jitter target on the tick seam: it rises at once to the worst delay and falls by a third
// of the distance to the recent worst only on the 51st consecutive calm arrival.
#include "TestClock.h"
#include "WVideo/render/JitterBuffer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace wvideo_test;
using wvideo::JitterBuffer;

namespace {

// Field order matches the arguments of OnJitterDelayChanged, because the callback fills this by
// position.
struct JitterChange
{
    int32_t change;
    int32_t step;
    int32_t oldTarget;
};

class RecordingJitterCallback final : public wvideo::JitterBufferUpdataCallBack
{
public:
    void OnJitterDelayChanged(int32_t change, int32_t step, int32_t oldTarget) override
    {
        calls.push_back({change, step, oldTarget});
    }
    std::vector<JitterChange> calls;
};

// One arrival whose delay (now - timestamp) is `delay` ms.
void JitterArrive(JitterBuffer& jitter, int32_t delay)
{
    AdvanceTestTick(40);
    // The clock moves before the timestamp is taken, so timestamps advance 40 ms per arrival while
    // the delay stays as asked. The subtraction is unsigned, so a tick smaller than the delay
    // wraps instead of going negative.
    jitter.Update(TestTick() - static_cast<uint32_t>(delay));
}

void JitterArriveMany(JitterBuffer& jitter, int count, int32_t delay)
{
    for (int i = 0; i < count; ++i)
        JitterArrive(jitter, delay);
}

// Later tests rely on this: their opening arrival sets the target silently, so recorded calls come
// only from the arrivals after it.
TEST(JitterBufferTest, FirstFrameSetsBaseAndTargetWithoutACallback)
{
    RecordingJitterCallback callback;
    JitterBuffer jitter(&callback, &TestTick);
    JitterArrive(jitter, 120);
    EXPECT_EQ(jitter.BaseDelay(), 120);
    EXPECT_EQ(jitter.TargetDelay(), 120);
    EXPECT_TRUE(callback.calls.empty());
}

TEST(JitterBufferTest, CalmArrivalsLowerTheTargetOnlyOnThe51st)
{
    struct Case
    {
        int calm;
        int32_t calmDelay;
        int32_t target;
        size_t callbacks;
        const char* why;
    };
    // Each case starts from a target of 100. With a calm delay of 99 the integer division (100 -
    // 99) / 3 gives 0, yet the target must still drop to 99. In the last case the target goes 100,
    // 80, 67.
    const Case cases[] = {
        {50, 40, 100, 0, "50 calm arrivals change nothing"},
        {51, 40, 80, 1, "the 51st lowers by (100 - 40) / 3"},
        {51, 99, 99, 1, "a step below 1 becomes 1"},
        {102, 40, 67, 2, "the count restarts after a decrease: the 102nd lowers again, by (80 - 40) / 3 = 13"},
    };
    for (const Case& c : cases)
    {
        RecordingJitterCallback callback;
        // A fresh buffer per case keeps counts from carrying over. The callback is declared first,
        // so it outlives the buffer that points to it.
        JitterBuffer jitter(&callback, &TestTick);
        JitterArrive(jitter, 100);
        JitterArriveMany(jitter, c.calm, c.calmDelay);
        EXPECT_EQ(jitter.TargetDelay(), c.target) << c.why;
        // Fatal on a mismatch, since calls[0] is read below.
        ASSERT_EQ(callback.calls.size(), c.callbacks) << c.why;
        // The two-decrease case is left out because c.target - 100 would be the sum of both drops,
        // -33, not the first one.
        if (c.callbacks == 1)
        {
            // A decrease carries its size twice, signed and unsigned in sense: from 100 to 80 the
            // change is -20 and the step 20.
            EXPECT_EQ(callback.calls[0].change, c.target - 100) << c.why;
            EXPECT_EQ(callback.calls[0].step, 100 - c.target) << c.why;
            EXPECT_EQ(callback.calls[0].oldTarget, 100) << c.why;
        }
    }
}

TEST(JitterBufferTest, ADelayEqualToTheTargetRestartsTheCalmCount)
{
    RecordingJitterCallback callback;
    JitterBuffer jitter(&callback, &TestTick);
    JitterArrive(jitter, 100);
    JitterArriveMany(jitter, 30, 40);
    // Not above the target, so nothing is raised, but the 30 calm arrivals before it no longer
    // count.
    JitterArrive(jitter, 100);
    JitterArriveMany(jitter, 50, 40);
    EXPECT_EQ(jitter.TargetDelay(), 100) << "80 calm arrivals, but only 50 in a row";
    EXPECT_TRUE(callback.calls.empty());
    JitterArrive(jitter, 40);
    EXPECT_EQ(jitter.TargetDelay(), 99) << "the 51st in a row; the equal arrival was the window's worst: step 1";
}

TEST(JitterBufferTest, ALateArrivalRaisesTheTargetAtOnceAndRestartsTheCount)
{
    RecordingJitterCallback callback;
    JitterBuffer jitter(&callback, &TestTick);
    JitterArrive(jitter, 100);
    JitterArriveMany(jitter, 50, 40);
    // The 50 calm arrivals stop one short of a decrease, so the only call recorded is this rise of
    // 180 - 100 = 80.
    JitterArrive(jitter, 180);
    EXPECT_EQ(jitter.TargetDelay(), 180);
    ASSERT_EQ(callback.calls.size(), 1u);
    EXPECT_EQ(callback.calls[0].change, 80);
    EXPECT_EQ(callback.calls[0].step, 180) << "a rise reports the new target";
    EXPECT_EQ(callback.calls[0].oldTarget, 100);
    JitterArriveMany(jitter, 50, 40);
    EXPECT_EQ(jitter.TargetDelay(), 180) << "the late arrival restarted the count";
    JitterArrive(jitter, 40);
    EXPECT_EQ(jitter.TargetDelay(), 179) << "the worst since the last decrease is the 180 itself: step 1";
}

} // namespace
