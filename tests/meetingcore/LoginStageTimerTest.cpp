// Login stage timing on a scripted clock.
#include "meetingcore/LoginStageTimer.h"

#include <gtest/gtest.h>

namespace {

// Seconds of the scripted clock. The timer gets FakeClock as a plain function, which can carry no
// state, so the tests move time by changing this global; the microseconds stay at 250.
int64_t g_now = 100;
LoginStageTimer::Time FakeClock()
{
    return {g_now, 250};
}

TEST(LoginStageTimerTest, StagesBeginEndAndRestart)
{
    g_now = 100;
    LoginStageTimer timer(&FakeClock);
    LoginStageTimer::Record record;
    // Ending a stage that was never begun must not create a record for it.
    timer.EndStage(LoginStageTimer::kFrontUser, 3);
    EXPECT_FALSE(timer.GetRecord(LoginStageTimer::kFrontUser, &record)) << "never begun: not added";

    timer.BeginStage(LoginStageTimer::kFrontUser);
    g_now = 103;
    timer.EndStage(LoginStageTimer::kFrontUser, -7);
    ASSERT_TRUE(timer.GetRecord(LoginStageTimer::kFrontUser, &record));
    EXPECT_EQ(record.result, -7);
    EXPECT_EQ(record.start, (LoginStageTimer::Time{100, 250}));
    EXPECT_EQ(record.end, (LoginStageTimer::Time{103, 250}));

    // Again: a new start, the end cleared, the old result kept until the next end.
    g_now = 110;
    timer.BeginStage(LoginStageTimer::kFrontUser);
    ASSERT_TRUE(timer.GetRecord(LoginStageTimer::kFrontUser, &record));
    EXPECT_EQ(record.start.sec, 110);
    EXPECT_EQ(record.end, LoginStageTimer::Time{});
    EXPECT_EQ(record.result, -7);

    // Stage numbers run from 0 to 16. Numbers outside that range, here 17 and -1, are ignored by
    // BeginStage, have no record and get an empty name, not a null one.
    timer.BeginStage(17);
    timer.BeginStage(-1);
    EXPECT_FALSE(timer.GetRecord(17, &record));
    EXPECT_STREQ(LoginStageTimer::GetStageName(LoginStageTimer::kMeetingLogin), "meeting_login");
    EXPECT_STREQ(LoginStageTimer::GetStageName(16), "local_video");
    EXPECT_STREQ(LoginStageTimer::GetStageName(17), "");
}

TEST(LoginStageTimerTest, TheWallClockMovesForward)
{
    // Without a clock function the timer reads the real time.
    LoginStageTimer timer;
    timer.BeginStage(LoginStageTimer::kMedia);
    timer.EndStage(LoginStageTimer::kMedia, 0);
    LoginStageTimer::Record record;
    ASSERT_TRUE(timer.GetRecord(LoginStageTimer::kMedia, &record));
    // Seconds since 1970; the bound lies in September 2020, so a clock counting from system start
    // would fail here.
    EXPECT_GT(record.start.sec, 1600000000);
    // Compared as whole microseconds, because usec alone may drop when a second passes: from 5 s
    // 999990 to 6 s 10 is 5999990 to 6000010.
    EXPECT_GE(record.end.sec * 1000000 + record.end.usec, record.start.sec * 1000000 + record.start.usec);
}

} // namespace
