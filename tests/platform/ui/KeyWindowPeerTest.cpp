// Making a window key under a real window manager (openbox, started on the test display before
// the program): a window on screen takes the keyboard from the application's other windows; a
// minimised one stays minimised, and another application keeps the keyboard, also while Qt
// still takes the window for the key one; Qt's activation alone keeps to none of that, as the
// window manager restores and fronts whatever window it is asked to activate.
#include "platform/ui/KeyWindow.h"

#include "UiTestWindowManager.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class KeyWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(uitest::WindowManagerRunning()) << "no window manager on the display";
        for (QWidget* window : {&meeting, &other})
        {
            window->resize(320, 200);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        }
    }

    // Activates the other window and waits until the window manager has done so, and Qt has
    // seen it. The manager takes requests in order: whatever was asked of it before has been
    // done by then.
    void ActivateOther()
    {
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return uitest::ActiveWindow() == other.winId(); }, 20000));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    }

    QWidget meeting;
    QWidget other;
};

TEST_F(KeyWindowTest, AWindowOnScreenTakesTheKeyboard)
{
    ActivateOther();
    EXPECT_TRUE(platform::ui::MakeKeyWindow(meeting));
    EXPECT_TRUE(QTest::qWaitFor([&] { return uitest::ActiveWindow() == meeting.winId(); }, 20000));
}

TEST_F(KeyWindowTest, AMinimisedWindowStaysMinimised)
{
    meeting.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return uitest::Iconic(meeting.winId()); }, 20000));
    EXPECT_FALSE(platform::ui::MakeKeyWindow(meeting));
    ActivateOther();
    EXPECT_TRUE(uitest::Iconic(meeting.winId()));
    EXPECT_TRUE(meeting.isMinimized());
}

TEST_F(KeyWindowTest, AnotherApplicationKeepsTheKeyboard)
{
    uitest::ForeignWindow another;
    ASSERT_TRUE(another.Activate());
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
    EXPECT_FALSE(platform::ui::MakeKeyWindow(meeting));
    QGuiApplication::sync();
    ASSERT_TRUE(another.Barrier());
    EXPECT_EQ(uitest::ActiveWindow(), another.Id());
}

TEST_F(KeyWindowTest, TheKeyWindowDoesNotTakeTheKeyboardBackFromAnotherApplication)
{
    meeting.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&meeting));
    uitest::ForeignWindow another;
    ASSERT_TRUE(another.Activate());
    // No event of this program's is handled in between: to Qt the meeting window is still key,
    // as it is for a while after the person moved on.
    EXPECT_FALSE(platform::ui::MakeKeyWindow(meeting));
    QGuiApplication::sync();
    ASSERT_TRUE(another.Barrier());
    EXPECT_EQ(uitest::ActiveWindow(), another.Id());
}

} // namespace
