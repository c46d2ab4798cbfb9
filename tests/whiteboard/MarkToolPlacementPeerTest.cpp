// What needs the window manager (openbox on the test display): the palette placed on the
// whiteboard area's top-left corner of a real meeting window, windowed and in full screen, put
// back there when shown after the user dragged it away, following the meeting window into and
// out of full screen as the meeting window asks; and activating the palette leaves the meeting window active.
#include "PaletteFixture.h"
#include "QuietPanels.h"

#include "PlaceholderPanels.h"
#include "UiTestWindowManager.h"
#include "meeting/window/TQWndMainFrameCtrl.h"

#include <QApplication>
#include <QPointer>

namespace {

using palettetest::PaletteTest;

// The data area with a whiteboard of a height the test sets.
class SizedDataArea final : public quiettest::QuietDataPanel
{
public:
    qint64 getWBHeight() override { return height; }

    qint64 height = 0;
};

class PlacementTest : public PaletteTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(uitest::WindowManagerRunning()) << "no window manager on the display";
        TQWndMainFrameCtrl::setPanelFactory([this](TQVideoAreaWindow*) {
            MeetingPanelSet set = MakePlaceholderPanels(std::make_shared<QStringList>());
            auto data = std::make_unique<SizedDataArea>();
            dataArea = data.get();
            set.dataArea = std::move(data);
            set.videoArea = std::make_unique<quiettest::QuietVideoPanel>();
            return set;
        });
        frame = TQWndMainFrameCtrl::instance();
        meeting = frame->window();
        meeting->setGeometry(120, 90, 1024, 720);
        meeting->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(meeting));
        PaletteTest::SetUp();
    }
    void TearDown() override
    {
        PaletteTest::TearDown();
        if (TQWndMainFrameCtrl::bExistInstance())
            TQWndMainFrameCtrl::destroyMainFrame();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TQWndMainFrameCtrl::setPanelFactory({});
    }

    // Where the palette's top-left corner belongs (Qt's top-left screen coordinates).
    QPoint Corner(bool besideChat)
    {
        const QRect window = meeting->geometry();
        const int left = besideChat ? frame->viewCtrl_Chat()->view()->width() : 0;
        const int status = besideChat ? frame->viewCtrl_StatusBar()->view()->height() : 0;
        return QPoint(window.x() + left, window.bottom() + 1 - status - static_cast<int>(dataArea->height));
    }
    void FullScreen(bool on)
    {
        if (on)
            meeting->showFullScreen();
        else
            meeting->showNormal();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return meeting->isFullScreen() == on &&
                   (meeting->geometry() == meeting->screen()->geometry()) == on;
        }, 20000));
    }
    // The user's own switch of the meeting window, which re-places the palette.
    void UserFullScreen(bool on)
    {
        if (frame->isMainframeFullScreen() != on)
            frame->willEnterOrExitFullScreen();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return meeting->isFullScreen() == on &&
                   (meeting->geometry() == meeting->screen()->geometry()) == on;
        }, 20000));
    }
    bool PaletteAt(const QPoint& corner)
    {
        return QTest::qWaitFor([&] { return palette->window()->geometry().topLeft() == corner; }, 10000);
    }

    TQWndMainFrameCtrl* frame = nullptr;
    QWidget* meeting = nullptr;
    SizedDataArea* dataArea = nullptr;
};

TEST_F(PlacementTest, ThePaletteSitsOnTheWhiteboardAreasCorner)
{
    struct Row
    {
        const char* name;
        bool fullScreen;
        QList<quint8> fullArea;
        qint64 wbHeight;
        bool besideChat;
    };
    const Row rows[] = {
        {"windowed", false, {}, 400, true},
        {"windowed with a full area", false, {1}, 400, true},
        {"full screen with a full area", true, {1}, 500, false},
        {"full screen with an empty full area", true, {}, 500, true},
        {"no whiteboard, windowed", false, {}, 0, true},
        {"no whiteboard, full screen with a full area", true, {2}, 0, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        FullScreen(row.fullScreen);
        frame->MainframeWndState()->fullArea->idSet = row.fullArea;
        dataArea->height = row.wbHeight;
        palette->closeWindow();
        palette->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(palette->window()));
        EXPECT_TRUE(PaletteAt(Corner(row.besideChat)))
            << "at " << palette->window()->geometry().x() << "," << palette->window()->geometry().y();
    }
    FullScreen(false);
}

TEST_F(PlacementTest, ShowingAPaletteDraggedAwayPutsItBackOnTheCorner)
{
    dataArea->height = 300;
    palette->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(palette->window()));
    ASSERT_TRUE(PaletteAt(Corner(true)));
    const QSize size = palette->window()->size();
    palette->window()->move(15, 20);
    ASSERT_TRUE(PaletteAt(QPoint(15, 20)));
    palette->closeWindow();
    palette->showWindow();
    EXPECT_TRUE(PaletteAt(Corner(true)));
    EXPECT_EQ(palette->window()->size(), size) << "it only moves";
}

TEST_F(PlacementTest, ThePaletteFollowsTheMeetingWindowIntoAndOutOfFullScreen)
{
    frame->MainframeWndState()->fullArea->idSet = {1};
    dataArea->height = 350;
    palette->showWindow();
    ASSERT_TRUE(PaletteAt(Corner(true)));
    UserFullScreen(true);
    EXPECT_TRUE(PaletteAt(Corner(false)));
    UserFullScreen(false);
    EXPECT_TRUE(PaletteAt(Corner(true)));
}

TEST_F(PlacementTest, ActivatingThePaletteLeavesTheMeetingWindowActive)
{
    meeting->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(meeting));
    palette->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(palette->window()));
    palette->window()->activateWindow();
    // The palette may become active for a moment; the meeting window is active again after it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return uitest::ActiveWindow() == meeting->winId(); }, 10000));
    QTest::qWait(200);
    EXPECT_EQ(uitest::ActiveWindow(), meeting->winId());
    EXPECT_EQ(QApplication::activeWindow(), meeting);
}

} // namespace
