// The tile's gestures with QTest on the real widgets in a window on the test display: what the
// delegate hears, with points in the window's y-up coordinates; double-clicks inside and outside
// the button strip; right clicks and Control-clicks; the open or close button by the local
// user's right.
#include "TileFixture.h"

#include "uikit/buttons/TQImageButton.h"

#include <QTest>
#include <QWidget>

namespace tiletest {
namespace {

class TileGestureTest : public TileTest
{
protected:
    void SetUp() override
    {
        TileTest::SetUp();
        window.resize(400, 300);
        // y-up (10, 20, 200, 150): Qt's top is 300 - 20 - 150 = 130.
        tile = new TQViewVideoItem(QRectF(10, 20, 200, 150), &window, &clock);
        tile->setViewDelegate(&area);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        delete tile;
        TileTest::TearDown();
    }
    // A point of the tile given y-up, as Qt's position in it.
    QPoint At(int x, int yUp) const { return QPoint(x, tile->height() - yUp); }
    // A double-click through the window system, which makes Qt's own sequence of a press, a
    // release, a press with a double-click, and a release.
    void DoubleClick(QPoint at)
    {
        QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, tile->mapTo(&window, at));
        QCoreApplication::processEvents();
    }

    QWidget window;
    TQViewVideoItem* tile = nullptr;
    DelegateRecorder area;
};

TEST_F(TileGestureTest, PressDragAndReleaseReachTheDelegateInWindowCoordinates)
{
    Bring(*tile, kRemote, 2);
    tile->setHiddenFunctionArea(true);
    QTest::mousePress(tile, Qt::LeftButton, {}, At(5, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(At(15, 90)), tile->mapToGlobal(QPointF(At(15, 90))), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(tile, &move);
    QTest::mouseRelease(tile, Qt::LeftButton, {}, At(15, 90));
    // Tile point (5, 100) y-up is window (15, 120).
    EXPECT_EQ(area.events, (std::vector<std::string>{"begin(15,120)", "drag(25,110)", "end(25,110)"}));
}

TEST_F(TileGestureTest, ADoubleClickInsideTheStripNeitherEnlargesNorEndsADrag)
{
    Bring(*tile, kRemote, 2);
    // The strip is laid out but not shown, as when the pointer has just left the tile.
    tile->setHiddenFunctionArea(true);
    DoubleClick(At(50, 10));
    const std::vector<std::string> inside = area.Names();
    EXPECT_EQ(std::count(inside.begin(), inside.end(), "double"), 0);
    const auto endsInside = std::count(inside.begin(), inside.end(), "end");

    area.events.clear();
    DoubleClick(At(50, 100));
    const std::vector<std::string> outside = area.Names();
    EXPECT_EQ(std::count(outside.begin(), outside.end(), "double"), 1);
    EXPECT_EQ(std::count(outside.begin(), outside.end(), "end"), endsInside)
        << "only the first click's release ends a drag, inside the strip or not";
    QTest::mouseClick(tile, Qt::LeftButton, {}, At(50, 100));
    EXPECT_EQ(area.Names().back(), "end");
}

TEST_F(TileGestureTest, ADoubleClickOnAPausedTileOnlyEndsTheDrag)
{
    Bring(*tile, kRemote, 3);
    DoubleClick(At(50, 100));
    const std::vector<std::string> names = area.Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "double"), 0);
    EXPECT_EQ(names.back(), "end");
}

TEST_F(TileGestureTest, ARightClickOpensTheMenuOnlyWithAUserAndTheStripEnabled)
{
    QTest::mousePress(tile, Qt::RightButton, {}, At(5, 100));
    EXPECT_TRUE(area.events.empty()) << "no user";
    Bring(*tile, kRemote, 2);
    tile->setIsShowFunctionArea(false);
    QTest::mousePress(tile, Qt::RightButton, {}, At(5, 100));
    EXPECT_TRUE(area.events.empty()) << "strip disabled";
    tile->setIsShowFunctionArea(true);
    tile->setHiddenFunctionArea(true);
    QTest::mousePress(tile, Qt::RightButton, {}, At(5, 100));
    EXPECT_EQ(area.events, std::vector<std::string>{"menu(15,120)"});
}

TEST_F(TileGestureTest, AControlClickOpensTheMenuAndStartsADrag)
{
    Bring(*tile, kRemote, 2);
    tile->setHiddenFunctionArea(true);
    QTest::mousePress(tile, Qt::LeftButton, Qt::ControlModifier, At(5, 100));
    EXPECT_EQ(area.events, (std::vector<std::string>{"menu(15,120)", "begin(15,120)"}));
    area.events.clear();
    tile->removeVideo();
    QTest::mouseRelease(tile, Qt::LeftButton, {}, At(5, 100));
    QTest::mousePress(tile, Qt::LeftButton, Qt::ControlModifier, At(5, 100));
    EXPECT_EQ(area.Names(), (std::vector<std::string>{"end", "begin"})) << "no menu without a user";
}

TEST_F(TileGestureTest, TheMoreButtonOpensTheMenuAtItsOrigin)
{
    Bring(*tile, kRemote, 2);
    ASSERT_FALSE(tile->btn_More()->isHidden());
    QTest::mouseClick(tile->btn_More(), Qt::LeftButton, {}, QPoint(5, 5));
    // The button's origin (100, 0) y-up in the tile is window (110, 20).
    EXPECT_EQ(area.events, std::vector<std::string>{"menu(110,20)"});
}

TEST_F(TileGestureTest, TheOpenOrCloseButtonRemovesTheVideoByTheLocalUsersRight)
{
    struct Row
    {
        const char* who;
        uint8_t right;
        uint8_t dataState;
        qint64 tileUser;
        qint32 after;
    };
    const std::vector<Row> rows = {
        {"listener", 1, 0, kLocal, 2},
        {"chair", 3, 0, kRemote, 0},
        {"own tile", 2, 0, kLocal, 0},
        {"attender, no data user", 2, 0, kRemote, 0},
        {"main speaker", 2, 2, kRemote, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.who);
        SetLocalRight(row.right, row.dataState);
        Bring(*tile, row.tileUser, 2);
        QTest::mouseClick(tile->btn_OpenVideo(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(tile->state(), row.after);
        if (tile->state() != 0)
            tile->removeVideo();
    }
    // An attender when someone else holds the data state changes nothing.
    SetLocalRight(2, 0);
    RoomUserInfo remote;
    ASSERT_TRUE(container.m_userManager.GetUser(kRemote, remote));
    remote.bDataState = 2;
    ASSERT_TRUE(container.m_userManager.ModifyUser(kRemote, remote));
    Bring(*tile, kRemote, 2);
    ASSERT_TRUE(UserMgrAdaptor(&container.m_userManager).hasDataUser());
    QTest::mouseClick(tile->btn_OpenVideo(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(tile->state(), 2);
}

TEST_F(TileGestureTest, TheSingleVideoTilesButtonActsOnTheGridTileFirst)
{
    SetLocalRight(3);
    TQViewVideoItem grid(QRectF(0, 0, 100, 100), &window, &clock);
    Bring(grid, kRemote, 2);
    Bring(*tile, kRemote, 2);
    area.single = tile;
    area.origin = &grid;
    QTest::mouseClick(tile->btn_OpenVideo(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(grid.state(), 0);
    EXPECT_EQ(tile->state(), 0);
}

TEST_F(TileGestureTest, EnteringShowsTheStripAndHidesTheCoveringTilesStrips)
{
    TQViewVideoItem cover(QRectF(150, 20, 60, 40), &window, &clock);
    Bring(cover, kRemote, 2);
    Bring(*tile, kRemote, 2);
    tile->array_CoverItem().append(&cover);
    tile->setHiddenFunctionArea(true);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(tile, &enter);
    EXPECT_FALSE(tile->isFunctionHidden());
    EXPECT_TRUE(cover.isFunctionHidden());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(tile, &leave);
    EXPECT_TRUE(tile->isFunctionHidden());
    EXPECT_FALSE(cover.isFunctionHidden());
}

} // namespace
} // namespace tiletest
