// What needs the window manager (openbox on the test display): the palette placed on the
// whiteboard area's top-left corner of a real meeting window, windowed and in full screen, put
// back there when shown after the user dragged it away, following the meeting window into and
// out of full screen as the meeting window asks; and activating the palette leaves the meeting window active.
// The palette is the meeting window's transient and is kept above nothing else: another
// program's window that is activated covers it.
#include "PaletteFixture.h"
#include "QuietPanels.h"

#include "PlaceholderPanels.h"
#include "UiTestWindowManager.h"
#include "meeting/window/TQWndMainFrameCtrl.h"

#include <QApplication>
#include <QPointer>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

namespace {

using palettetest::PaletteTest;

// The data area with a whiteboard of a height the test sets.
class SizedDataArea final : public quiettest::QuietDataPanel
{
public:
    qint64 getWBHeight() override { return height; }

    qint64 height = 0;
};

struct DisplayCloser
{
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// What the window system holds of a window and of the stacking, read on a connection of the
// test's own.
class WindowSystem
{
public:
    WindowSystem() : m_display(XOpenDisplay(nullptr)) {}
    bool Open() const { return m_display != nullptr; }

    // WM_TRANSIENT_FOR; 0 when the window has none.
    unsigned long TransientFor(unsigned long window) const
    {
        ::Window parent = 0;
        return XGetTransientForHint(m_display.get(), window, &parent) ? parent : 0;
    }
    // The states the window manager gives the window (_NET_WM_STATE), by name.
    QStringList States(unsigned long window) const
    {
        QStringList names;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom state = XInternAtom(m_display.get(), "_NET_WM_STATE", False);
        if (XGetWindowProperty(m_display.get(), window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 32)
        {
            const auto* atoms = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                if (char* name = XGetAtomName(m_display.get(), atoms[i]))
                {
                    names << QString::fromLatin1(name);
                    XFree(name);
                }
        }
        if (data)
            XFree(data);
        return names;
    }
    // Whether the first window lies above the second: compared by the children of the root that
    // hold them (the window manager's frames), in the root's stacking order.
    bool StackedAbove(unsigned long upper, unsigned long lower) const
    {
        const ::Window top = TopLevel(upper);
        const ::Window bottom = TopLevel(lower);
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display.get(), DefaultRootWindow(m_display.get()), &root, &parent, &children, &count))
            return false;
        int topAt = -1, bottomAt = -1;
        for (unsigned int i = 0; i < count; ++i)
        {
            if (children[i] == top)
                topAt = static_cast<int>(i);
            if (children[i] == bottom)
                bottomAt = static_cast<int>(i);
        }
        if (children)
            XFree(children);
        return topAt >= 0 && bottomAt >= 0 && topAt > bottomAt;
    }

private:
    ::Window TopLevel(::Window window) const
    {
        for (;;)
        {
            ::Window root = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(m_display.get(), window, &root, &parent, &children, &count))
                return 0;
            if (children)
                XFree(children);
            if (parent == root || parent == 0)
                return window;
            window = parent;
        }
    }

    std::unique_ptr<Display, DisplayCloser> m_display;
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
        RememberWindowed(on);
        if (on)
            meeting->showFullScreen();
        else
            meeting->showNormal();
        WaitFullScreen(on);
    }
    // The user's own switch of the meeting window, which re-places the palette.
    void UserFullScreen(bool on)
    {
        RememberWindowed(on);
        if (frame->isMainframeFullScreen() != on)
            frame->willEnterOrExitFullScreen();
        WaitFullScreen(on);
    }
    void RememberWindowed(bool fullScreenNext)
    {
        if (fullScreenNext && !meeting->isFullScreen())
            windowed = meeting->geometry();
    }
    // Until the window manager has given the window all of its new geometry: on the way back
    // from full screen it moves and sizes the window in steps, and a geometry read between them
    // (no longer the screen's, not yet the window's own) puts the corner anywhere.
    void WaitFullScreen(bool on)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] {
            if (meeting->isFullScreen() != on)
                return false;
            const QRect geometry = meeting->geometry();
            if (on)
                return geometry == meeting->screen()->geometry();
            return windowed.isValid() ? geometry == windowed : geometry != meeting->screen()->geometry();
        }, 20000)) << "at " << meeting->geometry().x() << "," << meeting->geometry().y() << " "
                   << meeting->geometry().width() << "x" << meeting->geometry().height();
    }
    bool PaletteAt(const QPoint& corner)
    {
        return QTest::qWaitFor([&] { return palette->window()->geometry().topLeft() == corner; }, 10000);
    }

    TQWndMainFrameCtrl* frame = nullptr;
    QWidget* meeting = nullptr;
    SizedDataArea* dataArea = nullptr;
    QRect windowed; // the meeting window's geometry before it last went full screen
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
    // The palette does not take the keyboard, nor keep it should it get it: the meeting window
    // is the active one after the request, and still a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return uitest::ActiveWindow() == meeting->winId(); }, 10000));
    QTest::qWait(200);
    EXPECT_EQ(uitest::ActiveWindow(), meeting->winId());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == meeting; }, 5000));
}

TEST_F(PlacementTest, ThePaletteStaysAboveTheMeetingWindowAndBelowAnotherProgramsActiveWindow)
{
    WindowSystem x;
    ASSERT_TRUE(x.Open());
    meeting->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(meeting));
    dataArea->height = 300;
    palette->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(palette->window()));
    const unsigned long own = palette->window()->winId();
    EXPECT_EQ(palette->window()->windowHandle()->transientParent(), meeting->windowHandle());
    EXPECT_EQ(x.TransientFor(own), meeting->winId());
    EXPECT_FALSE(x.States(own).contains("_NET_WM_STATE_ABOVE")) << x.States(own).join(' ').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return x.StackedAbove(own, meeting->winId()); }, 10000))
        << "the palette is above the meeting window";

    // Another program's window, activated as a person's click would: it covers the palette.
    uitest::ForeignWindow other;
    ASSERT_TRUE(other.Activate());
    EXPECT_TRUE(QTest::qWaitFor([&] { return x.StackedAbove(other.Id(), own); }, 10000))
        << "the palette stays above another program's active window";

    // Back in the meeting window, the palette is above it again.
    meeting->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return uitest::ActiveWindow() == meeting->winId(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return x.StackedAbove(own, meeting->winId()) && x.StackedAbove(own, other.Id()); }, 10000));
}

} // namespace
