// The layout strings: every layout of the video area's table with its places in tile order, the
// accepted strings with dropped named entries, and the rejected ones; the grid's free-block
// search and the number reading underneath.
#include "splitscreen/TQVirtualSplitScreenModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One place: origin cell, rows, columns.
struct Place
{
    int64_t origin;
    uint64_t rows;
    uint64_t colmns;
    bool operator==(const Place&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Place& p)
{
    return out << p.origin << ":" << p.rows << "x" << p.colmns;
}

std::vector<Place> PlacesOf(const TQVirtualSplitScreenModel& model)
{
    std::vector<Place> places;
    for (size_t i = 0; i < model.videoItemModels.size(); ++i)
    {
        const auto& item = *model.videoItemModels[i];
        EXPECT_EQ(item.itemIndex, static_cast<int64_t>(i)) << "tile order";
        places.push_back({item.originIndex, item.rowCount, item.colmnCount});
    }
    return places;
}

std::vector<Place> Cells(int64_t first, int64_t last)
{
    std::vector<Place> places;
    for (int64_t i = first; i <= last; ++i)
        places.push_back({i, 1, 1});
    return places;
}

std::vector<Place> Join(std::vector<Place> a, const std::vector<Place>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Accepted
{
    const char* text;
    uint64_t rows;
    uint64_t colmns;
    std::vector<Place> places;
};

class AcceptedLayout : public ::testing::TestWithParam<Accepted>
{
};

TEST_P(AcceptedLayout, YieldsItsPlacesInTileOrder)
{
    const Accepted& row = GetParam();
    TQVirtualSplitScreenModel model;
    ASSERT_TRUE(model.buildVirtualSplitScreenModelByString(row.text));
    EXPECT_EQ(model.virtualAreaModel->rowCount, row.rows);
    EXPECT_EQ(model.virtualAreaModel->colmnCount, row.colmns);
    EXPECT_EQ(model.virtualAreaModel->atomCount, row.rows * row.colmns);
    EXPECT_EQ(PlacesOf(model), row.places);
}

// The video area's table (split numbers 0, 1, 2, 3, 4, 6, 9, 12, 16, 25, 36, 49, 64), then the
// other accepted forms.
INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedLayout,
    ::testing::Values(
        Accepted{"4x1|1x1", 4, 1, Cells(0, 3)}, Accepted{"1x1|1x1", 1, 1, Cells(0, 0)},
        Accepted{"1x2|1x1", 1, 2, Cells(0, 1)},
        Accepted{"3x3|1x1;0:3x3,8:1x1", 3, 3, {{0, 3, 3}, {8, 1, 1}}},
        Accepted{"2x2|1x1", 2, 2, Cells(0, 3)},
        Accepted{"3x3|1x1;0:2x2", 3, 3, {{0, 2, 2}, {2, 1, 1}, {5, 1, 1}, {6, 1, 1}, {7, 1, 1}, {8, 1, 1}}},
        Accepted{"3x3|1x1", 3, 3, Cells(0, 8)},
        Accepted{"6x6|1x1;0:5x5",
                 6,
                 6,
                 Join({{0, 5, 5}, {5, 1, 1}, {11, 1, 1}, {17, 1, 1}, {23, 1, 1}, {29, 1, 1}}, Cells(30, 35))},
        Accepted{"4x4|1x1", 4, 4, Cells(0, 15)}, Accepted{"5x5|1x1", 5, 5, Cells(0, 24)},
        Accepted{"6x6|1x1", 6, 6, Cells(0, 35)}, Accepted{"7x7|1x1", 7, 7, Cells(0, 48)},
        Accepted{"8x8|1x1", 8, 8, Cells(0, 63)}));

INSTANTIATE_TEST_SUITE_P(
    Forms, AcceptedLayout,
    ::testing::Values(
        // No second 2x2 block fits in what the first leaves free.
        Accepted{"3x3|2x2", 3, 3, {{0, 2, 2}}}, Accepted{"2x2|2x2", 2, 2, {{0, 2, 2}}},
        // Dropped named entries: outside the grid, negative, without ":", without a size, or
        // leaving the grid to the right or the bottom; the other entries stay.
        Accepted{"3x3|1x1;9:1x1", 3, 3, Cells(0, 8)}, Accepted{"3x3|1x1;-1:1x1", 3, 3, Cells(0, 8)},
        Accepted{"3x3|1x1;4", 3, 3, Cells(0, 8)}, Accepted{"3x3|1x1;4:2", 3, 3, Cells(0, 8)},
        Accepted{"3x3|1x1;1:1x1:2", 3, 3, Cells(0, 8)},
        Accepted{"3x3|1x1;2:1x2,4:2x2", 3, 3, Join(Cells(0, 3), {{4, 2, 2}, {6, 1, 1}})},
        Accepted{"3x3|1x1;6:2x1,bad,0:1x1", 3, 3, Cells(0, 8)},
        // An empty named list.
        Accepted{"3x3|1x1;", 3, 3, Cells(0, 8)},
        // Named places may overlap; two with one origin keep their string order.
        Accepted{"2x2|1x1;0:2x2,0:1x1", 2, 2, {{0, 2, 2}, {0, 1, 1}}},
        Accepted{"2x2|1x1;0:1x1,0:2x2", 2, 2, {{0, 1, 1}, {0, 2, 2}}},
        // A named place that does not cover cell 0 comes after the fillers before it.
        Accepted{"2x3|1x1;4:1x2", 2, 3, Join(Cells(0, 3), {{4, 1, 2}})},
        // Numbers read as the integer value of their text.
        Accepted{" 2x 2| 1x1", 2, 2, Cells(0, 3)}, Accepted{"2ax2|1x1", 2, 2, Cells(0, 3)}));

class RejectedLayout : public ::testing::TestWithParam<const char*>
{
};

TEST_P(RejectedLayout, Fails)
{
    TQVirtualSplitScreenModel model;
    EXPECT_FALSE(model.buildVirtualSplitScreenModelByString(GetParam()));
    EXPECT_TRUE(model.videoItemModels.empty());
}

INSTANTIATE_TEST_SUITE_P(Strings, RejectedLayout,
                         ::testing::Values("3x3", "", "3x3|1x1|1x1", "0x3|1x1", "3x0|1x1", "3x|1x1", "3x3x3|1x1",
                                           "axb|1x1", "3x3|4x1", "3x3|1x4", "3x3|0x1", "3x3|1x1;0:1x1;4:1x1",
                                           "3x3|1", "3x3|;0:1x1",
                                           // A grid too large to be a layout: negative counts read
                                           // as huge unsigned ones, and a product that overflows.
                                           "-1x3|1x1", "4294967296x4294967296|1x1", "100000x100000|1x1"));

TEST(VirtualSplitScreenModel, BuildingTwiceAddsToTheEarlierPlaces)
{
    TQVirtualSplitScreenModel model;
    ASSERT_TRUE(model.buildVirtualSplitScreenModelByString("1x2|1x1"));
    ASSERT_TRUE(model.buildVirtualSplitScreenModelByString("1x2|1x1;0:1x1"));
    // The grid is made afresh, but the lists keep what the first build put there.
    EXPECT_EQ(model.videoItemModels.size(), 4u);
    EXPECT_EQ(model.customVideoItemModel.size(), 1u);
}

TEST(VirtualSplitScreenModel, SortsByTheNamedPropertyEitherWay)
{
    TQVirtualSplitScreenModel model;
    ASSERT_TRUE(model.buildVirtualSplitScreenModelByString("3x3|1x1;0:2x2"));
    model.sortVideoItem("rowCount", false);
    EXPECT_EQ(model.videoItemModels.front()->originIndex, 0);
    model.sortVideoItem("originIndex", false);
    EXPECT_EQ(model.videoItemModels.front()->originIndex, 8);
    EXPECT_EQ(model.videoItemModels.back()->originIndex, 0);
    model.sortVideoItem("noSuchProperty", true);
    EXPECT_EQ(model.videoItemModels.front()->originIndex, 8);
    model.updateVideoItemIndex();
    EXPECT_EQ(model.videoItemModels.front()->itemIndex, 0);
}

TEST(VirtualSplitScreenArea, FindsTheFirstFreeBlockThatFitsWithoutWrapping)
{
    TQVirtualSplitScreenAreaModel area;
    area.rowCount = 3;
    area.colmnCount = 3;
    ASSERT_TRUE(area.updateAtomCount());
    ASSERT_EQ(area.atoms.size(), 9u);
    EXPECT_EQ(area.atoms[5]->atomID, 5);
    EXPECT_EQ(area.searchNotBeUsedAtomFromIndex(-4, 2, 2), 0);
    // Cell 2 is free but a 2x2 block there would wrap into the next row.
    area.setAtomUsedFromIndex(0, 1, 2, true);
    EXPECT_EQ(area.searchNotBeUsedAtomFromIndex(0, 2, 2), 3);
    EXPECT_EQ(area.searchNotBeUsedAtomFromIndex(0, 1, 1), 2);
    EXPECT_EQ(area.searchNotBeUsedAtomFromIndex(9, 1, 1), -1);
    EXPECT_EQ(area.searchNotBeUsedAtomFromIndex(0, 4, 1), -1);
    area.setAtomUsedFromIndex(3, 2, 2, true);
    EXPECT_EQ(area.searchNotBeUsedAtomFromIndex(0, 2, 2), -1);
    area.setAtomUsedFromIndex(0, 1, 2, false);
    EXPECT_EQ(area.searchNotBeUsedAtomFromIndex(0, 1, 2), 0);
}

TEST(LayoutNumber, ReadsTheIntegerValueOfTheText)
{
    const std::vector<std::pair<const char*, int64_t>> rows = {
        {"12", 12},
        {"  7", 7},
        {"+3", 3},
        {"-4", -4},
        {"5x", 5},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"99999999999999999999", std::numeric_limits<int64_t>::max()},
        {"-99999999999999999999", std::numeric_limits<int64_t>::min()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
    };
    for (const auto& [text, value] : rows)
        EXPECT_EQ(LayoutNumber(text), value) << text;
}

} // namespace
