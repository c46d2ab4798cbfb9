// Context menus: the presenter in place gets the menu at the window point turned into a global
// one (y-up to the screen's top-left), the screen's own pop-up shows the menu, and cancelling
// the tracking closes it; a presenter's end restores the one before.
#include "platform/ui/ContextMenu.h"

#include <QMenu>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct Recorder final : platform::ui::IMenuPresenter
{
    void PopUp(QMenu& menu, QWidget& view, const QPoint& globalPoint) override
    {
        opened = &menu;
        over = &view;
        at = globalPoint;
    }
    QMenu* opened = nullptr;
    QWidget* over = nullptr;
    QPoint at;
};

TEST(ContextMenu, APresenterInPlaceGetsTheMenuAtTheGlobalPoint)
{
    QWidget window;
    window.resize(300, 200);
    auto* view = new QWidget(&window);
    view->setGeometry(50, 40, 100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QMenu menu;
    menu.addAction(QStringLiteral("one"));
    Recorder outer;
    Recorder inner;
    {
        platform::ui::ScopedMenuPresenter first(outer);
        {
            platform::ui::ScopedMenuPresenter second(inner);
            // y-up (60, 150) in a window 200 high is Qt's (60, 50).
            platform::ui::PopUpContextMenu(menu, *view, QPointF(60, 150));
        }
        EXPECT_EQ(inner.opened, &menu);
        EXPECT_EQ(inner.over, view);
        EXPECT_EQ(inner.at, window.mapToGlobal(QPoint(60, 50)));
        EXPECT_FALSE(menu.isVisible());
        platform::ui::PopUpContextMenu(menu, *view, QPointF(0, 0));
        EXPECT_EQ(outer.opened, &menu) << "the outer presenter is back";
    }
}

TEST(ContextMenu, TheScreensPopUpShowsTheMenuAndCancellingClosesIt)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QMenu menu;
    menu.addAction(QStringLiteral("one"));
    platform::ui::PopUpContextMenu(menu, window, QPointF(20, 180));
    EXPECT_TRUE(menu.isVisible());
    platform::ui::CancelTracking(menu);
    EXPECT_FALSE(menu.isVisible());
    platform::ui::CancelTracking(menu);
    EXPECT_FALSE(menu.isVisible());
}

} // namespace
