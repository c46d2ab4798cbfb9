// The centre layouts' pane frames as tables.
#include "meeting/layout/MeetingPaneGeometry.h"

#include <gtest/gtest.h>

namespace {

using meeting::PaneRect;

// Frames measure y from the bottom, so the chat at y 0 is the lower pane and the list starts where
// the chat ends. For 601 the chat gets 301 and the list 300; for 1 the list is left with height 0.
TEST(PaneGeometryTest, AColumnSplitsListOverChatWithTheOddPointToTheChat)
{
    struct Row
    {
        int64_t height;
        PaneRect chat;
        PaneRect user;
    } rows[] = {
        {420, {0, 0, 240, 210}, {0, 210, 240, 210}},
        {601, {0, 0, 240, 301}, {0, 301, 240, 300}},
        {1, {0, 0, 240, 1}, {0, 1, 240, 0}},
        {0, {0, 0, 240, 0}, {0, 0, 240, 0}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.height);
        const meeting::ColumnFrames column = meeting::SplitColumn(240, row.height);
        EXPECT_EQ(column.chat, row.chat);
        EXPECT_EQ(column.user, row.user);
    }
}

// The width 240.7 is cut to 240 and the strip is three quarters of that, 180 high. This leaves 600
// - 180 = 420 for the left column, halved into 210 and 210.
TEST(PaneGeometryTest, TheTrainLayoutPutsTheVideoStripOnTopOfTheLeftColumn)
{
    const meeting::TrainFrames frames = meeting::TrainColumn(240.7, 600);
    EXPECT_EQ(frames.strip, (PaneRect{0, 420, 240, 180}));
    EXPECT_EQ(frames.left, (PaneRect{0, 0, 240, 420}));
    EXPECT_EQ(frames.column.chat, (PaneRect{0, 0, 240, 210}));
    EXPECT_EQ(frames.column.user, (PaneRect{0, 210, 240, 210}));
}

// For 1000 x 700 the right pane is (700 - 20) / 4 * 1.3333, cut to 226, and the centre gets 1000 -
// 240 - 226 = 534. A height below the title gives a right pane of width 0, not a negative one. At
// width 300 the centre stops at 0 while the right pane keeps 226 and overlaps the left.
TEST(PaneGeometryTest, TheThreeColumnResizeSizesTheRightPaneByTheVideoHeight)
{
    struct Row
    {
        const char* name;
        double width, height, left;
        uint64_t title;
        PaneRect center, right;
    } rows[] = {
        {"1000 x 700, title 20", 1000, 700, 240, 20, {240, 0, 534, 700}, {774, 0, 226, 700}},
        {"fractions truncated", 1000.9, 700.9, 240.5, 20, {240, 0, 534, 700}, {774, 0, 226, 700}},
        {"below the title height", 800, 10, 240, 20, {240, 0, 560, 10}, {800, 0, 0, 10}},
        {"narrower than both side panes", 300, 700, 240, 20, {240, 0, 0, 700}, {74, 0, 226, 700}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const meeting::ThreeColumnFrames frames = meeting::ThreeColumnResize(row.width, row.height, row.left, row.title);
        // The left frame is derived, not listed: its width is the truncated input and its height
        // must equal the centre's.
        EXPECT_EQ(frames.left, (PaneRect{0, 0, static_cast<int64_t>(row.left), row.center.height}));
        EXPECT_EQ(frames.center, row.center);
        EXPECT_EQ(frames.right, row.right);
    }
}

} // namespace
