// The window states the video area follows: when it is shown, one video alone over the area and
// back to its tile without touching reception, switching from one video alone to another, and
// the full-screen button.
#include "AreaFixture.h"

#include "meeting/video/VideoSurfaceView.h"
#include "uikit/buttons/TQImageStateButton.h"

namespace areatest {
namespace {

// One window state and its expected effect: the layout values, split and fullArea go into the
// state as given, videoBlock adds kRemote's video as the one shown alone, and shown says whether
// the area must be visible.
struct StateRow
{
    const char* what;
    qint32 layoutMode;
    qint32 split;
    QList<quint8> fullArea;
    bool videoBlock;
    bool shown;
};

TEST_F(AreaTest, TheWindowStateDecidesWhetherTheAreaShows)
{
    SetRoom(16);
    MakeArea(300, 300, 4);
    Place({kRemote});
    // Three of the hidden rows have a twin that differs only in videoBlock, and each twin is
    // shown: one video alone brings the area up where the layout by itself would hide it.
    const std::vector<StateRow> rows = {
        {"split layout", 3, 4, {1}, false, true},
        {"standard layout", 1, 0, {}, false, true},
        {"standard layout with the data area full", 1, 0, {1}, false, false},
        {"standard layout with the data area full and one video", 1, 0, {1}, true, true},
        {"train layout with picture-in-picture", 2, 3, {}, false, true},
        {"train layout with an area full", 2, 3, {2}, false, false},
        {"train layout with another split", 2, 4, {}, false, false},
        {"train layout with another split and one video", 2, 4, {}, true, true},
        {"another layout mode", 0, 4, {}, false, false},
        {"another layout mode and one video", 0, 4, {}, true, true},
    };
    for (const StateRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Each row starts from a fresh state, so no block or full area leaks in from the row
        // before. The area is the same one throughout, so the rows also test the passage from one
        // state to the next.
        auto state = std::make_shared<RoomWndStateObj>();
        state->layoutMode = row.layoutMode;
        state->splitArea->userData = row.split;
        state->fullArea->idSet = row.fullArea;
        if (row.videoBlock)
        {
            state->fullDataBlock->dataType = 6;
            state->fullDataBlock->dataID = kRemote;
            state->fullDataBlock->userData = 0;
        }
        area->setWndState(state);
        EXPECT_EQ(area->view()->isHidden(), !row.shown);
        EXPECT_EQ(area->view_VideoWidgetArea()->isHidden(), !row.shown);
        // Nothing is claimed about the inner views of a hidden area.
        if (!row.shown)
            continue;
        EXPECT_EQ(area->isSingleVideoFullScreen(), row.videoBlock);
        EXPECT_EQ(area->view_SinglVideoWidget()->isHidden(), !row.videoBlock);
        EXPECT_EQ(area->view_MultiVideoWidget()->isHidden(), row.videoBlock);
        // An ID of 0 is an empty tile. The picture-in-picture row comes right after a one-video
        // row, so it also proves that the single tile is emptied again.
        EXPECT_EQ(area->view_SinglVideoWidget()->userID(), row.videoBlock ? kRemote : 0);
    }
    EXPECT_TRUE(CallsOf({"MultiAVMP.StartRecvMedia", "MultiAVMP.StopRecvMedia"}).empty())
        << "reception never stops or restarts while the picture moves";
}

TEST_F(AreaTest, OneVideoAloneAndBackKeepsTheRenderAndReception)
{
    SetRoom(16);
    AddRemote(602);
    MakeArea(300, 300, 4);
    Place({kRemote, 602});
    TQViewVideoItem& tile = Tile(0);
    // Read before the double-click, since the same ID on the single tile afterwards shows that the
    // picture moved with its render and did not get a new one.
    const quint32 render = tile.userRenderID();

    // A double-click asks the window for the video alone; the window applies the state back.
    area->onDoubleClicked(&tile);
    EXPECT_EQ(window.applied, 1);
    // The same type and user ID that the table test writes by hand, so a double-click and a state
    // set directly mean the same thing.
    EXPECT_EQ(window.state->fullDataBlock->dataType, 6);
    EXPECT_EQ(window.state->fullDataBlock->dataID, static_cast<quint64>(kRemote));
    TQViewVideoItem* single = area->view_SinglVideoWidget();
    EXPECT_TRUE(area->isSingleVideoFullScreen());
    EXPECT_EQ(single->userRenderID(), render);
    EXPECT_EQ(single->state(), 2);
    EXPECT_EQ(area->theOriginVideoItem(), &tile);
    // The search still finds the video at its own tile while the single tile shows it.
    EXPECT_EQ(area->searchItem(kRemote, 0), 0);

    // Another video alone: the first goes back to its tile before the second is shown.
    auto other = std::make_shared<RoomWndStateObj>();
    // Only dataID differs from the state in force, so this goes straight from one video alone to
    // another with no tiles in between.
    other->copy(window.state);
    other->fullDataBlock->dataID = 602;
    window.meetingRoomWndStateChanged(other);
    EXPECT_EQ(single->userID(), 602);
    EXPECT_EQ(single->userRenderID(), Tile(1).userRenderID());
    EXPECT_EQ(tile.view_VideoParent()->BoundRenderID(), render) << "the first picture is back in its tile";

    // A double-click on the single-video tile goes back to the tiles.
    area->onDoubleClicked(single);
    EXPECT_FALSE(area->isSingleVideoFullScreen());
    EXPECT_TRUE(single->isHidden());
    EXPECT_EQ(single->userID(), 0);
    EXPECT_FALSE(area->view_MultiVideoWidget()->isHidden());
    EXPECT_EQ(Tile(1).state(), 2);
    EXPECT_EQ(Tile(1).userID(), 602);
    // Covers the whole trip, from kRemote alone over to 602 and back to the tiles.
    EXPECT_TRUE(CallsOf({"MultiAVMP.StartRecvMedia", "MultiAVMP.StopRecvMedia", "VideoRenderManager1.AddRender",
                         "VideoRenderManager1.RemoveRender"})
                    .empty());
}

TEST_F(AreaTest, AVideoNoTileShowsLeavesTheSingleTileEmpty)
{
    SetRoom(16);
    MakeArea(300, 300, 4);
    auto state = std::make_shared<RoomWndStateObj>();
    state->copy(window.state);
    state->fullDataBlock->dataType = 6;
    // No user 777 was added or placed, so no tile can lend its picture.
    state->fullDataBlock->dataID = 777;
    area->setWndState(state);
    EXPECT_EQ(area->view_SinglVideoWidget()->userID(), 0);
    // The mode follows the state and not the picture: it is on although the single tile stays
    // empty and hidden.
    EXPECT_TRUE(area->isSingleVideoFullScreen());
    EXPECT_TRUE(area->view_SinglVideoWidget()->isHidden());
}

TEST_F(AreaTest, TheFullScreenButtonPutsTheVideoAreaOverTheWindow)
{
    SetRoom(16);
    MakeArea(300, 300, 4);
    // Its one state picture, which is also its disabled picture.
    ASSERT_EQ(area->imgBtn_FullScreen()->imgs().size(), 2);
    EXPECT_FALSE(area->imgBtn_FullScreen()->imgs()[1].isNull());
    struct Row
    {
        qint32 split;
        qint32 expected;
    };
    // A split of 0 becomes 4, while one that is already set, here 9, is kept.
    for (const Row& row : {Row{0, 4}, Row{9, 9}})
    {
        SCOPED_TRACE(row.split);
        // Every field is given a value the click must change or keep, and is set again for each
        // row because the click before has altered the same state object.
        window.state->layoutMode = 1;
        window.state->splitArea->userData = row.split;
        window.state->fullArea->style = 5;
        window.state->fullDataBlock->dataType = 6;
        window.state->fullDataBlock->dataID = 42;
        area->imgBtn_FullScreen()->click();
        EXPECT_EQ(window.state->splitArea->userData, row.expected);
        EXPECT_EQ(window.state->fullArea->idSet, QList<quint8>{2});
        EXPECT_EQ(window.state->fullArea->style, 0);
        EXPECT_EQ(window.state->fullDataBlock->dataType, 0);
        EXPECT_EQ(window.state->fullDataBlock->dataID, 0u);
    }
}

TEST_F(AreaTest, DestroyReleasesEveryVideoAndKeepsThePool)
{
    SetRoom(16);
    MakeArea(300, 300, 4);
    Place({kRemote});
    // The video is put alone first, so destroy has both a tile and the single tile to empty.
    area->onDoubleClicked(&Tile(0));
    area->destroy();
    EXPECT_EQ(Tile(0).userID(), 0);
    EXPECT_EQ(area->view_SinglVideoWidget()->userID(), 0);
    EXPECT_FALSE(area->isSingleVideoFullScreen());
    EXPECT_EQ(area->changeVideoItem(), nullptr);
    // The tiles themselves outlive destroy; they are emptied, not removed.
    EXPECT_EQ(area->viewContainer_VideoItems().size(), 16);
    // The list is checked for being empty first, because front() on an empty vector is undefined.
    // Here reception does stop, unlike when a picture merely moves between tiles.
    const std::vector<std::string> requests = Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), "MultiAVMP.StopRecvMedia(601,2,0)");
}

} // namespace
} // namespace areatest
