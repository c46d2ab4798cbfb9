// The tile rectangles of the split-screen model, bottom-left origin: the layouts' rectangles,
// the remainder of an uneven division going to the right column and the top row, and the
// layout in force kept when a string is rejected.
#include "splitscreen/TQSplitScreenModel.h"

#include <gtest/gtest.h>

#include <vector>

// Found by the test framework through the type's namespace.
void PrintTo(const SplitRect& r, std::ostream* out)
{
    *out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace {

struct RectCase
{
    const char* layout;
    SplitRect area;
    std::vector<SplitRect> tiles;
};

class TileRects : public ::testing::TestWithParam<RectCase>
{
};

TEST_P(TileRects, AreThoseOfTheLayout)
{
    const RectCase& row = GetParam();
    TQSplitScreenModel model;
    ASSERT_TRUE(model.setSplitScreenData(1, row.layout));
    model.setSplitScreenRect(row.area);
    ASSERT_EQ(model.getSplitScreenCount(), row.tiles.size());
    for (size_t i = 0; i < row.tiles.size(); ++i)
        EXPECT_EQ(model.getVideoItemRect(i), row.tiles[i]) << "tile " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TileRects,
    ::testing::Values(
        // A column of four: the top tile takes the 3 spare points.
        RectCase{"4x1|1x1", {0, 0, 200, 400}, {{1, 298, 198, 101}, {1, 199, 198, 98}, {1, 100, 198, 98}, {1, 1, 198, 98}}},
        // Picture in picture: the small tile lies over the bottom-right cell of the large one.
        RectCase{"3x3|1x1;0:3x3,8:1x1", {0, 0, 300, 300}, {{1, 1, 298, 298}, {199, 1, 100, 98}}},
        // 302 - 4 borders = 298 wide: cells of 99, the right column gets 100. The origin of the
        // area is not added.
        RectCase{"1x3|1x1", {50, 60, 302, 100}, {{1, 1, 99, 98}, {101, 1, 99, 98}, {201, 1, 100, 98}}},
        // 2x2 in 102 x 102: the right column and the top row take the odd point.
        RectCase{"2x2|1x1",
                 {0, 0, 102, 102},
                 {{1, 51, 49, 50}, {51, 51, 50, 50}, {1, 1, 49, 49}, {51, 1, 50, 49}}},
        // An area smaller than its borders gives the sizes as computed.
        RectCase{"1x2|1x1", {0, 0, 2, 2}, {{1, 1, 0, 0}, {2, 1, -1, 0}}}));

TEST(SplitScreenModel, StartsWithoutALayout)
{
    TQSplitScreenModel model;
    EXPECT_EQ(model.splitType(), -1);
    EXPECT_EQ(model.border(), 1u);
    EXPECT_EQ(model.virtualModel(), nullptr);
    EXPECT_EQ(model.getSplitScreenCount(), 0u);
    EXPECT_EQ(model.getVideoItemRect(0), SplitRect{});
}

TEST(SplitScreenModel, ARejectedStringKeepsTheLayoutInForce)
{
    TQSplitScreenModel model;
    ASSERT_TRUE(model.setSplitScreenData(4, "2x2|1x1"));
    const auto kept = model.virtualModel();
    EXPECT_FALSE(model.setSplitScreenData(9, "3x3|4x4"));
    EXPECT_EQ(model.splitType(), 4);
    EXPECT_EQ(model.virtualModel(), kept);
    EXPECT_EQ(model.getSplitScreenCount(), 4u);
    // The same split type with a new string replaces the layout.
    ASSERT_TRUE(model.setSplitScreenData(4, "1x2|1x1"));
    EXPECT_NE(model.virtualModel(), kept);
    EXPECT_EQ(model.getSplitScreenCount(), 2u);
    EXPECT_EQ(model.getVideoItemRect(2), SplitRect{});
}

TEST(SplitScreenModel, WithoutABorderTheCellsTouch)
{
    TQSplitScreenModel model;
    model.setBorder(0);
    ASSERT_TRUE(model.setSplitScreenData(2, "1x2|1x1"));
    model.setSplitScreenRect({0, 0, 101, 50});
    EXPECT_EQ(model.getVideoItemRect(0), (SplitRect{0, 0, 50, 50}));
    EXPECT_EQ(model.getVideoItemRect(1), (SplitRect{50, 0, 51, 50}));
}

} // namespace
