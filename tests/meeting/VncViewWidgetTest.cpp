// The Qt view of the desktop-share viewer: made by the installed factory only in a living
// parent, attached and removed on the main thread, sized from its parent, drawing the presented
// frame into the image rectangle given bottom-left, and handing QTest input to its event filter
// as neutral events (bottom-left locations, 0xF7xx function keys, modifier flags); a key bound to
// a menu item runs the item instead of reaching the remote desktop.
#include "bridge/MediaAdaptorFixture.h"

#include "CapsLockDriver.h"
#include "DropOnView.h"

#include "meeting/desktopshare/VncKeyEquivalents.h"
#include "meeting/desktopshare/VncViewEvents.h"
#include "meeting/desktopshare/VncViewParent.h"
#include "platform/defaults/MemoryUserDefaults.h"
#include "shell/ShellDefaults.h"
#include "shell/start/TQMainMenuController.h"

#include "WVncMP/view/VncViewFactory.h"
#include "viewerinput/EventFilter.h"
#include "viewerprefs/KeyEquivalentManager.h"

#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vncviewwidgettest
{

namespace nv = vncview::view;

// One recorded call: which filter entry ran and a copy of the event it was given, so a test can
// look at it after the call has returned.
struct Seen
{
    std::string entry;
    nv::ViewEvent event;
};

// Keeps every event it is handed, by entry name.
class RecordingFilter final : public nv::IViewEventFilter
{
public:
    // The filter belongs to the view but writes into a vector of the fixture's, so the vector must
    // outlive the view. TearDown drops the view and drains before the fixture's members go.
    explicit RecordingFilter(std::vector<Seen>* seen) : m_seen(seen) {}
    void MouseDown(const nv::ViewEvent& e) override { Add("MouseDown", e); }
    void MouseUp(const nv::ViewEvent& e) override { Add("MouseUp", e); }
    void RightMouseDown(const nv::ViewEvent& e) override { Add("RightMouseDown", e); }
    void RightMouseUp(const nv::ViewEvent& e) override { Add("RightMouseUp", e); }
    void OtherMouseDown(const nv::ViewEvent& e) override { Add("OtherMouseDown", e); }
    void OtherMouseUp(const nv::ViewEvent& e) override { Add("OtherMouseUp", e); }
    void MouseMoved(const nv::ViewEvent& e) override { Add("MouseMoved", e); }
    void MouseDragged(const nv::ViewEvent& e) override { Add("MouseDragged", e); }
    void RightMouseDragged(const nv::ViewEvent& e) override { Add("RightMouseDragged", e); }
    void OtherMouseDragged(const nv::ViewEvent& e) override { Add("OtherMouseDragged", e); }
    void ScrollWheel(const nv::ViewEvent& e) override { Add("ScrollWheel", e); }
    void KeyDown(const nv::ViewEvent& e) override { Add("KeyDown", e); }
    void KeyUp(const nv::ViewEvent& e) override { Add("KeyUp", e); }
    void FlagsChanged(const nv::ViewEvent& e) override { Add("FlagsChanged", e); }

private:
    // Appends in the order of arrival, so tests can compare sequences by index and see an extra
    // event as a wrong count.
    void Add(const char* entry, const nv::ViewEvent& e) { m_seen->push_back({entry, e}); }
    std::vector<Seen>* m_seen;
};

// Fixture with a 200 x 100 parent on the test display. The height of 100 makes the vertical flip
// easy to follow: a Qt y of 20 is a bottom-left y of 80.
class VncViewWidgetTest : public mediatest::MediaAdaptorTest
{
protected:
    void SetUp() override
    {
        mediatest::MediaAdaptorTest::SetUp();
        // The factory must be in place before CreateVncView is called, and it is process-wide,
        // which is why TearDown clears it again.
        InstallQtVncViewFactory();
        parent = std::make_unique<VncViewParent>();
        parent->resize(200, 100);
        parent->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.get()));
    }
    void TearDown() override
    {
        // The order matters: letting the view go queues work for the main thread, Drain runs it
        // while the parent still exists, and the parent and the factory go after that.
        view.reset();
        Drain();
        parent.reset();
        nv::SetVncViewFactory({});
        mediatest::MediaAdaptorTest::TearDown();
    }
    // A view made as the viewer's thread makes it, attached, with a recording filter.
    void MakeView()
    {
        view = nv::CreateVncView(static_cast<void*>(parent.get()));
        ASSERT_NE(view, nullptr);
        // Replaces whatever filter the view had, so input is recorded as neutral events and not
        // translated into keysyms.
        view->SetEventFilter(std::make_unique<RecordingFilter>(&seen));
        // Creation leaves the attaching to the main thread's queue. Until this Drain the parent
        // has no drawing view, and the tests need its widget.
        Drain();
        ASSERT_NE(parent->drawingView(), nullptr);
    }
    // A frame of one colour, 32 bits, memory order blue, green, red, ignored.
    static std::shared_ptr<nv::ViewFrame> Frame(int width, int height, QRgb colour)
    {
        auto frame = std::make_shared<nv::ViewFrame>();
        frame->width = width;
        frame->height = height;
        frame->bytesPerPixel = 4;
        // The width is widened to size_t before multiplying. An 8 x 4 frame takes 8 * 4 * 4 = 128
        // bytes, rows packed without padding, and the fourth byte of each pixel keeps the 0 that
        // resize gives it.
        frame->pixels.resize(static_cast<size_t>(width) * height * 4);
        for (size_t i = 0; i < frame->pixels.size(); i += 4)
        {
            frame->pixels[i] = static_cast<uint8_t>(qBlue(colour));
            frame->pixels[i + 1] = static_cast<uint8_t>(qGreen(colour));
            frame->pixels[i + 2] = static_cast<uint8_t>(qRed(colour));
        }
        return frame;
    }

    std::unique_ptr<VncViewParent> parent;
    std::shared_ptr<nv::VncView> view;
    std::vector<Seen> seen;
};

TEST_F(VncViewWidgetTest, AViewIsMadeOnlyInALivingParentAndGoesWithRemoval)
{
    QWidget stranger;
    // The parent travels as a void pointer, so the compiler cannot reject a wrong widget; the
    // refusal has to come at run time, as a null view.
    EXPECT_EQ(nv::CreateVncView(&stranger), nullptr) << "not a viewer parent";
    EXPECT_EQ(nv::CreateVncView(nullptr), nullptr);

    // Made while the parent lives, attached after it is gone: nothing is added anywhere.
    auto early = std::make_unique<VncViewParent>();
    early->resize(50, 40);
    auto orphan = nv::CreateVncView(early.get());
    ASSERT_NE(orphan, nullptr);
    // The parent goes before Drain on purpose: the attachment is still queued and must find at run
    // time that its parent no longer exists.
    early.reset();
    Drain();
    // Letting the orphan go queues its removal too, and the second Drain shows that this also
    // copes with a missing parent.
    orphan.reset();
    Drain();

    MakeView();
    int width = 0, height = 0;
    ASSERT_TRUE(view->GetViewSize(&width, &height));
    EXPECT_EQ(QSize(width, height), QSize(200, 100)) << "the parent's bounds";
    EXPECT_EQ(parent->drawingView()->geometry(), QRect(0, 0, 200, 100));

    // The frame is given bottom-left: 20 up from the bottom, 30 high.
    view->SetViewFrame(tagRECT{10, 20, 110, 50});
    // The size is asked before Drain: the view answers from the frame it was just given, 110 - 10
    // = 100 by 50 - 20 = 30, while the widget itself moves later on the main thread.
    ASSERT_TRUE(view->GetViewSize(&width, &height));
    EXPECT_EQ(QSize(width, height), QSize(100, 30));
    Drain();
    // The widget's top comes from the flip: the parent's height 100 minus the frame's upper edge
    // 50 gives 50.
    EXPECT_EQ(parent->drawingView()->geometry(), QRect(10, 50, 100, 30));

    view->Remove();
    Drain();
    // Processing events does not by itself guarantee that objects marked with deleteLater are
    // destroyed, so the deferred deletes are flushed explicitly before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(parent->drawingView(), nullptr);
    // Frames after the removal are not kept.
    view->SetVideoFormat(4, 4, 32);
    // A late frame, as a decoding thread might still present one, must neither crash nor bring the
    // drawing view back.
    view->Render(Frame(4, 4, qRgb(255, 0, 0)));
    Drain();
    EXPECT_EQ(parent->drawingView(), nullptr);
}

TEST_F(VncViewWidgetTest, TheFrameIsDrawnIntoTheImageRectangleGivenBottomLeft)
{
    MakeView();
    view->SetVideoFormat(8, 4, 32);
    // 10 up from the bottom and 60 high: rows 30 to 89 from the top.
    view->SetImageRect(tagRECT{40, 10, 160, 70});
    // The image rectangle is 120 x 60 and the frame 8 x 4, a factor of 15 both ways, so the single
    // colour fills the rectangle evenly.
    view->Render(Frame(8, 4, qRgb(200, 40, 10)));
    Drain();
    const QImage shot = parent->drawingView()->grab().toImage();
    // The coordinates below are widget points used as pixels, which holds when the grab is exactly
    // the widget's size; a scaled display would stop the test here.
    ASSERT_EQ(shot.size(), QSize(200, 100));
    EXPECT_EQ(shot.pixel(100, 60), qRgb(200, 40, 10));
    // This point and (158, 88) lie one pixel inside opposite corners of the rectangle, which
    // covers columns 40 to 159 and rows 30 to 89. An unflipped rectangle would cover rows 10 to 69
    // and miss the second one.
    EXPECT_EQ(shot.pixel(41, 31), qRgb(200, 40, 10));
    EXPECT_EQ(shot.pixel(158, 88), qRgb(200, 40, 10));
    // One point on each side of the rectangle: above, below, left and right.
    for (const QPoint outside : {QPoint(100, 20), QPoint(100, 95), QPoint(20, 60), QPoint(180, 60)})
        EXPECT_NE(shot.pixel(outside), qRgb(200, 40, 10)) << outside.x() << "," << outside.y();
}

TEST_F(VncViewWidgetTest, MouseInputReachesTheFilterBottomLeftAndByButton)
{
    MakeView();
    QWidget* drawing = parent->drawingView();
    QTest::mouseClick(drawing, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    QTest::mouseClick(drawing, Qt::RightButton, Qt::ShiftModifier, QPoint(30, 90));
    QTest::mouseClick(drawing, Qt::MiddleButton, Qt::NoModifier, QPoint(1, 1));
    struct Row
    {
        const char* entry;
        double x, y;
        uint32_t flags;
        int button;
    };
    // Each y is 100 minus the Qt y: 20 becomes 80, 90 becomes 10 and 1 becomes 99. Buttons are
    // numbered 0 for left, 1 for right and 2 for the others, here the middle one.
    const Row expected[] = {
        {"MouseDown", 10, 80, 0, 0},        {"MouseUp", 10, 80, 0, 0},
        {"RightMouseDown", 30, 10, nv::kShiftKeyMask, 1}, {"RightMouseUp", 30, 10, nv::kShiftKeyMask, 1},
        {"OtherMouseDown", 1, 99, 0, 2},    {"OtherMouseUp", 1, 99, 0, 2},
    };
    // Fatal on a mismatch because the loop below indexes the expected rows by the number of events
    // seen.
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].entry, expected[i].entry);
        EXPECT_EQ(seen[i].event.location, (nv::ViewPoint{expected[i].x, expected[i].y}));
        EXPECT_EQ(seen[i].event.modifierFlags, expected[i].flags);
        EXPECT_EQ(seen[i].event.buttonNumber, expected[i].button);
    }

    seen.clear();
    QTest::mousePress(drawing, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseMove(drawing, QPoint(50, 40));
    QTest::mouseRelease(drawing, Qt::LeftButton, Qt::NoModifier, QPoint(50, 40));
    // A lower bound, since the display may add moves of its own; the check is that the event right
    // after the press is a drag, not a plain move.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[1].entry, "MouseDragged");
    EXPECT_EQ(seen[1].event.location, (nv::ViewPoint{50, 60}));
}

TEST_F(VncViewWidgetTest, KeysReachTheFilterWithTheDesktopsCharacterCodes)
{
    MakeView();
    QWidget* drawing = parent->drawingView();
    drawing->setFocus();
    struct Row
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* entry;
        std::u16string characters;
        uint32_t flags;
    };
    // Function keys run on from F1: F13 is 0xF704 + 12 = 0xF710 and F35 is 0xF704 + 34 = 0xF726.
    // Rows with empty characters check the entry and the flags alone.
    const Row rows[] = {
        {Qt::Key_Up, Qt::NoModifier, "KeyDown", u"\xF700", 0},
        {Qt::Key_Right, Qt::NoModifier, "KeyDown", u"\xF703", 0},
        {Qt::Key_F1, Qt::NoModifier, "KeyDown", u"\xF704", 0},
        {Qt::Key_F13, Qt::NoModifier, "KeyDown", u"\xF710", 0},
        {Qt::Key_F35, Qt::NoModifier, "KeyDown", u"\xF726", 0},
        {Qt::Key_Delete, Qt::NoModifier, "KeyDown", u"\xF728", 0},
        {Qt::Key_Home, Qt::NoModifier, "KeyDown", u"\xF729", 0},
        {Qt::Key_PageDown, Qt::NoModifier, "KeyDown", u"\xF72D", 0},
        {Qt::Key_Backspace, Qt::NoModifier, "KeyDown", u"\x7F", 0},
        {Qt::Key_Return, Qt::NoModifier, "KeyDown", u"\r", 0},
        {Qt::Key_Escape, Qt::NoModifier, "KeyDown", u"\x1B", 0},
        {Qt::Key_A, Qt::NoModifier, "KeyDown", u"a", 0},
        {Qt::Key_A, Qt::ShiftModifier, "KeyDown", u"A", nv::kShiftKeyMask},
        {Qt::Key_5, Qt::KeypadModifier, "KeyDown", u"5", nv::kNumericPadKeyMask},
        {Qt::Key_C, Qt::ControlModifier | Qt::AltModifier, "KeyDown", u"", nv::kControlKeyMask | nv::kAlternateKeyMask},
        // The display reports a modifier key's press with the state before it.
        {Qt::Key_Shift, Qt::NoModifier, "FlagsChanged", u"", nv::kShiftKeyMask},
        {Qt::Key_Meta, Qt::NoModifier, "FlagsChanged", u"", nv::kCommandKeyMask},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(QKeySequence(row.key).toString().toStdString());
        seen.clear();
        // Keys with a 0xF7xx code, and Backspace, are sent without text, so the expected character
        // can come only from the view's own key mapping and not from an echo of the text passed
        // in.
        const QString text = row.characters.empty() || row.characters[0] >= 0xF700 || row.key == Qt::Key_Backspace
                                 ? QString()
                                 : QString::fromStdU16String(row.characters);
        QKeyEvent press(QEvent::KeyPress, row.key, row.modifiers, text);
        QKeyEvent release(QEvent::KeyRelease, row.key, row.modifiers, text);
        // Sent straight to the widget, so the text and the modifier state are exactly those of the
        // row; sendEvent returns after the handler has run, so no waiting is needed.
        QCoreApplication::sendEvent(drawing, &press);
        QCoreApplication::sendEvent(drawing, &release);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].entry, row.entry);
        // A modifier key has no down and up entries of its own: both its press and its release
        // arrive as FlagsChanged.
        EXPECT_EQ(seen[1].entry, std::string(row.entry) == "KeyDown" ? "KeyUp" : "FlagsChanged");
        if (!row.characters.empty())
        {
            EXPECT_EQ(seen[0].event.characters, row.characters);
        }
        EXPECT_EQ(seen[0].event.modifierFlags, row.flags);
    }
    // The wheel: up is above 0.
    seen.clear();
    // Qt counts 120 units of angle for one notch of a common wheel, so 240 is two notches and
    // arrives as a deltaY of 2.
    QWheelEvent wheel(QPointF(20, 30), drawing->mapToGlobal(QPointF(20, 30)), QPoint(), QPoint(0, 240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(drawing, &wheel);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].entry, "ScrollWheel");
    EXPECT_EQ(seen[0].event.deltaY, 2.0);
    EXPECT_EQ(seen[0].event.location, (nv::ViewPoint{20, 70}));
}

TEST_F(VncViewWidgetTest, InputAfterTheViewerLetItsViewGoIsDropped)
{
    MakeView();
    QWidget* drawing = parent->drawingView();
    view->SetEventFilter(nullptr);
    // Shows that the fixture held the last strong reference: neither the widget nor the queued
    // work keeps the view alive.
    std::weak_ptr<nv::VncView> weak = view;
    view.reset(); // the viewer's last hold: the drawing view is taken away later
    EXPECT_TRUE(weak.expired());
    // The widget still exists here because its removal is queued until the Drain below, so the
    // click lands on a widget whose view is already gone.
    QTest::mouseClick(drawing, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    EXPECT_TRUE(seen.empty());
    Drain();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(parent->drawingView(), nullptr);
}

// What the view's own filter and connection hand to the viewer window's callbacks.
struct Delivered
{
    // Tells the two kinds of record apart. The fields of the other kind are kept at zero, so the
    // defaulted comparison can compare whole records.
    bool key;
    uint32_t keysym; // key
    bool down;       // key
    int32_t x, y, mask; // pointer
    bool operator==(const Delivered&) const = default;
};
// Global because the callbacks are free functions with no object to carry the record. It outlives
// each test, so SetUp clears it.
std::vector<Delivered> g_sent;
void RecordKey(uint32_t keysym, bool down) { g_sent.push_back({true, keysym, down, 0, 0, 0}); }
void RecordPointer(int32_t x, int32_t y, int32_t mask) { g_sent.push_back({false, 0, false, x, y, mask}); }
Delivered Key(uint32_t keysym, bool down) { return {true, keysym, down, 0, 0, 0}; }
Delivered Pointer(int32_t x, int32_t y, int32_t mask) { return {false, 0, false, x, y, mask}; }

// The view as the viewer leaves it: with the filter it made itself, its callbacks set and an
// image as large as the view, so that a pixel is the view point Qt gives.
class VncViewOwnFilterTest : public VncViewWidgetTest
{
protected:
    void SetUp() override
    {
        VncViewWidgetTest::SetUp();
        // The coalescing of pointer moves counts across views. Without the reset, moves from an
        // earlier test could decide whether this test's first move is sent or held back.
        vncview::input::EventFilter::ResetMoveCounter();
        g_sent.clear();
        // Made directly and not through MakeView, which would put the recording filter in place of
        // the view's own.
        view = nv::CreateVncView(static_cast<void*>(parent.get()));
        ASSERT_NE(view, nullptr);
        Drain();
        ASSERT_NE(parent->drawingView(), nullptr);
        ASSERT_NE(view->EventFilter(), nullptr) << "the view makes its own filter";
        view->SetCallbacks(&RecordKey, &RecordPointer);
        view->SetVideoFormat(200, 100, 32);
        // Image and view have the same size, so the flip to bottom-left and the flip back to image
        // rows cancel out: Qt's (10, 20) becomes (10, 80) and then pixel (10, 20) again.
        view->SetImageRect(tagRECT{0, 0, 200, 100});
        drawing = parent->drawingView();
    }
    void TearDown() override
    {
        // A test may have given the view away, leaving this pointer null. Otherwise the callbacks
        // are cleared first, so that tearing the filter down reports nothing more through them.
        if (view)
            view->SetCallbacks(nullptr, nullptr);
        VncViewWidgetTest::TearDown();
    }
    void SendKey(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text, bool press)
    {
        QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(drawing, &event);
    }

    QWidget* drawing = nullptr;
};

TEST_F(VncViewOwnFilterTest, KeysAndPointerReachTheCallbacksAsKeysymsAndPixels)
{
    drawing->setFocus();
    SendKey(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
    SendKey(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), false);
    SendKey(Qt::Key_Left, Qt::NoModifier, QString(), true);
    SendKey(Qt::Key_Left, Qt::NoModifier, QString(), false);
    QTest::mousePress(drawing, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    // The first move of the process goes at once.
    QTest::mouseMove(drawing, QPoint(50, 40));
    QTest::mouseRelease(drawing, Qt::LeftButton, Qt::NoModifier, QPoint(50, 40));
    QTest::mouseClick(drawing, Qt::RightButton, Qt::NoModifier, QPoint(7, 8));
    // The pointer's last number is a mask of the buttons down after the event: 1 left, 2 middle, 4
    // right. A release therefore reports 0 at the place where it happened.
    const std::vector<Delivered> expected = {
        Key(0x61, true), Key(0x61, false), Key(0xFF51, true), Key(0xFF51, false),
        Pointer(10, 20, 1), Pointer(50, 40, 1), Pointer(50, 40, 0), Pointer(7, 8, 4), Pointer(7, 8, 0),
    };
    EXPECT_EQ(g_sent, expected);
}

// The user's own bindings in a store of the test's, in place of the application's while it lives.
class StoredBindings
{
public:
    explicit StoredBindings(const platform::PlistValue& scenarios)
    {
        // The store is filled before it is installed, so a reader never finds it without the
        // bindings.
        m_defaults.SetObject("KeyEquivalentScenarios", scenarios);
        shell::SetAppUserDefaults(&m_defaults);
    }
    // The application is handed a plain pointer to a member, so it must be taken back before that
    // member is destroyed.
    ~StoredBindings() { shell::SetAppUserDefaults(nullptr); }

private:
    platform::MemoryUserDefaults m_defaults;
};

TEST_F(VncViewOwnFilterTest, AKeyBoundToAMenuItemRunsTheItemAndNeverReachesTheRemoteDesktop)
{
    using platform::PlistValue;
    constexpr unsigned kCommandOption = nv::kCommandKeyMask | nv::kAlternateKeyMask;
    // Builds a scenario with a single binding: an array holding one dictionary of key, modifier
    // mask and title.
    const auto bringOn = [](const char* key, unsigned modifiers) {
        return PlistValue(PlistValue::Array{PlistValue(PlistValue::Dictionary{{"Characters", PlistValue(key)},
                                                                              {"Modifiers", PlistValue(modifiers)},
                                                                              {"Title", PlistValue("Bring All to Front")}})});
    };
    // While a viewer has the keyboard, command-option-b brings the windows to the front;
    // elsewhere command-b does.
    const StoredBindings stored(PlistValue(PlistValue::Dictionary{
        {"ConnectionWindowFrontmostScenario", bringOn("b", kCommandOption)},
        {"NonConnectionWindowFrontmostScenario", bringOn("b", nv::kCommandKeyMask)}}));
    // The main menu the program has registered (an earlier test's may still be), else one of
    // the test's own.
    std::optional<TQMainMenuController> own;
    if (!TQMainMenuController::instance())
    {
        own.emplace();
        own->initInstance();
    }
    QAction* bring = TQMainMenuController::instance()->menuItem_Bring;
    // The menu may be shared with other tests, so its state is noted here and put back below. A
    // disabled action would not trigger at all.
    const bool wasEnabled = bring->isEnabled();
    bring->setEnabled(true);
    QSignalSpy brought(bring, &QAction::triggered);
    viewerprefs::KeyEquivalentManager& keys = meeting::vncqt::ViewerKeyEquivalents();
    // Loaded after the test's store is installed; otherwise the manager would go on with the
    // bindings it had before.
    keys.LoadScenarios();

    parent->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(parent.get()));
    // The scenario follows the window activation through events, so it can lag behind the active
    // window. Sending keys before it has changed would test the wrong bindings.
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys.CurrentScenarioName() == "ConnectionWindowFrontmostScenario"; }))
        << keys.CurrentScenarioName().value_or("(none)");
    drawing->setFocus();
    const Qt::KeyboardModifiers commandOption = Qt::MetaModifier | Qt::AltModifier;
    SendKey(Qt::Key_B, commandOption, QStringLiteral("b"), true);
    SendKey(Qt::Key_B, commandOption, QStringLiteral("b"), false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return brought.count() == 1; })) << "the menu item did not run";
    EXPECT_TRUE(g_sent.empty()) << "the key reached the remote desktop";

    // The viewer's own keys still go to the remote desktop, command-b among them.
    SendKey(Qt::Key_B, Qt::MetaModifier, QStringLiteral("b"), true);
    SendKey(Qt::Key_B, Qt::MetaModifier, QStringLiteral("b"), false);
    // Gives a menu run that was wrongly queued the chance to happen, so that the count of 1 below
    // means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(g_sent, (std::vector<Delivered>{Key(0x62, true), Key(0x62, false)}));
    EXPECT_EQ(brought.count(), 1);
    bring->setEnabled(wasEnabled);

    // Another window with the keyboard: the viewer's bindings are no longer current.
    QWidget other;
    other.resize(120, 80);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return keys.CurrentScenarioName() == "NonConnectionWindowFrontmostScenario"; }))
        << keys.CurrentScenarioName().value_or("(none)");
}

TEST_F(VncViewOwnFilterTest, ControlAndAClickStandForTheRightButton)
{
    // The default profile emulates button 3 with a click while control is held: the control
    // press is held back, then replaced by the emulated press; the release ends it.
    drawing->setFocus();
    SendKey(Qt::Key_Control, Qt::NoModifier, QString(), true);
    EXPECT_TRUE(g_sent.empty()) << "control may start the gesture";
    QTest::mouseClick(drawing, Qt::LeftButton, Qt::ControlModifier, QPoint(30, 60));
    SendKey(Qt::Key_Control, Qt::ControlModifier, QString(), false);
    // Mask 4 is the right button. Four input events go in and two records come out: neither the
    // press nor the release of control appears as a key.
    const std::vector<Delivered> expected = {Pointer(30, 60, 4), Pointer(30, 60, 0)};
    EXPECT_EQ(g_sent, expected);
}

TEST_F(VncViewOwnFilterTest, ViewGoneOffTheMainThreadTakesItsFilterDownOnTheMainThread)
{
    drawing->setFocus();
    // Leaves the button down, so the filter has something to undo when it is torn down; clearing
    // the record next leaves just that undoing to be seen.
    QTest::mousePress(drawing, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    g_sent.clear();
    // The view is moved into the thread, which then holds the last reference, and joining makes it
    // certain that the reference is gone before the record is read.
    std::thread([held = std::move(view)]() mutable { held.reset(); }).join();
    EXPECT_TRUE(g_sent.empty()) << "not torn down on the viewer's thread";
    Drain();
    // The button still down is released by the filter's teardown, at the view's origin (its
    // bottom left, the image's last row).
    EXPECT_EQ(g_sent, std::vector<Delivered>{Pointer(0, 100, 0)});
}

TEST_F(VncViewOwnFilterTest, ATappedModifierShowsTheComingButtonAsTheCursorUntilTheClick)
{
    EXPECT_EQ(drawing->cursor().shape(), Qt::CrossCursor) << "the viewer's normal cursor";
    auto* filter = dynamic_cast<vncview::input::EventFilter*>(view->EventFilter());
    ASSERT_NE(filter, nullptr);
    // Option tapped, then a click: the middle button.
    filter->SetButton2EmulationScenario(3);
    drawing->setFocus();
    // The press carries no modifier and the release still carries it, since the state in a key
    // event is the one before the event. A tap is recognised from this pair.
    SendKey(Qt::Key_Alt, Qt::NoModifier, QString(), true);
    SendKey(Qt::Key_Alt, Qt::AltModifier, QString(), false);
    // The cursor change is handed over to the main thread's queue, so the shape is read after
    // draining, here and again after the click.
    Drain();
    EXPECT_EQ(drawing->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(g_sent.empty()) << "the tap is held back";
    QTest::mouseClick(drawing, Qt::LeftButton, Qt::NoModifier, QPoint(30, 60));
    Drain();
    EXPECT_EQ(drawing->cursor().shape(), Qt::CrossCursor);
    // Mask 2 is the middle button: the left click was replaced, not added to, and the tapped key
    // itself was never sent.
    EXPECT_EQ(g_sent, (std::vector<Delivered>{Pointer(30, 60, 2), Pointer(30, 60, 0)}));
}

using meetingtest::DropOn;

TEST_F(VncViewOwnFilterTest, DroppedTextOrAFilesNameIsTypedAndOtherDataIsRefused)
{
    QMimeData text;
    text.setText(QStringLiteral("a\nB"));
    // The capital B goes as its own keysym, 0x42, with no shift key around it.
    EXPECT_TRUE(DropOn(drawing, text));
    // A line feed goes as Return.
    EXPECT_EQ(g_sent, (std::vector<Delivered>{Key(0x61, true), Key(0x61, false), Key(0xFF0D, true), Key(0xFF0D, false),
                                         Key(0x42, true), Key(0x42, false)}));

    g_sent.clear();
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(QStringLiteral("/t/x"))});
    EXPECT_TRUE(DropOn(drawing, file));
    std::vector<Delivered> expected;
    // These are the characters of the local path, slash, t, slash, x, without the URL's scheme.
    for (const uint32_t keysym : {0x2F, 0x74, 0x2F, 0x78})
    {
        expected.push_back(Key(keysym, true));
        expected.push_back(Key(keysym, false));
    }
    EXPECT_EQ(g_sent, expected);

    g_sent.clear();
    QMimeData picture;
    picture.setData(QStringLiteral("image/png"), QByteArray("\x89PNG"));
    EXPECT_FALSE(DropOn(drawing, picture));
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(VncViewOwnFilterTest, CapsLockIsToldWithTheFirstKeyAndAgainWhenTheApplicationComesBack)
{
    drawing->setFocus();
    ASSERT_TRUE(meetingtest::SetCapsLockLocked(true));
    SendKey(Qt::Key_A, Qt::NoModifier, QStringLiteral("A"), true);
    SendKey(Qt::Key_A, Qt::NoModifier, QStringLiteral("A"), false);
    // The lock's keysym, 0xFFE5, goes before the first key and is not repeated for the release,
    // because the state has not changed in between.
    EXPECT_EQ(g_sent, (std::vector<Delivered>{Key(0xFFE5, true), Key(0x41, true), Key(0x41, false)}));

    // Unlocked while another application had the keyboard.
    g_sent.clear();
    meetingtest::SetCapsLockLocked(false);
    // Raised by hand in place of a real switch between applications; it makes the view look at the
    // lock again before the next key.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    SendKey(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
    SendKey(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), false);
    EXPECT_EQ(g_sent, (std::vector<Delivered>{Key(0xFFE5, false), Key(0x61, true), Key(0x61, false)}));

    // Caps lock's own key, as the display reports it once the lock changed.
    g_sent.clear();
    meetingtest::SetCapsLockLocked(true);
    SendKey(Qt::Key_CapsLock, Qt::NoModifier, QString(), true);
    SendKey(Qt::Key_CapsLock, Qt::NoModifier, QString(), false);
    SendKey(Qt::Key_B, Qt::NoModifier, QStringLiteral("B"), true);
    SendKey(Qt::Key_B, Qt::NoModifier, QStringLiteral("B"), false);
    // The lock belongs to the display and not to the test, so it is released before the last check
    // and later tests start unlocked.
    meetingtest::SetCapsLockLocked(false);
    // The lock key's press and release together give one record, whose down value is the lock's
    // new state and not the movement of the key; the B that follows does not announce it again.
    EXPECT_EQ(g_sent, (std::vector<Delivered>{Key(0xFFE5, true), Key(0x42, true), Key(0x42, false)}));
}

} // namespace vncviewwidgettest
