// What needs a real window manager (openbox, started on the test display before the program): bringing a visible window to
// the front, and the window system's move behind the strip windows' drag.
#include "uikit/windows/TQWindowController.h"
#include "uikit/windows/TQWndDefualWindow.h"

#include "UikitTestSupport.h"

#include "UiTestWindowManager.h"

#include <QApplication>
#include <QWindow>

namespace {

class WindowManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(uitest::WindowManagerRunning()) << "no window manager on the display"; }
};

class CountingController final : public TQWindowController
{
public:
    void onBeforShowWindow() override { ++hooks; }
    void onAfterShowWindow() override { ++hooks; }
    int hooks = 0;
};

TEST_F(WindowManagerTest, ShowingAVisibleWindowActivatesItWithoutHooks)
{
    CountingController controller;
    controller.window()->resize(300, 200);
    controller.showTQWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));
    EXPECT_EQ(controller.hooks, 2);

    QWidget other;
    other.resize(300, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    const QPoint position = controller.window()->pos();

    controller.showTQWindow();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return uitest::ActiveWindow() == controller.window()->winId(); }, 20000));
    EXPECT_EQ(controller.hooks, 2);
    EXPECT_EQ(controller.window()->pos(), position);
}

TEST_F(WindowManagerTest, TheWindowSystemTakesTheMoveOfAStripWindow)
{
    TQWndDefualWindow window(QRectF(200, 200, 320, 200), Qt::Window | Qt::FramelessWindowHint);
    ASSERT_TRUE(uikittest::ShowExposed(window));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The real move, not the seam's fake: openbox announces _NET_WM_MOVERESIZE, so Qt can hand
    // the drag to it.
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, QPoint(150, 10));
    EXPECT_TRUE(platform::ui::SystemMove().StartSystemMove(window));
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, QPoint(150, 10));
}

} // namespace
