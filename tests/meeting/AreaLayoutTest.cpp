// The video area's layouts: every layout's tile frames, the 2:1 rectangle of split 2, the
// picture-in-picture tile empty and filled, split 6 hiding and pausing the tiles beyond it, the
// same split again changing nothing, and the pool's size for the room's value.
#include "AreaFixture.h"

#include <QLabel>

namespace areatest {
namespace {

// One layout at one size of the tile area, with the number of tiles it shows and a selection of
// their expected frames.
struct LayoutRow
{
    qint32 split;
    int width;
    int height;
    qint64 count;
    // Frames checked, y-up in the multi-video view, by tile position.
    std::vector<std::pair<qint64, QRectF>> frames;
};

TEST_F(AreaTest, EveryLayoutLaysItsTilesOut)
{
    // The pool needs 64 tiles for the largest row.
    SetRoom(64);
    MakeArea(300, 300, 1);
    // Frames leave one pixel at the view's edges and between neighbours. In split 4, tile 0 ends
    // at x = 1 + 148 = 149, tile 1 starts at 150 and ends at 299 of 300. Split 2 is absent because
    // its view does not fill the area, which the loop requires.
    const std::vector<LayoutRow> rows = {
        {0,
         200,
         400,
         4,
         {{0, {1, 298, 198, 101}}, {1, {1, 199, 198, 98}}, {2, {1, 100, 198, 98}}, {3, {1, 1, 198, 98}}}},
        {1, 300, 300, 1, {{0, {1, 1, 298, 298}}}},
        {3, 300, 300, 2, {{0, {1, 1, 298, 298}}, {1, {199, 1, 100, 98}}}},
        {4,
         300,
         300,
         4,
         {{0, {1, 150, 148, 149}}, {1, {150, 150, 149, 149}}, {2, {1, 1, 148, 148}}, {3, {150, 1, 149, 148}}}},
        {6,
         300,
         300,
         6,
         {{0, {1, 100, 197, 199}},
          {1, {199, 199, 100, 100}},
          {2, {199, 100, 100, 98}},
          {3, {1, 1, 98, 98}},
          {4, {100, 1, 98, 98}},
          {5, {199, 1, 100, 98}}}},
        {9, 300, 300, 9, {{0, {1, 199, 98, 100}}, {4, {100, 100, 98, 98}}, {8, {199, 1, 100, 98}}}},
        // Cells of 48 in 6 x 6: the big tile covers 5 x 5, the right column and the bottom row
        // take the rest, and the top row and right column the remainders.
        {12,
         300,
         300,
         12,
         {{0, {1, 50, 244, 249}},
          {1, {246, 246, 53, 53}},
          {5, {246, 50, 53, 48}},
          {6, {1, 1, 48, 48}},
          {11, {246, 1, 53, 48}}}},
        {16, 300, 300, 16, {{0, {1, 223, 73, 76}}, {15, {223, 1, 76, 73}}}},
        {25, 300, 300, 25, {{0, {1, 237, 58, 62}}, {24, {237, 1, 62, 58}}}},
        {36, 300, 300, 36, {{35, {246, 1, 53, 48}}}},
        {49, 300, 300, 49, {{48, {253, 1, 46, 41}}}},
        {64, 300, 300, 64, {{0, {1, 260, 36, 39}}, {63, {260, 1, 39, 36}}}},
    };
    for (const LayoutRow& row : rows)
    {
        SCOPED_TRACE(row.split);
        // The 32 is the title's height, so the tile area gets exactly the row's size.
        area->view()->resize(row.width, row.height + 32);
        QCoreApplication::processEvents();
        Split(row.split);
        area->viewDidResize();
        EXPECT_EQ(area->data_SplitScreenModel().splitType(), row.split);
        EXPECT_EQ(static_cast<qint64>(area->data_SplitScreenModel().getSplitScreenCount()), row.count);
        EXPECT_EQ(FrameOf(*area->view_MultiVideoWidget()), QRectF(0, 0, row.width, row.height));
        for (const auto& [position, frame] : row.frames)
            EXPECT_EQ(Tile(position).frame(), frame) << "tile " << position;
        // Goes through the whole pool, so tiles left over from a larger layout must be hidden too.
        // In split 3 tile 1 is hidden as well, since no video has been placed.
        for (qint64 i = 0; i < area->viewContainer_VideoItems().size(); ++i)
            EXPECT_EQ(Tile(i).isHidden(), i >= row.count || (row.split == 3 && i == 1)) << "tile " << i;
    }
}

TEST_F(AreaTest, SplitTwoKeepsATwoToOneRectangleCentred)
{
    SetRoom(16);
    MakeArea(1000, 300, 2);
    // The height limits here: 300 high allows 600 wide, and (1000 - 600) / 2 = 200 is left on
    // either side.
    EXPECT_EQ(FrameOf(*area->view_MultiVideoWidget()), QRectF(200, 0, 600, 300));
    EXPECT_EQ(Tile(0).frame(), QRectF(1, 1, 298, 298));
    EXPECT_EQ(Tile(1).frame(), QRectF(300, 1, 299, 298));
    area->view()->resize(600, 432);
    QCoreApplication::processEvents();
    area->viewDidResize();
    // Now the width limits: the tile area is 600 x 400 without the title, 600 wide allows 300
    // high, and (400 - 300) / 2 = 50 is left above and below.
    EXPECT_EQ(FrameOf(*area->view_MultiVideoWidget()), QRectF(0, 50, 600, 300));
    EXPECT_EQ(FrameOf(*area->view_SinglVideoWidget()), QRectF(0, 0, 600, 400));
}

TEST_F(AreaTest, PictureInPictureShowsTheSmallTileOnlyWithAVideo)
{
    SetRoom(16);
    MakeArea(300, 300, 3);
    EXPECT_TRUE(Tile(1).isHidden());
    // While the small tile is hidden the button strip spans tile 0's full width.
    EXPECT_EQ(FrameOf(*Tile(0).imgView_FunctionArea()).width(), 298);
    Place({kRemote});
    EXPECT_EQ(Tile(0).userID(), kRemote);
    EXPECT_TRUE(Tile(1).isHidden());
    AddRemote(602);
    Place({602});
    EXPECT_EQ(Tile(1).userID(), 602);
    EXPECT_FALSE(Tile(1).isHidden());
    EXPECT_EQ(Tile(1).frame(), QRectF(199, 1, 100, 98)) << "the bottom-right ninth";
    // Qt keeps sibling widgets in stacking order, the topmost last, so a higher position among the
    // children means drawn above.
    const QObjectList stack = area->view_MultiVideoWidget()->children();
    EXPECT_GT(stack.indexOf(&Tile(1)), stack.indexOf(&Tile(0))) << "above tile 0";
    // 298 less the small tile's 100 leaves 198.
    EXPECT_EQ(FrameOf(*Tile(0).imgView_FunctionArea()).width(), 198) << "tile 0's buttons keep clear of tile 1";
    EXPECT_EQ(FrameOf(*Tile(1).imgView_FunctionArea()).width(), 100);
}

TEST_F(AreaTest, SplitSixHidesAndPausesTheTilesBeyondIt)
{
    SetRoom(9);
    for (uint32_t user = 602; user <= 609; ++user)
        AddRemote(user);
    MakeArea(300, 300, 9);
    Place({kRemote, 602, 603, 604, 605, 606, 607, 608, 609});
    Split(6);
    EXPECT_EQ(Tile(0).frame(), QRectF(1, 100, 197, 199));
    for (qint64 i = 0; i < 9; ++i)
    {
        EXPECT_EQ(Tile(i).isHidden(), i >= 6) << i;
        // State 2 is playing and 3 is paused. The videos beyond the split keep their tiles and are
        // paused rather than stopped, which lets them resume later.
        EXPECT_EQ(Tile(i).state(), i >= 6 ? 3 : 2) << i;
    }
    // Positions 6 to 8 hold users 607 to 609; no other video is touched.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"MultiAVMP.PauseRecvMedia(607,2,0,true)",
                                                    "MultiAVMP.PauseRecvMedia(608,2,0,true)",
                                                    "MultiAVMP.PauseRecvMedia(609,2,0,true)"}));

    // The same split again: not even the visibility of a tile changes.
    Tile(2).setHidden(true);
    // Tile 2 was hidden by hand as a marker: laying the tiles out again would show it, so its
    // staying hidden proves the repeated split was skipped.
    Split(6);
    EXPECT_TRUE(Tile(2).isHidden());
    EXPECT_TRUE(Requests().empty());

    // Back to nine: the paused videos resume.
    Split(9);
    for (qint64 i = 0; i < 9; ++i)
        EXPECT_EQ(Tile(i).state(), 2) << i;
    // One call for each of the three paused videos; the six that kept playing need none.
    EXPECT_EQ(Requests().size(), 3u);
}

TEST_F(AreaTest, ThePoolStartsWithTheLargestLayoutAtMostAndGrowsOnDemand)
{
    // The largest 32-bit value must not become a pool size or turn negative: the pool stops at 64
    // tiles, while both limits keep the value 4294967295.
    SetRoom(0xFFFFFFFFu);
    MakeArea(300, 300, 4);
    EXPECT_EQ(area->viewContainer_VideoItems().size(), 64);
    EXPECT_EQ(area->maxVideoSplitCount(), 0xFFFFFFFFLL);
    EXPECT_EQ(area->maxValidVideoCount(), 0xFFFFFFFFLL);
    area.reset();

    // With a room value of 0 the layout still gets its four tiles, but they stay hidden and take
    // no video.
    SetRoom(0);
    MakeArea(300, 300, 4);
    EXPECT_EQ(area->viewContainer_VideoItems().size(), 4) << "the layout's tiles are made when it is chosen";
    for (qint64 i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(Tile(i).isHidden());
        EXPECT_EQ(Tile(i).index(), i);
    }
    area->addUserVideo(kRemote, 0);
    EXPECT_EQ(area->searchItem(kRemote, 0), TQViewVideoAreaCtrl::kNotShown) << "no tile takes a new video";
}

TEST_F(AreaTest, TheTitleAndButtonFollowTheLanguage)
{
    SetRoom(16);
    MakeArea(300, 300, 4);
    area->languageChanged();
    EXPECT_EQ(area->lab_Title()->text(), QStringLiteral("Video"));
    // The caption for the multi-video state; in single video the same item offers the way back.
    EXPECT_EQ(area->moreMenuItem(8)->text(), QStringLiteral("Show Alone"));
    EXPECT_EQ(area->titleHeight(), 32u);
}

} // namespace
} // namespace areatest
