// The play clock's one-step re-anchor and its own tick, on a test tick that only the test moves.
#include "avcommon/AVPlaySyncTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<uint32_t> g_shiftTick{10000};
uint32_t ShiftTick()
{
    return g_shiftTick.load();
}

TEST(PlayClockShift, AnchorsFromThePlayTimeOrTheGivenTimeWhenNeverSet)
{
    struct Case
    {
        bool setBefore;
        int32_t shift;
        uint32_t expectedBase;
        const char* why;
    };
    // Set cases anchor at 5000 and let 300 ms pass at rate 2: play time 5600.
    const Case cases[] = {
        {false, 0, 777, "never set: the given time"},
        {false, -200, 577, "never set: the given time moved back"},
        {true, 0, 5600, "set: the current play time"},
        {true, 250, 5850, "set: moved forward"},
        {true, -600, 5000, "set: moved back"},
    };
    for (const Case& c : cases)
    {
        g_shiftTick = 10000;
        CAVPlaySyncTime clock(&ShiftTick);
        if (c.setBefore)
        {
            clock.SetPlayTime(5000);
            clock.SetRate(2.0);
            g_shiftTick += 300;
        }
        EXPECT_EQ(clock.ShiftPlayTime(c.shift, 777), c.expectedBase) << c.why;
        EXPECT_EQ(clock.GetBaseTick(), g_shiftTick.load()) << c.why;
        EXPECT_EQ(clock.GetPlayTime(), c.expectedBase) << c.why << ": anchored now";
        g_shiftTick += 10;
        const uint32_t rateStep = c.setBefore ? 20 : 10;
        EXPECT_EQ(clock.GetPlayTime(), c.expectedBase + rateStep) << c.why << ": the rate is kept";
    }
}

TEST(PlayClockShift, ConcurrentShiftsAllCount)
{
    // Every shift reads and writes under one lock: none is lost to another's anchor.
    g_shiftTick = 20000;
    CAVPlaySyncTime clock(&ShiftTick);
    clock.SetPlayTime(1000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                clock.ShiftPlayTime(1, 0);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(clock.GetPlayTime(), 5000u);
}

} // namespace
