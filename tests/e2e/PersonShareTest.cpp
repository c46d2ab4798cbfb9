// A person shares the desktop with the real program and stops again, through the X server's
// pointer only, while a second person's program watches: made presenter by the room's chair,
// demo clicks the tool bar's share button; the meeting window goes out of the way (minimised)
// and alice's window shows demo's desktop. Demo brings the window back and clicks the button,
// now "Stop Sharing": the window answers at once (the button is the share button again within
// a second of the click, which a stop that waits on the host's threads on the window's own
// thread would miss), and alice's viewer ends. With the share gone neither window stays full
// screen on an empty data area: both go back to their own frames.
#include "E2eSupport.h"
#include "PersonSession.h"

#include "PollUntil.h"

#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <thread>

namespace
{

using e2etest::kSheetTitle;
using e2etest::PersonClient;
using e2etest::PersonSite;
using e2etest::XInput;
using kes_test::PollUntil;

constexpr int kDemoID = 1001;
// The tool bar's blue, which the shared desktop shows wherever a meeting window's tool bar is.
const QColor kToolBarBlue(16, 126, 211);
// Enough of that blue for a tool bar's strip, even scaled down in the viewer.
constexpr int kDesktopShown = 2000;
constexpr int kDesktopGone = 200;
// The click's answer. The fault this guards against froze the sharer's window for good; measured
// alone the answer comes in a few hundred milliseconds, but beside a full test run its redraw took
// up to 4.4 s, so the bound tells a frozen window from a busy machine and the time itself is
// recorded, not held to a speed.
constexpr qint64 kAnswerBound = 10000;

// The share button is the tool bar's third item (70 wide), below the window's menu bar. The
// pointer rests on its caption; the icon above is what changes between share and stop, and no
// tool tip (which shows below the pointer) covers it.
QPoint ShareButtonPointer(const QRect& frame)
{
    return frame.topLeft() + QPoint(175, 70);
}

QRect ShareButtonIcon(const QRect& frame)
{
    return QRect(frame.topLeft() + QPoint(155, 24), QSize(40, 30));
}

// The second item's icon, whose star fills once the user is the presenter.
QRect PresenterIcon(const QRect& frame)
{
    return QRect(frame.topLeft() + QPoint(85, 24), QSize(40, 30));
}

// A meeting window in full screen covers the test display (1920 x 1080); a window of its own
// frame is far smaller.
bool FullScreen(const QRect& frame)
{
    return frame.width() >= 1900;
}

// What the meeting window shows below its tool bar and tab strip: in full screen (alice follows
// the presenter's full data area) all of it, else the data area between the participants list
// and the video column.
QRect DataArea(const QRect& frame)
{
    if (FullScreen(frame))
        return frame.adjusted(0, 110, 0, 0);
    return QRect(frame.topLeft() + QPoint(240, 110), QSize(588, frame.height() - 140));
}

// The part of the display a window's rectangle covers, read again until two reads 150 ms apart
// agree (a hover's redraw has landed).
QImage Settled(XInput& hand, const QRect& area)
{
    QImage previous = hand.Grab(area);
    for (int i = 0; i < 40; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        QImage now = hand.Grab(area);
        if (e2etest::DifferentPixels(now, previous) == 0)
            return now;
        previous = now;
    }
    return previous;
}

// How many pixels of the picture lie near the pencil's green.
int GreenPixels(const QImage& picture)
{
    return e2etest::CountPixels(picture, QRect(QPoint(), picture.size()), e2etest::PencilGreen);
}

int ToolBarBluePixels(XInput& hand, const QRect& area)
{
    return e2etest::CountPixels(hand.Grab(area), QRect(QPoint(), area.size()),
                                [](const QColor& colour)
                                { return e2etest::Near(colour, kToolBarBlue); });
}

std::optional<XInput::Window> MeetingWindowOnScreen(PersonClient& client)
{
    for (const XInput::Window& window : client.OwnWindows())
        if (window.title.contains(e2etest::kClientWindowTitle) && window.frame.width() >= 800)
            return window;
    return std::nullopt;
}

// The site with the room's chair in it, the site's scripted participant 7002.
void StartWithChair(PersonSite& site)
{
    ASSERT_TRUE(site.Start()) << site.Server().Transcript().toStdString();
    ASSERT_EQ(site.Puppet("join 7002 Chair chair"), QStringLiteral("puppet: joined 7002"));
}

// The room's chair (the site's scripted participant 7002) makes demo the presenter; true once
// demo's tool bar says so (before that, a share would ask to request the right). A grant that
// came before demo's program knew the room's participants is made again.
bool BecomePresenter(PersonSite& site, PersonClient& demo)
{
    XInput& hand = demo.Input();
    const std::optional<XInput::Window> meeting = demo.MeetingWindow();
    if (!meeting)
        return false;
    hand.Activate(meeting->id);
    const QImage attendee = Settled(hand, PresenterIcon(meeting->frame));
    for (int grant = 0; grant < 6; ++grant)
    {
        if (site.Puppet(QStringLiteral("datastate 7002 %1 2").arg(kDemoID)) !=
            QStringLiteral("puppet: datastate %1 2").arg(kDemoID))
            return false;
        if (PollUntil([&] { return e2etest::DifferentPixels(hand.Grab(PresenterIcon(meeting->frame)), attendee) > 100; },
                      std::chrono::seconds(10)))
            return true;
    }
    return false;
}

// Demo clicks the tool bar's share button; true once the meeting window has gone out of the way.
bool StartSharing(PersonClient& demo)
{
    XInput& hand = demo.Input();
    const std::optional<XInput::Window> meeting = demo.MeetingWindow();
    if (!meeting)
        return false;
    hand.Activate(meeting->id);
    hand.Click(ShareButtonPointer(meeting->frame));
    return PollUntil([&] { return !MeetingWindowOnScreen(demo); }, std::chrono::seconds(30));
}

// The client's meeting window once it is on screen and has stopped moving (a window brought back
// takes the full data area it shows, full screen, a moment later).
std::optional<XInput::Window> SettledMeetingWindow(PersonClient& client)
{
    std::optional<XInput::Window> meeting;
    int unchanged = 0;
    QRect last;
    PollUntil(
        [&]
        {
            meeting = MeetingWindowOnScreen(client);
            unchanged = meeting && meeting->frame == last ? unchanged + 1 : 0;
            last = meeting ? meeting->frame : QRect();
            return unchanged >= 8;
        },
        std::chrono::seconds(60));
    return unchanged >= 8 ? meeting : std::nullopt;
}

// Waits until the client's meeting window is on screen at its own frame, not full screen.
bool Windowed(PersonClient& client)
{
    return PollUntil(
        [&]
        {
            const std::optional<XInput::Window> window = MeetingWindowOnScreen(client);
            return window && !FullScreen(window->frame);
        },
        std::chrono::seconds(30));
}

TEST(PersonShare, TheSharersWindowAnswersTheStopAtOnceTheViewerEndsAndBothLeaveFullScreen)
{
    PersonSite site;
    ASSERT_NO_FATAL_FAILURE(StartWithChair(site));
    PersonClient alice(site, "alice");
    ASSERT_TRUE(e2etest::EnterAs(alice, "alice")) << alice.ErrorOutput().toStdString();
    PersonClient demo(site, "demo");
    ASSERT_TRUE(e2etest::EnterAs(demo, "demo")) << demo.ErrorOutput().toStdString();
    XInput& hand = demo.Input();
    std::optional<XInput::Window> meeting = demo.MeetingWindow();
    const std::optional<XInput::Window> watching = alice.MeetingWindow();
    ASSERT_TRUE(meeting && watching);
    ASSERT_TRUE(BecomePresenter(site, demo));
    hand.Activate(watching->id);
    EXPECT_LT(ToolBarBluePixels(hand, DataArea(watching->frame)), kDesktopGone)
        << "nothing is shared yet";

    // The button as it looks while nothing is shared, under the pointer and not: whether the
    // button takes the pointer as over it after its change is up to the window system.
    hand.Activate(meeting->id);
    hand.MoveTo(meeting->frame.center());
    const QImage shareIcon = Settled(hand, ShareButtonIcon(meeting->frame));
    hand.MoveTo(ShareButtonPointer(meeting->frame));
    const QImage shareIconHot = Settled(hand, ShareButtonIcon(meeting->frame));
    hand.Click(ShareButtonPointer(meeting->frame));
    e2etest::GrabDisplay(e2etest::UiOutputFile("PersonShare-clicked"));
    EXPECT_TRUE(PollUntil([&] { return !MeetingWindowOnScreen(demo); }, std::chrono::seconds(30)))
        << "the sharer's meeting window did not go out of the way";

    // Alice's window follows the presenter's full data area and shows the desktop there.
    std::optional<XInput::Window> viewer;
    const bool shown = PollUntil(
        [&]
        {
            viewer = MeetingWindowOnScreen(alice);
            return viewer && ToolBarBluePixels(hand, DataArea(viewer->frame)) >= kDesktopShown;
        },
        std::chrono::minutes(2));
    e2etest::GrabDisplay(e2etest::UiOutputFile("PersonShare-viewing"));
    ASSERT_TRUE(shown) << "alice's window does not show the shared desktop";
    EXPECT_FALSE(MeetingWindowOnScreen(demo)) << "the sharer's meeting window came back by itself";

    // Demo brings the window back from the task bar, as a person does, and stops.
    hand.Activate(meeting->id);
    // Back on screen the presenter's window takes the full data area it shares again (full
    // screen): the button is where the window is once it has stopped moving.
    meeting = SettledMeetingWindow(demo);
    ASSERT_TRUE(meeting);
    const QRect icon = ShareButtonIcon(meeting->frame);
    hand.MoveTo(meeting->frame.center());
    hand.MoveTo(ShareButtonPointer(meeting->frame));
    // The click is demo's only with demo's window in front of alice's.
    ASSERT_TRUE(PollUntil(
        [&]
        {
            const std::optional<XInput::Window> front =
                hand.WindowAt(ShareButtonPointer(meeting->frame));
            return front && front->id == meeting->id;
        },
        std::chrono::seconds(30)))
        << hand.Titles().join(" | ").toStdString();
    const QImage stopIcon = Settled(hand, icon);
    ASSERT_GT(std::min(e2etest::DifferentPixels(stopIcon, shareIcon),
                       e2etest::DifferentPixels(stopIcon, shareIconHot)),
              100)
        << "the button does not offer the stop";
    e2etest::GrabDisplay(e2etest::UiOutputFile("PersonShare-stopping"));
    hand.Press();
    QElapsedTimer answer;
    answer.start();
    hand.Release();
    // The share button's own picture again, give or take a pixel of the redraw. The window
    // leaves full screen as the share ends, so the button is looked for at its full-screen place
    // and, once the window has left it, at the window's new place on every look; asking for the
    // window's place takes longer than a look, so it is asked every fifth look only.
    const auto showsShareButton = [&](const QRect& place)
    {
        const QImage now = hand.Grab(place);
        return std::min(e2etest::DifferentPixels(now, shareIcon), e2etest::DifferentPixels(now, shareIconHot)) <=
               12;
    };
    int looks = 0;
    std::optional<QRect> movedTo;
    const bool answered = PollUntil(
        [&]
        {
            if (showsShareButton(icon))
                return true;
            if (++looks % 5 == 0)
            {
                const std::optional<XInput::Window> current = MeetingWindowOnScreen(demo);
                if (current && current->frame != meeting->frame)
                    movedTo = current->frame;
            }
            return movedTo && showsShareButton(ShareButtonIcon(*movedTo));
        },
        std::chrono::seconds(20), std::chrono::milliseconds(2));
    const qint64 milliseconds = answer.elapsed();
    e2etest::GrabDisplay(e2etest::UiOutputFile("PersonShare-stopped"));
    ASSERT_TRUE(answered) << "the button never showed the share button again";
    std::cout << "stop answered after " << milliseconds << " ms\n";
    ::testing::Test::RecordProperty("StopAnswerMilliseconds", static_cast<int>(milliseconds));
    EXPECT_LT(milliseconds, kAnswerBound);

    // Alice's viewer ends: the desktop leaves her window.
    hand.Activate(watching->id);
    const bool ended = PollUntil(
        [&]
        {
            viewer = MeetingWindowOnScreen(alice);
            return viewer && ToolBarBluePixels(hand, DataArea(viewer->frame)) < kDesktopGone;
        },
        std::chrono::minutes(1));
    e2etest::GrabDisplay(e2etest::UiOutputFile("PersonShare-ended"));
    EXPECT_TRUE(ended) << "alice's window still shows the shared desktop";

    // Both windows leave full screen with the share they showed.
    EXPECT_TRUE(Windowed(alice)) << "alice's window stays full screen after the share";
    EXPECT_TRUE(Windowed(demo)) << "demo's window stays full screen after the share";
    e2etest::GrabDisplay(e2etest::UiOutputFile("PersonShare-windowed"));
}

// The chat's transcript, from the meeting window's top-left corner, and the page of an open board
// in the data area.
constexpr QRect kChatTranscript(4, 404, 232, 194);
constexpr QRect kBoardPage(241, 142, 580, 420);

// The chair makes another participant main speaker while demo shares: the share ends with demo's
// turn, and both sides are told why. Demo's window comes back from out of the way with a message;
// alice's chat says that demo's share ended because demo is no longer the main speaker.
TEST(PersonShare, AnotherMainSpeakerEndsTheShareAndTheSharerAndTheViewerAreTold)
{
    PersonSite site;
    ASSERT_NO_FATAL_FAILURE(StartWithChair(site));
    PersonClient alice(site, "alice");
    ASSERT_TRUE(e2etest::EnterAs(alice, "alice")) << alice.ErrorOutput().toStdString();
    PersonClient demo(site, "demo");
    ASSERT_TRUE(e2etest::EnterAs(demo, "demo")) << demo.ErrorOutput().toStdString();
    ASSERT_TRUE(site.WaitForEntered(4)) << "the loopback camera, the chair, alice and demo";
    ASSERT_TRUE(BecomePresenter(site, demo));
    XInput& hand = alice.Input();

    // Alice's transcript as it stands once demo's arrival and turn have been told.
    const std::optional<XInput::Window> watching = alice.MeetingWindow();
    ASSERT_TRUE(watching);
    hand.Activate(watching->id);
    hand.ParkPointer();
    const QImage told = e2etest::SettledPicture(kChatTranscript.translated(watching->frame.topLeft()),
                                                QStringLiteral("PersonShare-turn-transcript-before"));
    ASSERT_FALSE(told.isNull());

    ASSERT_TRUE(StartSharing(demo)) << "the sharer's meeting window did not go out of the way";
    ASSERT_TRUE(PollUntil(
        [&]
        {
            const std::optional<XInput::Window> viewer = MeetingWindowOnScreen(alice);
            return viewer && ToolBarBluePixels(hand, DataArea(viewer->frame)) >= kDesktopShown;
        },
        std::chrono::minutes(2)))
        << "alice's window does not show the shared desktop";

    // The chair makes itself main speaker.
    ASSERT_EQ(site.Puppet("datastate 7002 7002 2"), QStringLiteral("puppet: datastate 7002 2"));

    // Demo's window comes back with the message.
    const std::optional<XInput::Window> message =
        demo.WaitForWindow(kSheetTitle, [](const XInput::Window& window) { return window.title == kSheetTitle; });
    e2etest::GrabDisplay(e2etest::UiOutputFile("PersonShare-turn-sharer"));
    ASSERT_TRUE(message) << "the sharer is not told: " << demo.Input().Titles().join(" | ").toStdString();
    EXPECT_TRUE(MeetingWindowOnScreen(demo)) << "the sharer's meeting window stays out of the way";

    // Alice's viewer ends, and her chat says why.
    ASSERT_TRUE(Windowed(alice)) << "alice's window stays full screen after the share";
    const std::optional<XInput::Window> viewer = MeetingWindowOnScreen(alice);
    ASSERT_TRUE(viewer);
    const QRect transcript = kChatTranscript.translated(viewer->frame.topLeft());
    hand.Activate(viewer->id);
    hand.ParkPointer();
    const bool line = PollUntil([&] { return e2etest::DifferentPixels(hand.Grab(transcript), told) > 50; },
                                std::chrono::minutes(1));
    e2etest::GrabDisplay(e2etest::UiOutputFile("PersonShare-turn-viewer"));
    EXPECT_TRUE(line) << "the viewer is not told why the share ended";
    EXPECT_LT(ToolBarBluePixels(hand, DataArea(viewer->frame)), kDesktopGone);
}

// A board drawn on, then a desktop share that comes and goes, and only then brian comes in: his
// window shows the board at once, without a click on its tab, as it does in a room where no
// share has run.
TEST(PersonShare, AJoinerAfterAShareCameAndWentSeesTheBoardWithoutAClick)
{
    PersonSite site;
    ASSERT_NO_FATAL_FAILURE(StartWithChair(site));
    PersonClient demo(site, "demo");
    ASSERT_TRUE(e2etest::EnterAs(demo, "demo")) << demo.ErrorOutput().toStdString();
    ASSERT_TRUE(site.WaitForEntered(3)) << "the loopback camera, the chair and demo";
    ASSERT_TRUE(BecomePresenter(site, demo));
    XInput& hand = demo.Input();

    // A pencil stroke across the board's page.
    ASSERT_TRUE(demo.OpenBoard()) << hand.Titles().join(" | ").toStdString();
    std::optional<XInput::Window> meeting = demo.MeetingWindow();
    ASSERT_TRUE(meeting);
    const QRect page = kBoardPage.translated(meeting->frame.topLeft());
    hand.Drag(page.topLeft() + QPoint(60, 200), page.topRight() + QPoint(-60, 200));
    ASSERT_TRUE(PollUntil([&] { return GreenPixels(hand.Grab(page)) > 100; }, std::chrono::minutes(1)))
        << "the stroke does not show on demo's page";

    // The share, and its stop from the window brought back.
    ASSERT_TRUE(StartSharing(demo)) << "the sharer's meeting window did not go out of the way";
    hand.Activate(meeting->id);
    meeting = SettledMeetingWindow(demo);
    ASSERT_TRUE(meeting);
    ASSERT_TRUE(PollUntil(
        [&]
        {
            const std::optional<XInput::Window> front = hand.WindowAt(ShareButtonPointer(meeting->frame));
            return front && front->id == meeting->id;
        },
        std::chrono::seconds(30)));
    hand.Click(ShareButtonPointer(meeting->frame));
    ASSERT_TRUE(Windowed(demo)) << "demo's window stays full screen after the share";
    e2etest::GrabDisplay(e2etest::UiOutputFile("PersonShare-board-stopped"));

    // Brian comes in and sees the stroke without a click, his window beside demo's.
    ASSERT_TRUE(e2etest::MoveMeetingWindow(demo, QPoint(0, 0)));
    PersonClient brian(site, "brian");
    ASSERT_TRUE(e2etest::EnterAs(brian, "brian")) << brian.ErrorOutput().toStdString();
    const std::optional<QRect> joined = e2etest::MoveMeetingWindow(brian, QPoint(896, 0));
    ASSERT_TRUE(joined);
    brian.Input().ParkPointer();
    const QRect seen = kBoardPage.translated(joined->topLeft());
    const bool shown = PollUntil(
        [&]
        {
            const std::optional<XInput::Window> front = brian.Input().WindowAt(seen.center());
            return front && front->pid == brian.Process().processId() && GreenPixels(brian.Input().Grab(seen)) > 100;
        },
        std::chrono::minutes(1));
    e2etest::GrabDisplay(e2etest::UiOutputFile("PersonShare-board-joiner"));
    EXPECT_TRUE(shown) << "the joiner's board stays blank until its tab is clicked";
}

} // namespace
