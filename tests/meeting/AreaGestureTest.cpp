// The user's hand on the video area, with QTest on the real widgets on the test display:
// dragging a tile onto another, the drop in picture-in-picture, no drag from an empty tile or
// in single video; the tile menu by the local user's role, its broadcast requests and the split
// sub-menu.
#include "AreaFixture.h"

#include <QAction>

#include <functional>

namespace areatest {
namespace {

// Adds the gestures to the area fixture: a drag built from real mouse events, and a recorder in
// place of the menu presenter, so that a menu request can be checked without a menu opening on the
// display.
class AreaGestureTest : public AreaTest
{
protected:
    // The centre of a tile, as Qt's position in it.
    static QPoint Centre(const TQViewVideoItem& tile) { return QPoint(tile.width() / 2, tile.height() / 2); }
    // Drags from a point of one tile to the centre of another, as the window system delivers it:
    // the release goes to the tile pressed, at the position relative to it.
    void Drag(TQViewVideoItem& from, QPoint start, TQViewVideoItem& to)
    {
        QTest::mousePress(&from, Qt::LeftButton, {}, start);
        // The target may lie outside the pressed tile, so it is mapped through the area view, an
        // ancestor of both. In picture-in-picture at 300 x 300, the small tile's centre (50, 49)
        // is (249, 250) in the multi-video view and (248, 249) in tile 0, which starts at (1, 1).
        const QPoint target = from.mapFrom(area->view(), to.mapTo(area->view(), Centre(to)));
        QTest::mouseMove(&from, target);
        QTest::mouseRelease(&from, Qt::LeftButton, {}, target);
        // Lets posted events run before the caller looks at the result.
        QCoreApplication::processEvents();
    }
    // Reads the index each tile holds at its position; after a swap both must agree again, or
    // later lookups by index would reach the wrong tile.
    std::vector<qint64> Indexes(qint64 count)
    {
        std::vector<qint64> indexes;
        for (qint64 i = 0; i < count; ++i)
            indexes.push_back(Tile(i).index());
        return indexes;
    }

    // Must stay declared before the presenter: members are built in this order and destroyed in
    // reverse, so the recorder exists for as long as the presenter that refers to it.
    MenuRecorder menus;
    platform::ui::ScopedMenuPresenter presenter{menus};
};

TEST_F(AreaGestureTest, DraggingTileTwoOntoTileZeroSwapsThemAndSendsTheListOnce)
{
    // Data state 2 makes the fixture's presenter check true, and only then does the fake window
    // record states in its sent list.
    SetLocalRight(2, 2);
    SetRoom(16);
    AddRemote(602);
    AddRemote(603);
    MakeArea(400, 300, 4);
    Place({kRemote, 602, 603});
    // The frames are taken by position before the drag: the videos change places while the
    // layout's frames stay where they were.
    const QRectF zero = Tile(0).frame();
    const QRectF two = Tile(2).frame();
    // Placing the videos already sent states, so the drag is measured as a difference and not as a
    // total.
    const size_t sentBefore = window.sent.size();
    Drag(Tile(2), Centre(Tile(2)), Tile(0));
    EXPECT_EQ(Users(4), (std::vector<qint64>{603, 602, kRemote, 0}));
    EXPECT_EQ(Indexes(4), (std::vector<qint64>{0, 1, 2, 3})) << "re-stacked by index";
    EXPECT_EQ(Tile(0).frame(), zero);
    EXPECT_EQ(Tile(2).frame(), two);
    EXPECT_FALSE(area->bDragging());
    ASSERT_EQ(window.sent.size(), sentBefore + 1) << "the presenter sends the new order once";
    const DataBlockObjList& list = window.sent.back()->splitArea->dataBlockList;
    // Four tiles but three blocks: the free tile contributes none.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0]->dataID, 603u);
    EXPECT_EQ(list[2]->dataID, static_cast<quint64>(kRemote));
    EXPECT_TRUE(Requests().empty()) << "reception untouched";

    // A drop on the dragged tile itself swaps nothing and sends nothing.
    Drag(Tile(1), Centre(Tile(1)), Tile(1));
    EXPECT_EQ(window.sent.size(), sentBefore + 1);
}

// The target point lies inside both tiles, because the small one covers a corner of the large one.
// The drop has to resolve to the tile on top, or it would count as a drop of tile 0 on itself and
// swap nothing.
TEST_F(AreaGestureTest, ADropOnTheSmallPictureInPictureTileTargetsIt)
{
    SetRoom(16);
    AddRemote(602);
    MakeArea(300, 300, 3);
    Place({kRemote, 602});
    // Pressed on the large tile away from the small one (top-left in Qt's coordinates).
    Drag(Tile(0), QPoint(20, 20), Tile(1));
    EXPECT_EQ(area->int_EndDragIndex(), 1);
    EXPECT_EQ(Users(2), (std::vector<qint64>{602, kRemote}));
    EXPECT_EQ(Tile(1).frame(), QRectF(199, 1, 100, 98));
    // The small tile is hidden when it holds no video, so it must still be visible after taking
    // over the large tile's video.
    EXPECT_FALSE(Tile(1).isHidden());
}

TEST_F(AreaGestureTest, NoDragFromAnEmptyTileOrInSingleVideo)
{
    SetRoom(16);
    MakeArea(400, 300, 4);
    Place({kRemote});
    // With one video placed, tile 3 is free. The press must not begin a drag, and the release must
    // cope with none having begun; -1 stands for no tile in both indexes.
    QTest::mousePress(&Tile(3), Qt::LeftButton, {}, Centre(Tile(3)));
    EXPECT_FALSE(area->bDragging());
    EXPECT_EQ(area->int_BeginDragIndex(), -1);
    QTest::mouseRelease(&Tile(3), Qt::LeftButton, {}, Centre(Tile(3)));
    EXPECT_EQ(area->int_BeginDragIndex(), -1);
    EXPECT_EQ(area->int_EndDragIndex(), -1);

    area->onDoubleClicked(&Tile(0));
    ASSERT_TRUE(area->isSingleVideoFullScreen());
    // Tile 0 does hold a video, so what refuses this drag is the single-video state and not an
    // empty tile. The slot is called directly, then the same is tried with a real press on the
    // single-video tile.
    area->onVideoItemBeginDrag(&Tile(0), QPointF(10, 10));
    EXPECT_FALSE(area->bDragging());
    QTest::mousePress(area->view_SinglVideoWidget(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(area->bDragging());
    QTest::mouseRelease(area->view_SinglVideoWidget(), Qt::LeftButton, {}, QPoint(50, 50));
}

// One local role together with the room's video switch, and the state the tile menu must then
// show.
struct MenuRow
{
    const char* who;
    uint8_t right;
    uint8_t dataState;
    bool video;
    // Item 1 enabled and checked, items 2 to 4 enabled, their marks, item 7 enabled.
    bool recvEnabled;
    bool recvChecked;
    bool broadcastEnabled;
    bool broadcastChecked;
    bool splitEnabled;
};

TEST_F(AreaGestureTest, TheTileMenuByTheLocalUsersRole)
{
    // Enabled and checked are independent: the marks are the same in each row, while the role and
    // the room decide what can be clicked. Without video in the room even a chair loses items 1 to
    // 4 but keeps the split.
    const std::vector<MenuRow> rows = {
        {"listener", 1, 0, true, false, true, false, true, false},
        {"attendee", 2, 0, true, true, true, false, true, true},
        {"presenter", 2, 2, true, true, true, true, true, true},
        {"chair", 3, 0, true, true, true, true, true, true},
        {"chair in a room without video", 3, 0, false, false, true, false, true, true},
    };
    for (const MenuRow& row : rows)
    {
        SCOPED_TRACE(row.who);
        SetLocalRight(row.right, row.dataState);
        SetRoom(16, 16, 16, true, row.video);
        MakeArea(400, 300, 4);
        // Rows rebuild the area but not the participants, so the received flag left by the
        // previous row is cleared before the video is placed again.
        SetReceived(kRemote, 0, false);
        Place({kRemote});
        // The recorder counts across the rows; exactly one more menu per click is expected.
        const int before = menus.count;
        // A right click on the real tile.
        QTest::mouseClick(&Tile(0), Qt::RightButton, {}, Centre(Tile(0)));
        ASSERT_EQ(menus.count, before + 1);
        EXPECT_EQ(menus.opened, area->menu_More());
        EXPECT_EQ(area->changeVideoItem(), &Tile(0));
        EXPECT_EQ(area->menu_UserID(), static_cast<quint64>(kRemote));
        EXPECT_EQ(area->moreMenuItem(1)->isEnabled(), row.recvEnabled);
        EXPECT_EQ(area->moreMenuItem(1)->isChecked(), row.recvChecked);
        for (int tag = 2; tag <= 4; ++tag)
        {
            EXPECT_EQ(area->moreMenuItem(tag)->isEnabled(), row.broadcastEnabled) << tag;
            EXPECT_EQ(area->moreMenuItem(tag)->isChecked(), row.broadcastChecked) << tag;
        }
        EXPECT_EQ(area->moreMenuItem(7)->isEnabled(), row.splitEnabled);
        EXPECT_TRUE(area->moreMenuItem(8)->isEnabled());
        EXPECT_TRUE(area->moreMenuItem(5)->isChecked()) << "the name shows";
        EXPECT_FALSE(area->moreMenuItem(6)->isChecked()) << "the figures are hidden";
        // Destroys the old area before the next MakeArea, which would otherwise construct the new
        // one while both share the window and the clock.
        area.reset();
    }
}

// A stop by the chair is a request to the room. The tile keeps its video until the changed state
// comes back through onUserVideoState, which then frees the tile and stops reception.
TEST_F(AreaGestureTest, TheChairsStopTakesEffectWhenTheRoomConfirms)
{
    SetLocalRight(3);
    SetRoom(16);
    MakeArea(400, 300, 4);
    Place({kRemote});
    area->onMenuPopup(&Tile(0), QPointF(10, 10));
    area->moreMenuItem(3)->trigger();
    // The numbers are user, channel and requested state: camera 0 of 601 to state 0. These are the
    // window's requests, kept apart from the media calls that Requests() returns.
    EXPECT_EQ(window.requests, std::vector<std::string>{"video(601,0,0)"});
    EXPECT_EQ(Tile(0).userID(), kRemote) << "nothing changes locally";
    area->moreMenuItem(4)->trigger();
    EXPECT_EQ(window.requests.back(), "audio(601,9,0)");
    // The record changes first, then the area is told. Mind the argument order: SetChannelState
    // takes the camera before the state, onUserVideoState the state before the camera.
    SetChannelState(kRemote, 0, 0);
    EXPECT_TRUE(area->onUserVideoState(kRemote, 0, 0));
    EXPECT_EQ(Tile(0).userID(), 0);
    EXPECT_EQ(Requests(), std::vector<std::string>{"MultiAVMP.StopRecvMedia(601,2,0)"});
}

TEST_F(AreaGestureTest, TheMenuItemsActOnTheTile)
{
    SetLocalRight(2);
    SetRoom(16);
    MakeArea(400, 300, 4);
    Place({kRemote});
    area->onMenuPopup(&Tile(0), QPointF(10, 10));
    area->moreMenuItem(5)->trigger();
    EXPECT_TRUE(Tile(0).isHideUserName());
    area->moreMenuItem(1)->trigger();
    EXPECT_EQ(Tile(0).userID(), 0) << "reception stopped, the tile freed";
    EXPECT_EQ(Requests(), std::vector<std::string>{"MultiAVMP.StopRecvMedia(601,2,0)"});
    // The menu still refers to tile 0, which is free now, so the same item must do nothing. The
    // previous check emptied the call log, so a new call would show.
    area->moreMenuItem(1)->trigger();
    EXPECT_TRUE(Requests().empty()) << "a free tile takes no menu choice";

    Place({kRemote});
    area->onMenuPopup(&Tile(0), QPointF(10, 10));
    area->moreMenuItem(8)->trigger();
    EXPECT_TRUE(area->isSingleVideoFullScreen());
    // Opened from the single-video tile, the menu still has to act on the grid tile behind it.
    area->onMenuPopup(area->view_SinglVideoWidget(), QPointF(10, 10));
    EXPECT_EQ(area->changeVideoItem(), &Tile(0)) << "the menu refers to the tile whose picture it shows";
    EXPECT_EQ(area->moreMenuItem(8)->text(), QStringLiteral("Back to All Videos"));
    area->moreMenuItem(8)->trigger();
    EXPECT_FALSE(area->isSingleVideoFullScreen());
}

TEST_F(AreaGestureTest, TheSplitSubMenuOffersTheRoomsSplitsAndAppliesTheChoice)
{
    SetRoom(9);
    MakeArea(400, 300, 4);
    std::vector<int> offered;
    // Splits too large for the room stay in the menu as invisible actions, so visibility is
    // checked and not the number of actions. Picture-in-picture, split 3, comes last.
    for (QAction* item : area->menu_SplitScreen()->actions())
        if (item->isVisible())
            offered.push_back(item->data().toInt());
    EXPECT_EQ(offered, (std::vector<int>{1, 2, 4, 6, 9, 3}));

    Place({kRemote});
    area->onMenuPopup(&Tile(0), QPointF(10, 10));
    QAction* marked = nullptr;
    for (QAction* item : area->menu_SplitScreen()->actions())
        if (item->isChecked())
            marked = item;
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->data().toInt(), 4);

    // Set to a value other than 0 so that the check below proves the choice resets it.
    window.state->fullDataBlock->dataType = 6;
    for (QAction* item : area->menu_SplitScreen()->actions())
        if (item->data().toInt() == 6)
            item->trigger();
    ASSERT_EQ(window.chooser.size(), 1u);
    EXPECT_EQ(window.chooser[0]->splitArea->userData, 6);
    EXPECT_EQ(window.state->splitArea->userData, 6);
    EXPECT_EQ(window.state->layoutMode, 3);
    EXPECT_EQ(window.state->fullDataBlock->dataType, 0);
    EXPECT_EQ(area->data_SplitScreenModel().splitType(), 6);

    // The item's visibility is settled when the menu opens, hence the second popup after the
    // product changes.
    window.product = 1;
    area->onMenuPopup(&Tile(0), QPointF(10, 10));
    EXPECT_FALSE(area->moreMenuItem(7)->isVisible()) << "the fixed train layout offers no split";
}

TEST_F(AreaGestureTest, TheMenusCloseForTheirUserOrTheLocalUser)
{
    SetRoom(16);
    MakeArea(400, 300, 4);
    Place({kRemote});
    area->onMenuPopup(&Tile(0), QPointF(10, 10));
    // The recorder only notes the popup, so the menu is opened for real here to have something
    // that hideMenu can close.
    area->menu_More()->popup(area->view()->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(area->menu_More()->isVisible());
    // 777 is not the user the menu was opened for, so it stays open.
    area->hideMenu(777);
    EXPECT_TRUE(area->menu_More()->isVisible());
    area->hideMenu(kRemote);
    EXPECT_FALSE(area->menu_More()->isVisible());
}

} // namespace
} // namespace areatest
