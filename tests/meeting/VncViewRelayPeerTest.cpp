// Run on the test display: the meeting's own desktop-share view (the Qt widget the installed
// factory makes in a VncViewParent, with the event filter it makes itself) is given Qt key,
// mouse and drop events, which travel through the viewer component and the loopback
// desktop-share relay to a test host that keeps what it is told to inject: keys as the host's
// key table names them, positions as pixels of the shared picture, buttons by number. A viewer
// started as the meeting starts it, sending nothing, lets none of it through.
#include "DropOnView.h"

#include "ShareInputChain.h"
#include "vnchost/LockedInjector.h"
#include "vnchost/RowScreen.h"

#include "bridge/MainThreadEvents.h"
#include "bridge/mainthread/QtMainThreadDispatcher.h"
#include "meeting/desktopshare/VncViewParent.h"
#include "sessionmanager/FrameworkHome.h"
#include "viewerinput/EventFilter.h"

#include <QCursor>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vncviewrelaytest
{

namespace nv = vncview::view;
using Events = std::vector<std::string>;

// The shared picture, 640 x 360, is letterboxed into the 800 x 600 view at 5/4 of its size with
// bands of 75 points above and below: the view's point (x, y) is the pixel (0.8 x, 0.8 (y - 75)).
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 360;
const nv::ViewRect kImageRect{0, 75, 800, 450};
// Where the display's pointer rests while the view is shown (the pixel (40, 20)).
constexpr QPoint kRest(50, 100);

// The marker that closes each case: once its press arrives, everything before it has.
constexpr Qt::Key kMarkerKey = Qt::Key_Z;
const std::string kMarkerDown = "key 122 down";
const std::string kMarkerUp = "key 122 up";

// Notes where the display last moved the pointer over the watched view, or brought it in (a
// pointer moved in from outside may come with no move of its own).
class MoveWatch final : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove)
            last = static_cast<QMouseEvent*>(event)->position().toPoint();
        else if (event->type() == QEvent::Enter)
            last = static_cast<QEnterEvent*>(event)->position().toPoint();
        return false;
    }
    QPoint last{-1, -1};
};

// A person's input on the meeting's view: Qt's events as the display reports them.
class ViewInput
{
public:
    ViewInput(QWidget* view, MoveWatch* moves) : m_view(view), m_moves(moves) {}

    // Moves the display's pointer, and waits until the view has seen it arrive.
    void MovePointer(QPoint to)
    {
        QTest::mouseMove(m_view, to);
        ASSERT_TRUE(ProcessMainThreadEventsUntil([&] { return m_moves->last == to; }))
            << "the view never saw the pointer at " << to.x() << "," << to.y();
    }
    void Click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(m_view, Qt::LeftButton, modifiers, at);
    }
    void Drag(QPoint from, QPoint to)
    {
        QTest::mousePress(m_view, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(m_view, to);
        QTest::mouseRelease(m_view, Qt::LeftButton, Qt::NoModifier, to);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_view, key, modifiers);
    }
    // A modifier key pressed down; its release comes with the modifier still in the state,
    // as the display reports it.
    void HoldModifier(Qt::Key key) { QTest::keyPress(m_view, key); }
    void LetGoModifier(Qt::Key key, Qt::KeyboardModifier modifier) { QTest::keyRelease(m_view, key, modifier); }
    void TapModifier(Qt::Key key, Qt::KeyboardModifier modifier)
    {
        HoldModifier(key);
        LetGoModifier(key, modifier);
    }
    void DropText(const QString& text)
    {
        QMimeData data;
        data.setText(text);
        EXPECT_TRUE(meetingtest::DropOn(m_view, data)) << "the view refused dropped text";
    }
    // The cursor the view shows, once what the filter named has reached the main thread.
    Qt::CursorShape Cursor()
    {
        bool reached = false;
        postToMainThread([&reached] { reached = true; });
        EXPECT_TRUE(ProcessMainThreadEventsUntil([&reached] { return reached; }));
        return m_view->cursor().shape();
    }

private:
    QWidget* m_view;
    MoveWatch* m_moves;
};

struct Case
{
    const char* name;
    // How the middle and the right button are stood for in the case, as a profile sets them:
    // 0 not at all, 1 a click with the modifier held (control for both), 2 the modifier tapped
    // twice (command), 3 the modifier tapped and a click (option for the middle button, shift
    // for the right one). The meeting's default profile has 0 and 1.
    int button2Scenario;
    int button3Scenario;
    std::function<void(ViewInput&)> act;
    // What the host is told to inject, when the viewer sends.
    Events host;
};

// The view points of the cases and the pixels they hit.
constexpr QPoint kA(100, 175); // 80,80
constexpr QPoint kB(400, 300); // 320,180
constexpr QPoint kC(705, 480); // 564,324
constexpr QPoint kD(250, 250); // 200,140

const Case kCases[] = {
    {"keys, the shifted one with shift around it",
     0,
     1,
     [](ViewInput& in) {
         in.Key(Qt::Key_A);
         in.Key(Qt::Key_Left);
         in.Key(Qt::Key_Return);
         in.Key(Qt::Key_B, Qt::ShiftModifier);
     },
     {"key 97 down", "key 97 up", "key 65361 down", "key 65361 up", "key 65293 down", "key 65293 up",
      "key 65505 down", "key 98 down", "key 98 up", "key 65505 up"}},
    {"the pointer moved by the display", 0, 1, [](ViewInput& in) { in.MovePointer(kB); }, {"move 320,180"}},
    {"a click",
     0,
     1,
     [](ViewInput& in) { in.Click(kA); },
     {"move 80,80", "button 1 down", "move 80,80", "button 1 up"}},
    {"a drag",
     0,
     1,
     [](ViewInput& in) { in.Drag(kA, kC); },
     {"move 80,80", "button 1 down", "move 564,324", "move 564,324", "button 1 up"}},
    {"control held around clicks makes them the right button's, and control is not sent",
     0,
     1,
     [](ViewInput& in) {
         in.HoldModifier(Qt::Key_Control);
         in.Click(kC, Qt::ControlModifier);
         in.Click(kB, Qt::ControlModifier);
         in.LetGoModifier(Qt::Key_Control, Qt::ControlModifier);
     },
     {"move 564,324", "button 3 down", "move 564,324", "button 3 up", "move 320,180", "button 3 down",
      "move 320,180", "button 3 up"}},
    {"command tapped twice is a middle click where the pointer is",
     2,
     1,
     [](ViewInput& in) {
         in.MovePointer(kD);
         in.TapModifier(Qt::Key_Meta, Qt::MetaModifier);
         in.TapModifier(Qt::Key_Meta, Qt::MetaModifier);
     },
     {"move 200,140", "move 200,140", "button 2 down", "move 200,140", "button 2 up"}},
    {"option tapped shows the middle button's cursor, and the next click is the middle button's",
     3,
     1,
     [](ViewInput& in) {
         EXPECT_EQ(in.Cursor(), Qt::CrossCursor) << "the viewer's normal cursor";
         in.TapModifier(Qt::Key_Alt, Qt::AltModifier);
         EXPECT_EQ(in.Cursor(), Qt::PointingHandCursor) << "the cursor named for the coming middle button";
         in.Click(kB);
         EXPECT_EQ(in.Cursor(), Qt::CrossCursor);
     },
     {"move 320,180", "button 2 down", "move 320,180", "button 2 up"}},
    {"shift tapped shows the right button's cursor, and the next click is the right button's",
     0,
     3,
     [](ViewInput& in) {
         in.TapModifier(Qt::Key_Shift, Qt::ShiftModifier);
         EXPECT_EQ(in.Cursor(), Qt::WhatsThisCursor) << "the cursor named for the coming right button";
         in.Click(kC);
         EXPECT_EQ(in.Cursor(), Qt::CrossCursor);
     },
     {"move 564,324", "button 3 down", "move 564,324", "button 3 up"}},
    {"dropped text is typed, a line feed as Return",
     0,
     1,
     [](ViewInput& in) { in.DropText(QStringLiteral("hi\n")); },
     {"key 104 down", "key 104 up", "key 105 down", "key 105 up", "key 65293 down", "key 65293 up"}},
};

class VncViewRelay : public ::testing::Test
{
protected:
    // Whether the viewer starts sending input.
    virtual bool Sends() const = 0;

    void SetUp() override
    {
        m_dispatcher = InstallQtMainThreadDispatcher();
        // The meeting's factory, with a note of the view it made for the test to reach.
        nv::SetVncViewFactory([this, qt = QtVncViewFactory()](void* parent) {
            std::shared_ptr<nv::VncView> view = qt(parent);
            std::lock_guard<std::mutex> guard(m_madeLock);
            m_made = view;
            return view;
        });
        m_parent = std::make_unique<VncViewParent>();
        m_parent->resize(e2e::ShareInputChain::kViewWidth, e2e::ShareInputChain::kViewHeight);
        m_parent->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_parent.get()));

        ASSERT_TRUE(m_home.Start("kes-vncview-relay"));
        m_chain = std::make_unique<e2e::ShareInputChain>(m_home.Factory());
        e2e::ShareInputChain::Options options;
        options.hostParts = [this] {
            vnchost::HostPlatform parts;
            parts.geometry = std::make_unique<platform::FixedScreenGeometry>(
                platform::ScreenSize{kScreenWidth, kScreenHeight});
            parts.screen =
                std::make_unique<vnchost::HostScreenSource>(vnchost::RowScreen(kScreenWidth, kScreenHeight, &m_grabs));
            auto injector = std::make_unique<vnchost::LockedInjector>();
            m_host = injector.get();
            parts.injector = std::move(injector);
            return parts;
        };
        options.viewParent = m_parent.get();
        options.viewerSendsInput = Sends();
        ASSERT_EQ(m_chain->Start(options), "");

        // The view comes with the first picture; input needs its callbacks and image rectangle.
        ASSERT_TRUE(ProcessMainThreadEventsUntil([&] {
            std::lock_guard<std::mutex> guard(m_madeLock);
            m_view = m_made.lock();
            return m_view && m_parent->drawingView() && m_view->KeyEventCB() && m_view->ImageRect().width > 0;
        })) << "the viewer's view never showed a picture";
        ASSERT_EQ(m_view->ImageRect(), kImageRect);
        QWidget* drawing = m_parent->drawingView();
        drawing->installEventFilter(&m_moves);
        m_input = std::make_unique<ViewInput>(drawing, &m_moves);
        // The pointer comes from beside the view to rest over it, so that the view starts
        // following it (a pointer already there would move nowhere and tell the view nothing).
        QCursor::setPos(m_parent->mapToGlobal(QPoint(m_parent->width() + 50, m_parent->height() + 50)));
        m_input->MovePointer(kRest);
    }

    void TearDown() override
    {
        m_input.reset();
        m_view.reset();
        // The viewer lets its view go on its own thread; the view goes on the main thread.
        m_chain.reset();
        bool reached = false;
        postToMainThread([&reached] { reached = true; });
        EXPECT_TRUE(ProcessMainThreadEventsUntil([&reached] { return reached; }));
        m_parent.reset();
        nv::SetVncViewFactory({});
        if (m_dispatcher)
            m_dispatcher->Release();
        SetMainThreadDispatcher(nullptr);
    }

    // Each case as a person gives it; the coalescing of pointer moves starts afresh, so that
    // the case's first move goes at once.
    void Act(const Case& c)
    {
        vncview::input::EventFilter::ResetMoveCounter();
        if (auto* filter = dynamic_cast<vncview::input::EventFilter*>(m_view->EventFilter())) {
            filter->SetButton2EmulationScenario(c.button2Scenario);
            filter->SetButton3EmulationScenario(c.button3Scenario);
        }
        c.act(*m_input);
    }

    // Waits up to `limit` for a marker's press at the host, from the host's event `from` on;
    // what came before it.
    std::optional<Events> BeforeMarker(size_t from, std::chrono::milliseconds limit)
    {
        const auto beforeMarker = [&]() -> std::optional<Events> {
            const Events all = m_host->Events();
            const auto begin = all.begin() + static_cast<ptrdiff_t>(std::min(from, all.size()));
            const auto marker = std::find(begin, all.end(), kMarkerDown);
            if (marker == all.end())
                return std::nullopt;
            return Events(begin, marker);
        };
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        ProcessMainThreadEventsUntil(
            [&] { return beforeMarker().has_value() || std::chrono::steady_clock::now() > giveUp; });
        return beforeMarker();
    }
    // Where the next case's events start: after the marker's release.
    size_t AfterMarker()
    {
        EXPECT_TRUE(ProcessMainThreadEventsUntil([&] {
            const Events all = m_host->Events();
            return !all.empty() && all.back() == kMarkerUp;
        })) << "the marker's release never reached the host";
        return m_host->Events().size();
    }

    FrameworkHome m_home;
    std::shared_ptr<QtMainThreadDispatcher> m_dispatcher;
    std::mutex m_madeLock;
    std::weak_ptr<nv::VncView> m_made;
    std::unique_ptr<VncViewParent> m_parent;
    // Before the chain: its host grabs through the counter until it goes.
    std::atomic<int> m_grabs{0};
    std::unique_ptr<e2e::ShareInputChain> m_chain;
    vnchost::LockedInjector* m_host = nullptr;
    std::shared_ptr<nv::VncView> m_view;
    MoveWatch m_moves;
    std::unique_ptr<ViewInput> m_input;
};

class VncViewRelaySending : public VncViewRelay
{
protected:
    bool Sends() const override { return true; }
};

// As the meeting starts a viewer of another participant's share: no input goes out.
class VncViewRelayAsTheMeetingStartsIt : public VncViewRelay
{
protected:
    bool Sends() const override { return false; }
};

TEST_F(VncViewRelaySending, KeysPointerGesturesAndDroppedTextReachTheHostAsKeysymsPixelsAndButtons)
{
    m_input->Key(kMarkerKey);
    ASSERT_TRUE(BeforeMarker(0, std::chrono::seconds(20))) << "the marker never reached the host";
    size_t from = AfterMarker();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Act(c);
        m_input->Key(kMarkerKey);
        const std::optional<Events> host = BeforeMarker(from, std::chrono::seconds(20));
        ASSERT_TRUE(host) << "the marker never reached the host";
        EXPECT_EQ(*host, c.host);
        from = AfterMarker();
    }
}

TEST_F(VncViewRelayAsTheMeetingStartsIt, NothingReachesTheHost)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Act(c);
    }
    // A pointer move held back goes out (nowhere) now, before the host is asked to catch up.
    QTest::qWait(200);
    // The host answers one update request at a time, in order, behind what the viewer sent
    // before it, grabbing its screen once for each (a video frame each time): the second grab
    // from now on answers a request the viewer sent after all the input above.
    const int grabs = m_grabs;
    ASSERT_TRUE(ProcessMainThreadEventsUntil([&] { return m_grabs >= grabs + 2; }))
        << "the host answered no more update requests";
    EXPECT_EQ(m_host->Events(), Events{});
}

} // namespace vncviewrelaytest
