// The window-controller base: the hooks around each showing, centring, and where sheets attach.
#include "uikit/windows/TQViewController.h"
#include "uikit/windows/TQWindowController.h"

#include "UikitTestSupport.h"

#include "platform/ui/Alert.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace {

// Records its hooks in order.
class RecordingController final : public TQWindowController
{
public:
    void onBeforShowWindow() override { calls.push_back("before"); }
    void languageChanged() override { calls.push_back("language"); }
    void onAfterShowWindow() override
    {
        calls.push_back("after");
        // Read inside the hook, because a check after the showing could not tell whether the
        // window was visible before or after the hook ran.
        visibleInAfter = window()->isVisible();
    }
    void windowDidLoad() override { calls.push_back("loaded"); }

    std::vector<std::string> calls;
    bool visibleInAfter = false;

protected:
    // A plain window of known size. The sheet test below relies on the height of 300.
    QWidget* loadWindow() override
    {
        auto* window = new QWidget;
        window->resize(400, 300);
        return window;
    }
};

using Calls = std::vector<std::string>;

TEST(TQWindowController, ShowingAHiddenWindowRunsTheHooksInOrderAndCentresIt)
{
    RecordingController controller;
    controller.showTQWindow();
    // The window is loaded on first use, before any of the showing hooks, and the language is
    // applied while the window is still hidden.
    EXPECT_EQ(controller.calls, (Calls{"loaded", "before", "language", "after"}));
    EXPECT_TRUE(controller.visibleInAfter);
    QWidget* window = controller.window();
    // The window frame may not be known until the window is on screen, and the comparison below
    // uses the geometry with the frame.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->frameGeometry().center(), window->screen()->availableGeometry().center());
}

// A window whose size comes from its layout alone, as the About window's does.
class LaidOutController final : public TQWindowController
{
protected:
    QWidget* loadWindow() override
    {
        auto* window = new QWidget;
        auto* column = new QVBoxLayout(window);
        auto* label = new QLabel(window);
        // The fixed label and the layout's margins give the window its size; nothing calls resize.
        label->setFixedSize(180, 60);
        column->addWidget(label);
        return window;
    }
};

TEST(TQWindowController, AWindowSizedByItsLayoutIsCentredAtItsOwnSize)
{
    LaidOutController controller;
    controller.showTQWindow();
    QWidget* window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // An unshown top-level widget without a size of its own reports Qt's default of 640 x 480.
    // Centring by that and shrinking afterwards would leave the window off centre, so the layout's
    // size has to be settled first.
    EXPECT_LT(window->width(), 300);
    EXPECT_EQ(window->frameGeometry().center(), window->screen()->availableGeometry().center());
}

TEST(TQWindowController, AVisibleWindowIsOnlyBroughtToTheFront)
{
    RecordingController controller;
    controller.showTQWindow();
    QWidget* window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Moved off the centre so that centring it again would show up as a changed position. The move
    // passes through the window system, hence the wait that follows.
    window->move(50, 60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->pos() == QPoint(50, 60); }, 10000));
    controller.calls.clear();

    controller.showTQWindow();
    // No hook runs for a window that is already visible, the language hook included.
    EXPECT_TRUE(controller.calls.empty());
    EXPECT_EQ(window->pos(), QPoint(50, 60));
}

TEST(TQWindowController, EveryHiddenToShownRunsTheWholeSequenceAgain)
{
    RecordingController controller;
    controller.showTQWindow();
    controller.window()->hide();
    // Put in the corner while hidden, so the centre found later can come only from the second
    // showing.
    controller.window()->move(0, 0);
    controller.calls.clear();

    controller.showTQWindow();
    // There is no "loaded" this time: the window survives hiding and is loaded once, while the
    // other hooks run for each showing.
    EXPECT_EQ(controller.calls, (Calls{"before", "language", "after"}));
    EXPECT_EQ(controller.window()->frameGeometry().center(),
              controller.window()->screen()->availableGeometry().center());
}

TEST(TQWindowController, SheetsAttachAtTheTopEdgeOfTheContentWhateverIsProposed)
{
    RecordingController controller;
    // Asking for the window loads it without showing it, which is enough to work out where a sheet
    // attaches.
    QWidget* window = controller.window();
    // The proposals cover y values below, inside and far above the content, as well as empty and
    // fractional sizes.
    const QRectF proposals[] = {
        {0, 0, 0, 0}, {10, 20, 30, 40}, {-5, 999, 400, 0}, {0, 278, 400, 0}, {12.5, -3, 7.25, 1.5},
    };
    // The proposed y is replaced by 300, the content's top edge in y-up terms, and the rest is
    // kept: (10, 20, 30, 40) becomes (10, 300, 30, 40).
    for (const QRectF& proposed : proposals)
        EXPECT_EQ(controller.window(window, nullptr, proposed),
                  QRectF(proposed.x(), 300, proposed.width(), proposed.height()));
}

TEST(TQWindowController, ASheetOnTheControllersWindowHangsFromTheContentsTopEdge)
{
    RecordingController controller;
    controller.showTQWindow();
    QWidget* window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    platform::ui::Alert alert;
    alert.informativeText = "Server not reachable";
    // The guarded pointer turns null if the dialog is deleted, so the test never holds a stale
    // sheet.
    QPointer<QDialog> sheet = platform::ui::BeginSheet(alert, *window, nullptr);
    ASSERT_TRUE(sheet);
    // The content's origin in global coordinates is its top edge below any window frame, so the
    // sheet hangs under the frame and not over it.
    EXPECT_EQ(sheet->pos().y(), window->mapToGlobal(QPoint(0, 0)).y());
    sheet->close();
}

class RecordingViewController final : public TQViewController
{
public:
    void viewDidLoad() override { ++loaded; }
    int loaded = 0;
};

TEST(TQViewController, LoadsItsViewOnceOnFirstAccess)
{
    RecordingViewController controller;
    // Creating the controller loads nothing; the first call of view() does, and later calls return
    // the same widget without running the hook again.
    EXPECT_EQ(controller.loaded, 0);
    QWidget* view = controller.view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(controller.view(), view);
    EXPECT_EQ(controller.loaded, 1);
}

} // namespace
