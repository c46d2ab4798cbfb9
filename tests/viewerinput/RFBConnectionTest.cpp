// The connection controller: pointer mapping, the key tables and modifiers of the default
// profile, the special-key sequences, paste, update requests, titles, the window operations on
// a fake window, and its descriptor over socket pairs (partial writes, a full buffer, an
// interrupted write, a closed peer).
#include "InputRig.h"

#include <atomic>
#include <map>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace inputtest;
using namespace vncview::view;
using vncview::input::IConnectionWindow;
using vncview::input::IPasteboard;
using vncview::input::TrackingTag;
using vncview::input::WindowSize;

// A point is taken relative to the image rectangle and scaled by desktop size over image size,
// with y turned over. For the letterboxed case x is (50 - 10) * 160 / 80 = 80, and y is (100 - 50
// - 20) * 120 / 60 = 60.
TEST(RFBConnection, MapsViewPointsToDesktopPixels)
{
    struct Case
    {
        tagRECT image;
        int desktopW, desktopH;
        ViewPoint at;
        // These are pixels as the callback receives them. In the scaled case 100 - 25 = 75 rows
        // become 75 * 50 / 100 = 37.5, which is cut to 37.
        uint32_t x;
        int32_t y;
    };
    // The second case fixes the order of the steps. 74.2 is cut to 74 before y is turned over,
    // giving 100 - 74 = 26; cutting after the subtraction would give 25. In the last case x is (5
    // - 10) * 2 = -10, and it arrives as 0xFFF6 and not as 0xFFFFFFF6.
    const Case cases[] = {
        {{0, 0, 100, 100}, 100, 100, {0, 0}, 0, 100},      // the view's origin is the bottom row
        {{0, 0, 100, 100}, 100, 100, {25.9, 74.2}, 25, 26}, // points are truncated
        {{0, 0, 100, 100}, 200, 50, {50, 25}, 100, 37},
        {{10, 20, 90, 80}, 160, 120, {50, 50}, 80, 60},     // letterboxed image
        {{10, 20, 90, 80}, 160, 120, {5, 50}, 0xFFF6, 60},  // left of the image: low 16 bits of -10
    };
    for (const Case& c : cases) {
        InputRig rig;
        // Replaces the 100 x 100 desktop and image that the rig set up; the view itself keeps its
        // 100 points.
        rig.view->SetVideoFormat(c.desktopW, c.desktopH, 32);
        rig.view->SetImageRect(c.image);
        rig.connection().MouseAt(c.at, 5);
        EXPECT_EQ(rig.Take(), (std::vector<Sent>{Pointer(c.x, c.y, 5)})) << c.at.x << "," << c.at.y;
    }
}

TEST(RFBConnection, DropsPointerEventsWithoutAnImageOrACallback)
{
    // The three rigs share one static record, which is cleared whenever a rig is built. They are
    // therefore built before the first event, and a single check at the end covers them all.
    InputRig noImage, noRect, noCallback;
    noImage.view->SetVideoFormat(0, 0, 32);
    noImage.connection().MouseAt({1, 1}, 1);
    // The video format is still valid here; the empty rectangle alone must stop the event, as it
    // leaves no width or height to scale by.
    noRect.view->SetImageRect(tagRECT{});
    noRect.connection().MouseAt({1, 1}, 1);
    // With null callbacks both the pointer and the key path have to return without calling through
    // them.
    noCallback.view->SetCallbacks(nullptr, nullptr);
    noCallback.connection().MouseAt({1, 1}, 1);
    noCallback.connection().SendKey('a', true);
    EXPECT_TRUE(Recorded().empty());
}

TEST(RFBConnection, KeyTables)
{
    // Control characters and the function key codes from 0xF700 up are translated to X11 keysyms:
    // 25 becomes Tab like 9, and 127 becomes BackSpace. Codes without an entry pass through
    // unchanged, such as 0xF710, 0xF72A and 0xF7FF, and so do ordinary characters like 0xE9 and
    // 0x20AC.
    const std::pair<uint16_t, uint32_t> cases[] = {
        {'a', 'a'},       {9, 0xFF09},      {13, 0xFF0D},     {25, 0xFF09},     {27, 0xFF1B},
        {127, 0xFF08},    {0xE9, 0xE9},     {0xF700, 0xFF52}, {0xF701, 0xFF54}, {0xF702, 0xFF51},
        {0xF703, 0xFF53}, {0xF704, 0xFFBE}, {0xF70F, 0xFFC9}, {0xF710, 0xF710}, {0xF727, 0xFF63},
        {0xF728, 0xFFFF}, {0xF729, 0xFF50}, {0xF72A, 0xF72A}, {0xF72B, 0xFF57}, {0xF72C, 0xFF55},
        {0xF72D, 0xFF56}, {0xF7FF, 0xF7FF}, {0x20AC, 0x20AC},
    };
    InputRig rig;
    for (const auto& [character, keysym] : cases) {
        // Sent on the connection directly, so the filter's matching of presses and releases plays
        // no part and presses alone are enough.
        rig.connection().SendKey(character, true);
        EXPECT_EQ(rig.Take(), (std::vector<Sent>{Key(keysym, true)})) << std::hex << character;
    }
}

TEST(RFBConnection, ModifiersFollowTheProfile)
{
    const viewerprefs::Profile profile = DefaultProfile();
    // Command and option are fixed as numbers, because other tests write these values out. Shift
    // and control are compared with whatever the profile holds.
    EXPECT_EQ(profile.CommandKeyCode(), 0xFFE9u);
    EXPECT_EQ(profile.AltKeyCode(), 0xFFE7u);
    // Four modifiers take their keysym from the profile; caps lock and help have fixed ones. Help
    // sends 0xFFBE, the same keysym as character 0xF704 in KeyTables. The numeric pad flag sends
    // nothing, and 0x1000000 is treated like caps lock.
    const std::pair<uint32_t, std::vector<Sent>> cases[] = {
        {kCommandKeyMask, {Key(0xFFE9, true)}},
        {kAlternateKeyMask, {Key(0xFFE7, true)}},
        {kShiftKeyMask, {Key(profile.ShiftKeyCode(), true)}},
        {kControlKeyMask, {Key(profile.ControlKeyCode(), true)}},
        {kCapsLockKeyMask, {Key(0xFFE5, true)}},
        {kHelpKeyMask, {Key(0xFFBE, true)}},
        {kNumericPadKeyMask, {}},
        {0x1000000, {Key(0xFFE5, true)}},
    };
    InputRig rig;
    for (const auto& [flag, want] : cases) {
        rig.connection().SendModifier(flag, true);
        EXPECT_EQ(rig.Take(), want) << std::hex << flag;
    }
}

TEST(RFBConnection, SpecialKeySequences)
{
    using Action = void (vncview::input::RFBConnection::*)();
    // In the two combinations the modifiers go down first and come up in reverse order, so the
    // last key is struck while both are held. Ctrl-Alt-Del sends the command keysym 0xFFE9 as its
    // second modifier, not the option one.
    const std::pair<Action, std::vector<Sent>> cases[] = {
        {&vncview::input::RFBConnection::SendCmdOptEsc,
         {Key(0xFFE9, true), Key(0xFFE7, true), Key(0xFF1B, true), Key(0xFF1B, false), Key(0xFFE7, false),
          Key(0xFFE9, false)}},
        {&vncview::input::RFBConnection::SendCtrlAltDel,
         {Key(0xFFE3, true), Key(0xFFE9, true), Key(0xFFFF, true), Key(0xFFFF, false), Key(0xFFE9, false),
          Key(0xFFE3, false)}},
        {&vncview::input::RFBConnection::SendPauseKeyCode, {Key(0xFF13, true)}},
        {&vncview::input::RFBConnection::SendBreakKeyCode, {Key(0xFF6B, true)}},
        {&vncview::input::RFBConnection::SendPrintKeyCode, {Key(0xFF61, true)}},
        {&vncview::input::RFBConnection::SendExecuteKeyCode, {Key(0xFF62, true)}},
        {&vncview::input::RFBConnection::SendInsertKeyCode, {Key(0xFF63, true)}},
        {&vncview::input::RFBConnection::SendDeleteKeyCode, {Key(0xFFFF, true)}},
    };
    InputRig rig;
    // The actions are member function pointers, so one loop can call them on the rig's connection
    // and compare what each leaves in the record.
    for (const auto& [action, want] : cases) {
        (rig.connection().*action)();
        EXPECT_EQ(rig.Take(), want);
    }
}

class FakePasteboard : public IPasteboard
{
public:
    std::vector<std::string> Types() const override
    {
        std::vector<std::string> types;
        for (const auto& [type, strings] : contents)
            types.push_back(type);
        return types;
    }
    // A type that is not on the board gives an empty list, not an error.
    std::vector<std::u16string> StringsForType(const std::string& type) const override
    {
        for (const auto& [t, strings] : contents)
            if (t == type)
                return strings;
        return {};
    }
    // A vector and not a map, so that a test decides the order in which the types are offered.
    std::vector<std::pair<std::string, std::vector<std::u16string>>> contents;
};

// The result tells whether the board held a usable type. A board with just an image type gives
// false and types nothing; from a list of files the first name is typed and the rest are ignored.
TEST(RFBConnection, PastesTheStringOrTheFirstFileName)
{
    InputRig rig;
    FakePasteboard none;
    none.contents = {{"public.png", {u"x"}}};
    EXPECT_FALSE(rig.connection().PasteFromPasteboard(none));
    EXPECT_TRUE(rig.Take().empty());

    FakePasteboard files;
    files.contents = {{"NSFilenamesPboardType", {u"f", u"g"}}};
    EXPECT_TRUE(rig.connection().PasteFromPasteboard(files));
    EXPECT_EQ(rig.Take(), (std::vector<Sent>{Key('f', true), Key('f', false)}));

    // A string wins over file names whatever the pasteboard's order.
    FakePasteboard both;
    both.contents = {{"NSFilenamesPboardType", {u"f"}}, {"NSStringPboardType", {u"s"}}};
    // Paste takes no argument and reads the board set here, while the calls above pass theirs
    // directly.
    rig.connection().SetGeneralPasteboard(&both);
    rig.connection().Paste();
    EXPECT_EQ(rig.Take(), (std::vector<Sent>{Key('s', true), Key('s', false)}));
}

// With no interval set a request goes out at once. With an interval it waits on the stepped clock,
// and there is at most one waiting request. In manual mode the automatic path stays silent.
TEST(RFBConnection, UpdateRequestsAtOnceAfterTheIntervalOrOnlyByHand)
{
    InputRig rig;
    int requests = 0;
    rig.connection().SetUpdateRequester([&] { ++requests; });
    rig.connection().QueueUpdateRequest();
    EXPECT_EQ(requests, 1);

    rig.connection().SetFrameBufferUpdateSeconds(0.5f);
    rig.connection().QueueUpdateRequest();
    rig.connection().QueueUpdateRequest(); // replaces the first
    // Two steps of 0.25 add up to exactly 0.5 in binary floating point, so the second one lands on
    // the deadline and not just before it. A count of 2 and not 3 then shows that the second
    // request replaced the first.
    rig.timers.Advance(0.25);
    EXPECT_EQ(requests, 1);
    rig.timers.Advance(0.25);
    EXPECT_EQ(requests, 2);
    rig.connection().QueueUpdateRequest();
    // The clock is stepped well past the interval afterwards, to show that the cancelled request
    // does not fire late.
    rig.connection().CancelFrameBufferUpdateRequest();
    rig.timers.Advance(1);
    EXPECT_EQ(requests, 2);

    // The interval goes back to 0 so that no timer is involved. The count then stays at 2 because
    // of manual mode, until the explicit call raises it to 3.
    rig.connection().SetFrameBufferUpdateSeconds(0);
    rig.connection().SetManualFrameBufferUpdates(true);
    rig.connection().FlushDrawing();
    EXPECT_EQ(requests, 2);
    rig.connection().ManuallyUpdateFrameBuffer();
    EXPECT_EQ(requests, 3);
}

// A window that records what the connection asks of it.
class FakeWindow : public IConnectionWindow
{
public:
    // Keeps a reference, so the rig that owns the connection has to be declared before the window
    // and outlive it.
    explicit FakeWindow(vncview::input::RFBConnection& connection) : m_connection(connection) {}
    void SetTitle(const std::string& t) override { title = t; }
    // Calls back into the connection while it is asking for the close, so that the tests cover
    // this nested call.
    void Close() override
    {
        ++closes;
        m_connection.WindowWillClose();
    }
    ViewPoint PointerInView() override { return pointer; }
    TrackingTag AddTrackingRect(const ViewRect& rect, bool inside) override
    {
        // Tags start at 1 and grow, and the map is ordered by tag. Going through rects therefore
        // gives the rectangles in the order they were added, and begin() is the oldest one left.
        rects[++m_lastTag] = {rect, inside};
        return m_lastTag;
    }
    void RemoveTrackingRect(TrackingTag tag) override { rects.erase(tag); }
    void SetAcceptsMouseMovedEvents(bool accept) override { acceptsMoves = accept; }
    void InvalidateCursorRects() override { ++cursorInvalidations; }
    // The size behind the edge rectangles expected in the full screen test, for example 400 - 10 =
    // 390 for the right edge.
    ViewRect ScrollViewBounds() override { return {0, 0, 400, 300}; }
    void SetScrollers(bool h, bool v) override { scrollers = {h, v}; }
    void ReflectScrolledClipView() override { ++reflections; }
    void SetFlushEnabled(bool) override {}
    void Flush() override {}
    // Unusual fixed values, as with StyleMask, so the full screen test can recognise them when
    // they come back through LeaveFullscreen.
    ViewRect Frame() override { return {5, 6, 320, 240}; }
    uint32_t StyleMask() override { return 15; }
    WindowSize ScreenSize() override { return {1920, 1080}; }
    void EnterFullscreen() override { fullscreen = true; }
    void LeaveFullscreen(const ViewRect& frame, uint32_t style) override
    {
        fullscreen = false;
        restoredFrame = frame;
        restoredStyle = style;
    }
    void SetMaxSize(const WindowSize& size) override { maxSize = size; }
    void MakeViewFirstResponder() override {}
    void BringToFront() override {}
    void ShowNewTitlePanel(const std::string& t) override { panelText = t; }
    std::string NewTitleFieldText() override { return fieldText; }
    // An empty panelText is how a test sees that the panel was closed.
    void HideNewTitlePanel() override { panelText.clear(); }
    void ShowOptionPanel(const std::string& t) override { optionTitle = t; }
    void SetStatisticText(const std::string& t) override { statistic = t; }
    void Beep() override { ++beeps; }

    struct Tracking
    {
        ViewRect rect;
        bool inside;
    };
    std::map<TrackingTag, Tracking> rects;
    std::string title, panelText, fieldText, optionTitle, statistic;
    ViewPoint pointer;
    bool acceptsMoves = false;
    bool fullscreen = false;
    int closes = 0, cursorInvalidations = 0, reflections = 0, beeps = 0;
    std::pair<bool, bool> scrollers;
    ViewRect restoredFrame;
    uint32_t restoredStyle = 0;
    WindowSize maxSize;

private:
    vncview::input::RFBConnection& m_connection;
    TrackingTag m_lastTag = 0;
};

// Mouse-moved events are wanted just while the pointer is over the view of the key window. One
// tracking rectangle reports entering and leaving, and its initial state comes from where the
// pointer is when the rectangle is added.
TEST(RFBConnection, TracksThePointerOverTheViewWhileTheWindowIsKey)
{
    InputRig rig;
    FakeWindow window(rig.connection());
    rig.connection().SetWindow(&window);
    window.pointer = {50, 50};
    rig.connection().WindowDidBecomeKey();
    ASSERT_EQ(window.rects.size(), 1u);
    EXPECT_EQ(window.rects.begin()->second.rect, (ViewRect{0, 0, 100, 100}));
    EXPECT_TRUE(window.rects.begin()->second.inside);
    EXPECT_TRUE(window.acceptsMoves);
    // The connection recognises its rectangle by this tag, so the enter and exit calls must pass
    // the one the window handed out.
    const TrackingTag tag = window.rects.begin()->first;
    rig.connection().MouseExited(tag);
    EXPECT_FALSE(window.acceptsMoves);
    rig.connection().MouseEntered(tag);
    EXPECT_TRUE(window.acceptsMoves);
    // A changed frame replaces the rectangle and does not add a second one, hence a count that is
    // still 1. The cursor rectangles are renewed as well.
    rig.connection().ViewFrameDidChange();
    EXPECT_EQ(window.rects.size(), 1u);
    EXPECT_EQ(window.cursorInvalidations, 1);
    rig.connection().WindowDidResignKey();
    EXPECT_TRUE(window.rects.empty());
    EXPECT_FALSE(window.acceptsMoves);
    rig.connection().WindowDidMiniaturize();
    // x 150 lies outside the view's 100 points, so the rectangle added on return starts as not
    // inside and moves stay off.
    window.pointer = {150, 50};
    rig.connection().WindowDidDeminiaturize();
    EXPECT_FALSE(window.rects.begin()->second.inside);
    EXPECT_FALSE(window.acceptsMoves);
}

// Going full screen takes two steps, a request and an answer, while going back happens at once.
// Full screen replaces the mouse-moved rectangle with four edge rectangles that scroll while the
// pointer is in them.
TEST(RFBConnection, FullScreenWithEdgeScrollingAndBack)
{
    struct Owner : vncview::input::IConnectionOwner
    {
        void MakeAllConnectionsWindowed() override { ++calls; }
        int calls = 0;
    } owner;
    InputRig rig;
    rig.connection().InitWithServer(nullptr, DefaultProfile(), &owner);
    FakeWindow window(rig.connection());
    rig.connection().SetWindow(&window);
    rig.connection().SetDisplayName("desk");
    rig.connection().ToggleFullscreenMode(); // windowed: going full screen waits for the answer
    EXPECT_FALSE(rig.connection().ConnectionIsFullscreen());
    // An answer of 0 declines and leaves the window as it was; 1 accepts.
    rig.connection().ConnectionWillGoFullscreen(0);
    EXPECT_FALSE(window.fullscreen);
    rig.connection().ConnectionWillGoFullscreen(1);
    EXPECT_TRUE(rig.connection().ConnectionIsFullscreen());
    EXPECT_TRUE(window.fullscreen);
    // Before this window goes full screen the owner is asked once to bring the connections back
    // into windows.
    EXPECT_EQ(owner.calls, 1);
    // The largest size is that of the 100 x 100 desktop, although the screen is 1920 x 1080.
    EXPECT_EQ(window.maxSize, (WindowSize{100, 100}));
    // Four edges of 10 points around the scroll view (400 x 300).
    std::vector<ViewRect> edges;
    // None of the edges starts as inside. The order of the map is the order of adding, so the
    // comparison below also fixes that order.
    for (const auto& [tag, t] : window.rects) {
        EXPECT_FALSE(t.inside);
        edges.push_back(t.rect);
    }
    EXPECT_EQ(edges, (std::vector<ViewRect>{{0, 0, 10, 300}, {0, 0, 400, 10}, {390, 0, 10, 300}, {0, 290, 400, 10}}));
    const TrackingTag left = window.rects.begin()->first;
    rig.connection().MouseEntered(left);
    // Three scroll steps fall within 0.16 while the pointer stays in the edge. After the exit a
    // whole second adds none, so the repeating timer has stopped.
    rig.timers.Advance(0.16);
    EXPECT_EQ(window.reflections, 3);
    rig.connection().MouseExited(left);
    rig.timers.Advance(1);
    EXPECT_EQ(window.reflections, 3);

    rig.connection().ToggleFullscreenMode();
    EXPECT_FALSE(rig.connection().ConnectionIsFullscreen());
    EXPECT_FALSE(window.fullscreen);
    // The frame and style are the ones the fake window reported on the way in, so the connection
    // must read them before it changes the window.
    EXPECT_EQ(window.restoredFrame, (ViewRect{5, 6, 320, 240}));
    EXPECT_EQ(window.restoredStyle, 15u);
    EXPECT_EQ(window.title, "desk");
    EXPECT_EQ(window.rects.size(), 1u); // only the mouse-moved rectangle again
}

// The displayed title comes from the manager, which builds it from the server's name and the host.
// A title typed by the user is shown as it is and handed to the manager to be stored.
TEST(RFBConnection, TitlesGoThroughTheManager)
{
    struct Manager : vncview::input::IDisplayNameManager
    {
        std::string TranslateDisplayName(const std::string& name, const std::string& host) override
        {
            return name + "@" + host;
        }
        void SetDisplayNameTranslation(const std::string& t, const std::string& n, const std::string& h) override
        {
            // The separators make the three arguments and their order visible in one string.
            stored = t + "|" + n + "|" + h;
        }
        std::string stored;
    } manager;
    struct Server : vncview::input::IServerData
    {
        std::string Host() const override { return "host.example"; }
        bool Fullscreen() const override { return false; }
    } server;
    InputRig rig;
    rig.connection().InitWithServer(&server, DefaultProfile(), nullptr);
    FakeWindow window(rig.connection());
    rig.connection().SetWindow(&window);
    rig.connection().SetManager(&manager);
    rig.connection().SetDisplayName("desk");
    EXPECT_EQ(window.title, "desk@host.example");
    rig.connection().OpenNewTitlePanel();
    EXPECT_EQ(window.panelText, "desk@host.example");
    // Stands for what the user typed; SetNewTitle reads it from the window.
    window.fieldText = "Mine";
    rig.connection().SetNewTitle();
    EXPECT_EQ(window.title, "Mine");
    // The name stored with the new title is the server's own, desk, and not the translated title
    // that was on display.
    EXPECT_EQ(manager.stored, "Mine|desk|host.example");
    EXPECT_TRUE(window.panelText.empty());
    rig.connection().OpenOptions();
    EXPECT_EQ(window.optionTitle, "Mine");
    EXPECT_EQ(window.statistic, "Statistic data collection\nnot enabled at compiletime");
    rig.connection().RingBell();
    EXPECT_EQ(window.beeps, 1);
    // Without a record the host is the local machine.
    InputRig local;
    EXPECT_EQ(local.connection().Host(), "localhost");
}

// The timeout is called directly instead of stepping the clock, so the test does not depend on how
// long the timer runs. Starting the timer alone must not set the flag yet.
TEST(RFBConnection, ReconnectTimerFiringSetsAutoReconnect)
{
    InputRig rig;
    rig.connection().StartReconnectTimer();
    EXPECT_FALSE(rig.connection().AutoReconnect());
    rig.connection().ReconnectTimerTimeout();
    EXPECT_TRUE(rig.connection().AutoReconnect());
}

// ---- the descriptor ----

struct SocketPair
{
    // fds[0] is the end given to the connection and fds[1] is the peer's, which the test reads,
    // writes and closes itself.
    SocketPair()
    {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    }
    // Closes the peer's end alone, as fds[0] was handed to the connection. A test that closes the
    // peer early sets it to -1, so the number is not closed a second time.
    ~SocketPair()
    {
        if (fds[1] >= 0)
            ::close(fds[1]);
    }
    // Bytes the peer reads until the writer closes or count arrived.
    std::vector<uint8_t> ReadAll(size_t count)
    {
        std::vector<uint8_t> got;
        uint8_t buffer[4096];
        // The reads block, so a writer that stays open and sends fewer than count bytes would hang
        // the test. The result can be longer than count, because one read takes up to 4096 bytes
        // whatever is still needed.
        while (got.size() < count) {
            const ssize_t n = ::read(fds[1], buffer, sizeof(buffer));
            if (n <= 0)
                break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }
    int fds[2] = {-1, -1};
};

// Collects the reasons in a list, so a connection that ends twice is noticed. The handler keeps a
// pointer to this object, which must stay in place while the connection can still end.
struct Ended
{
    std::vector<std::optional<std::string>> reasons;
    void Attach(vncview::input::RFBConnection& c)
    {
        c.SetTerminationHandler([this](const std::optional<std::string>& r) { reasons.push_back(r); });
    }
};

TEST(RFBConnection, WritesAnRfbStringWithItsLength)
{
    SocketPair pair;
    InputRig rig;
    rig.connection().InitWithFileHandle(pair.fds[0], nullptr, DefaultProfile(), nullptr);
    ASSERT_TRUE(rig.connection().WriteRFBString("hello"));
    // A length of four bytes, highest first, and then the text without a terminator: 4 + 5 = 9
    // bytes.
    EXPECT_EQ(pair.ReadAll(9), (std::vector<uint8_t>{0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o'}));
}

TEST(RFBConnection, WritesEverythingThroughPartialWritesAndAFullBuffer)
{
    SocketPair pair;
    // A small send buffer against a megabyte of data, on a descriptor that does not block. Writes
    // are then cut short or refused for lack of room, and WriteBytes has to wait and go on from
    // where it stopped.
    int small = 4096;
    ::setsockopt(pair.fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    ::fcntl(pair.fds[0], F_SETFL, ::fcntl(pair.fds[0], F_GETFL) | O_NONBLOCK);
    std::vector<uint8_t> data(1 << 20);
    // i * 7 alone would repeat after 256 bytes. Adding i >> 8 shifts the pattern by one from block
    // to block, so a 256-byte block that is lost or sent twice shows in the comparison.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    InputRig rig;
    Ended ended;
    ended.Attach(rig.connection());
    rig.connection().InitWithFileHandle(pair.fds[0], nullptr, DefaultProfile(), nullptr);
    std::vector<uint8_t> got;
    // The peer has to read on another thread: the data does not fit into the buffers, so
    // WriteBytes cannot finish before somebody takes bytes out.
    std::thread reader([&] { got = pair.ReadAll(data.size()); });
    EXPECT_TRUE(rig.connection().WriteBytes(data.data(), static_cast<uint32_t>(data.size())));
    // Joining first makes got complete and visible to this thread before it is compared.
    reader.join();
    EXPECT_EQ(got, data);
    EXPECT_TRUE(ended.reasons.empty());
}

// Raised in the signal handler on the writing thread and read by the peer thread, hence atomic.
std::atomic<int> g_interruptions{0};
void CountInterruption(int)
{
    ++g_interruptions;
}

TEST(RFBConnection, AnInterruptedWriteIsRepeated)
{
    struct sigaction action{};
    action.sa_handler = &CountInterruption; // no SA_RESTART: blocked calls fail with EINTR
    struct sigaction previous{};
    // The earlier handling of SIGUSR1 is saved here and put back at the end, as it applies to the
    // whole process.
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    SocketPair pair;
    int small = 4096;
    ::setsockopt(pair.fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    // 256 KiB is far more than the send buffer holds, so the writer cannot finish until the peer
    // starts to read, and the peer does that after counting 20 interruptions.
    std::vector<uint8_t> data(1 << 18, 0x5A);
    InputRig rig;
    Ended ended;
    ended.Attach(rig.connection());
    rig.connection().InitWithFileHandle(pair.fds[0], nullptr, DefaultProfile(), nullptr);
    // Taken here because this thread does the writing; inside the lambda the call would name the
    // peer thread.
    const pthread_t writer = ::pthread_self();
    // The counter is global, so a repeated run in the same process would otherwise start with the
    // old count and skip the interruptions.
    g_interruptions = 0;
    std::vector<uint8_t> got;
    std::thread peer([&] {
        // Interrupt the writer while it waits for room, then take the bytes.
        while (g_interruptions < 20)
            ::pthread_kill(writer, SIGUSR1), std::this_thread::yield();
        // The loop above waits for the handler's count and not for a number of signals sent, since
        // several pending SIGUSR1 can merge into one.
        got = pair.ReadAll(data.size());
    });
    EXPECT_TRUE(rig.connection().WriteBytes(data.data(), static_cast<uint32_t>(data.size())));
    // The join has to come before the old handling is restored: the peer sends SIGUSR1, and its
    // default action would end the process.
    peer.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(got, data);
    EXPECT_TRUE(ended.reasons.empty());
}

// Writing to a closed peer normally raises SIGPIPE, which would kill the test process. That the
// test gets as far as its checks is part of what it shows.
TEST(RFBConnection, APeerThatClosedEndsTheConnectionWithoutSigpipe)
{
    SocketPair pair;
    InputRig rig;
    Ended ended;
    ended.Attach(rig.connection());
    FakeWindow window(rig.connection());
    rig.connection().SetWindow(&window);
    rig.connection().InitWithFileHandle(pair.fds[0], nullptr, DefaultProfile(), nullptr);
    ::close(pair.fds[1]);
    // Stops the destructor from closing this number again, which by then could belong to another
    // descriptor.
    pair.fds[1] = -1;
    const uint8_t bytes[3] = {1, 2, 3};
    EXPECT_FALSE(rig.connection().WriteBytes(bytes, 3));
    ASSERT_EQ(ended.reasons.size(), 1u);
    EXPECT_EQ(ended.reasons[0], std::optional<std::string>("ServerClosed"));
    // The fake window answers Close with WindowWillClose, which leads back into the connection
    // while it is ending. There is still one close and one reason.
    EXPECT_EQ(window.closes, 1);
    // The handle is -1 from here on, which marks the connection as having no descriptor.
    EXPECT_EQ(rig.connection().ConnectionHandle(), -1);
    // Ended once: later writes and reads do nothing.
    EXPECT_FALSE(rig.connection().WriteBytes(bytes, 3));
    rig.connection().ReadAvailable();
    EXPECT_EQ(ended.reasons.size(), 1u);
}

TEST(RFBConnection, ReadsHandBytesToTheReaderUntilThePeerCloses)
{
    struct Reader : vncview::input::IRfbReader
    {
        // Takes at most step bytes and returns how many it took. The connection has to offer the
        // rest again: five bytes with a step of 2 are taken as 2, 2 and 1.
        size_t ReadBytes(const uint8_t* data, size_t length) override
        {
            const size_t n = std::min(length, step);
            got.insert(got.end(), data, data + n);
            return n;
        }
        size_t step = 2;
        std::vector<uint8_t> got;
    } reader;
    SocketPair pair;
    InputRig rig;
    Ended ended;
    ended.Attach(rig.connection());
    rig.connection().SetReader(&reader);
    rig.connection().InitWithFileHandle(pair.fds[0], nullptr, DefaultProfile(), nullptr);
    rig.connection().ReadAvailable(); // nothing there: no wait, no end
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(::write(pair.fds[1], bytes, 5), 5);
    rig.connection().ReadAvailable();
    EXPECT_EQ(reader.got, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    // A reader that takes nothing does not make the loop spin.
    reader.step = 0;
    // Called directly with bytes in hand. If the reader takes 0, the call has to return, and this
    // does not count as an end of the connection.
    rig.connection().ReadData(bytes, 5);
    EXPECT_TRUE(ended.reasons.empty());
    ::close(pair.fds[1]);
    pair.fds[1] = -1;
    // The peer's close is noticed on reading, and it gives the same reason as a failed write to a
    // closed peer.
    rig.connection().ReadAvailable();
    ASSERT_EQ(ended.reasons.size(), 1u);
    EXPECT_EQ(ended.reasons[0], std::optional<std::string>("ServerClosed"));
}

TEST(RFBConnection, OtherErrorsEndWithTheServerErrorText)
{
    InputRig rig;
    Ended ended;
    ended.Attach(rig.connection());
    // The error text replaces %@ in the template. The %s is there to show that the template is not
    // used as a printf format: it must come out unchanged.
    rig.connection().SetStrings(viewerprefs::StringTable(std::map<std::string, std::string>{{"ServerError", "Fehler: %@ (%s)"}}));
    // A valid descriptor that is not a socket, so the failure is ENOTSOCK and not the closed peer
    // that has its own reason.
    const int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    rig.connection().InitWithFileHandle(fd, nullptr, DefaultProfile(), nullptr);
    const uint8_t bytes[1] = {1};
    EXPECT_FALSE(rig.connection().WriteBytes(bytes, 1)); // not a socket
    ASSERT_EQ(ended.reasons.size(), 1u);
    EXPECT_EQ(ended.reasons[0], std::optional<std::string>(std::string("Fehler: ") + std::strerror(ENOTSOCK) + " (%s)"));
}

// Here the end starts at the window and not at the descriptor. The handler is called once with no
// text, which sets a wanted close apart from an error, and the window is not asked to close again.
TEST(RFBConnection, ClosingTheWindowEndsTheConnectionWithoutAReason)
{
    InputRig rig;
    Ended ended;
    ended.Attach(rig.connection());
    FakeWindow window(rig.connection());
    rig.connection().SetWindow(&window);
    rig.connection().WindowWillClose();
    ASSERT_EQ(ended.reasons.size(), 1u);
    EXPECT_FALSE(ended.reasons[0].has_value());
    EXPECT_EQ(window.closes, 0); // already closing
}

} // namespace
