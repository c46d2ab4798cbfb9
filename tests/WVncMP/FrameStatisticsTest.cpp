// The viewer's "rcvframeinf" statistics over five-second windows, on the test's clock.
#include "WVncMP/vncview/FrameStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct StatsCase
{
    const char* name;
    std::vector<uint32_t> updateEnds; // ticks of the update ends
    bool record;                      // the last update end closes a window
    double framerate;
    double framevar;
};

class FrameStatisticsTable : public ::testing::TestWithParam<StatsCase>
{
};

TEST_P(FrameStatisticsTable, WindowRecord)
{
    vncview::FrameStatistics stats;
    std::optional<vncview::FrameStatistics::Record> last;
    for (size_t i = 0; i < GetParam().updateEnds.size(); ++i) {
        last = stats.UpdateEnded(GetParam().updateEnds[i]);
        if (i + 1 < GetParam().updateEnds.size()) {
            EXPECT_FALSE(last.has_value()) << "update end " << i;
        }
    }
    ASSERT_EQ(last.has_value(), GetParam().record);
    if (last) {
        EXPECT_NEAR(last->framerate, GetParam().framerate, 1e-9);
        EXPECT_NEAR(last->framevar, GetParam().framevar, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FrameStatisticsTable,
    ::testing::Values(
        // The first update end opens the window; nothing within five seconds.
        StatsCase{"WithinTheWindow", {1000, 2000, 5999}, false, 0, 0},
        // Intervals 1000, 1000 and 3000 over 5000 ms: four update ends over the window, and the
        // population standard deviation of the three intervals.
        StatsCase{"EvenAndUneven", {1000, 2000, 3000, 6000}, true, 4 * 1000.0 / 5000,
                  std::sqrt(((1000 - 5000.0 / 3) * (1000 - 5000.0 / 3) * 2 + (3000 - 5000.0 / 3) * (3000 - 5000.0 / 3)) / 3)},
        // The tick wraps within the window.
        StatsCase{"TickWraps", {0xFFFFF000u, 0xFFFFF000u + 2500, 0xFFFFF000u + 5000}, true, 3 * 1000.0 / 5000, 0},
        // Exactly 4,999 ms is still inside the window.
        StatsCase{"Edge", {100, 5099}, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameStatistics, SingleUpdateEndLongAfterTheLastRecordGivesOneFrameAndNoSpread)
{
    vncview::FrameStatistics stats;
    stats.UpdateEnded(0);
    ASSERT_TRUE(stats.UpdateEnded(5000).has_value());
    const auto record = stats.UpdateEnded(5000 + 8000);
    ASSERT_TRUE(record.has_value());
    EXPECT_DOUBLE_EQ(record->framerate, 1000.0 / 8000);
    EXPECT_DOUBLE_EQ(record->framevar, 0);
}

} // namespace
