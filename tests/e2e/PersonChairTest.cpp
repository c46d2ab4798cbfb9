// A person takes the chair and gives a participant the word with the real program, through the
// X server's pointer and keyboard only: demo asks for the chair from the meeting window's menu,
// types the chair password into the sheet, and from the participants list's menu lets alice
// speak with her camera ("Broadcast Audio and Video"). Alice's program, with the synthetic
// camera and a sound server of the test's own (the item asks for a participant with audio),
// sends its video once the room's grant reaches the media server, and demo's window shows it in
// a tile of its own.
#include "E2eSupport.h"
#include "PersonSession.h"

#include "PollUntil.h"
#include "PulseDaemon.h"

#include <QHash>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace
{

using e2etest::kSheetTitle;
using e2etest::PersonClient;
using e2etest::PersonSite;
using e2etest::XInput;
using kes_test::PollUntil;

constexpr int kDemoID = 1001;
constexpr int kAliceID = 1002;
constexpr int kCarolID = 1004;
constexpr int kChairPuppetID = 7002;
constexpr int kObserverID = 7009;
constexpr int kChat = 6612;
// Longer than any busy machine keeps a chat line, far shorter than a room that stalls.
constexpr std::chrono::seconds kStallBound(60);

// The participants list's rows (30 high, below its title and tabs): demo's own first, then the
// others as they came, the loopback camera (in the room from its start) before alice.
constexpr int kAliceRow = 2;
QPoint RowPoint(const QRect& frame, int row)
{
    return frame.topLeft() + QPoint(60, 134 + 30 * row);
}

// "Broadcast Audio and Video", the menu's third item, from the corner where the menu opens.
constexpr QPoint kBroadcastAudioAndVideo(40, 54);
// "Allow Speaking", the menu's fourth item.
constexpr QPoint kAllowSpeaking(40, 79);
// "Main Speaker", the menu's fifth item, below a separator.
constexpr QPoint kMainSpeaker(40, 104);

// The chat's message field and transcript, from the meeting window's top-left corner.
constexpr QPoint kChatField(120, 660);
constexpr QRect kChatTranscript(4, 404, 232, 194);

// The video column's four tiles, right of the data area.
QList<QRect> VideoTiles(const QRect& frame)
{
    QList<QRect> tiles;
    for (int i = 0; i < 4; ++i)
        tiles.push_back(QRect(frame.topLeft() + QPoint(834, 115 + 147 * i), QSize(186, 136)));
    return tiles;
}

// The share of the picture's pixels that have its most common colour.
double PlainShare(const QImage& picture)
{
    QHash<QRgb, int> counts;
    int most = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            most = std::max(most, ++counts[picture.pixel(x, y)]);
    return picture.isNull() ? 1.0
                            : static_cast<double>(most) / (picture.width() * picture.height());
}

// How many tiles show video: a picture that covers the tile (not the plain tile of a
// participant without one, nor its turning wait indicator) and changes within a second or so.
int TilesWithVideo(XInput& hand, const QRect& frame)
{
    const QList<QRect> tiles = VideoTiles(frame);
    QList<QImage> first;
    for (const QRect& tile : tiles)
        first.push_back(hand.Grab(tile));
    QList<bool> moved(tiles.size(), false);
    for (int round = 0; round < 8; ++round)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        for (qsizetype i = 0; i < tiles.size(); ++i)
            moved[i] = moved[i] || e2etest::DifferentPixels(hand.Grab(tiles[i]), first[i]) > 200;
    }
    int shown = 0;
    for (qsizetype i = 0; i < tiles.size(); ++i)
        shown += moved[i] && PlainShare(first[i]) < 0.5 ? 1 : 0;
    return shown;
}

// A sheet or message of the client: the window titled with the product's name alone that
// `accept`s.
std::optional<XInput::Window> Sheet(PersonClient& client,
                                    const std::function<bool(const QRect&)>& accept)
{
    return client.WaitForWindow(kSheetTitle, [&](const XInput::Window& window)
                                { return window.title == kSheetTitle && accept(window.frame); });
}

// Meeting > Request Chair in the client's meeting window, the password typed into the sheet that
// asks for it, and the sheet that says so closed: the client is the chair then.
void TakeChair(PersonSite& site, PersonClient& client, int userID)
{
    XInput& hand = client.Input();
    const std::optional<XInput::Window> meeting = client.MeetingWindow();
    ASSERT_TRUE(meeting);
    hand.Activate(meeting->id);
    ASSERT_TRUE(e2etest::ChooseMenuItem(client, *meeting, 1, 0)) << hand.Titles().join(" | ").toStdString();
    const std::optional<XInput::Window> password =
        Sheet(client, [](const QRect& sheet) { return sheet.height() >= 100; });
    if (!password)
        e2etest::GrabDisplay(e2etest::UiOutputFile("PersonChair-no-password"));
    ASSERT_TRUE(password) << hand.Titles().join(" | ").toStdString();
    e2etest::GrabDisplay(e2etest::UiOutputFile("PersonChair-password"));
    hand.Activate(password->id);
    hand.Type(QStringLiteral("chair"));
    hand.Key(QStringLiteral("Return"));
    // "You are now the chair.", closed with its one button.
    const std::optional<XInput::Window> told = Sheet(
        client, [](const QRect& sheet) { return sheet.height() < 100 && sheet.width() >= 150; });
    ASSERT_TRUE(told) << hand.Titles().join(" | ").toStdString();
    EXPECT_EQ(site.Puppet(QStringLiteral("record %1").arg(userID)),
              QStringLiteral("puppet: record %1 right 3 audio 0 data 0").arg(userID));
    hand.Activate(told->id);
    hand.Key(QStringLiteral("Return"));
    const bool closed = client.WaitForNoSheet();
    e2etest::GrabDisplay(e2etest::UiOutputFile("PersonChair-told"));
    ASSERT_TRUE(closed) << hand.Titles().join(" | ").toStdString();
    hand.Activate(meeting->id);
}

// Opens the participants list's menu on that row of the meeting window and clicks the item at
// `item` from the menu's corner.
void ChooseRowItem(PersonClient& client, const QRect& frame, int row, QPoint item, const QString& picture)
{
    XInput& hand = client.Input();
    const QPoint at = RowPoint(frame, row);
    // A right-click that reaches the window while its last menu is still going away is taken by
    // that menu, on a busy machine: a person whose menu does not come clicks again.
    std::optional<XInput::Window> menu;
    for (int attempt = 0; attempt < 3 && !menu; ++attempt)
    {
        hand.Click(at, 3);
        menu = client.WaitForWindow(
            kSheetTitle,
            [&](const XInput::Window& window) { return (window.frame.topLeft() - at).manhattanLength() <= 4; },
            std::chrono::seconds(40));
    }
    e2etest::GrabDisplay(e2etest::UiOutputFile(picture));
    ASSERT_TRUE(menu) << "no menu on row " << row;
    hand.Click(at + item);
}

TEST(PersonChair, TheChairLetsAliceSpeakAndHerCameraShowsOnDemosWindow)
{
    kes_test::PulseDaemon sound;
    ASSERT_TRUE(sound.Start());
    // The site as a person's start script starts it: no grant of the media server's own, so
    // alice's camera reaches demo only because the room tells its media server of the grant.
    PersonSite site;
    ASSERT_TRUE(site.Start()) << site.Server().Transcript().toStdString();
    PersonClient alice(site, "alice");
    ASSERT_TRUE(alice.Start({}, {{QStringLiteral("KES_SYNTHETIC_CAMERA"), QStringLiteral("1")}}));
    ASSERT_TRUE(alice.LogIn("alice", "alice")) << alice.ErrorOutput().toStdString();
    PersonClient demo(site, "demo");
    ASSERT_TRUE(demo.Start());
    ASSERT_TRUE(demo.LogIn("demo", "demo")) << demo.ErrorOutput().toStdString();
    XInput& hand = demo.Input();
    ASSERT_NO_FATAL_FAILURE(TakeChair(site, demo, kDemoID));
    const std::optional<XInput::Window> meeting = demo.MeetingWindow();
    ASSERT_TRUE(meeting);
    const QRect frame = meeting->frame;

    EXPECT_EQ(TilesWithVideo(hand, frame), 1)
        << "the loopback camera's tile alone shows video before";
    ASSERT_NO_FATAL_FAILURE(
        ChooseRowItem(demo, frame, kAliceRow, kBroadcastAudioAndVideo, QStringLiteral("PersonChair-menu")));
    EXPECT_TRUE(PollUntil(
        [&]
        {
            return site.Puppet(QStringLiteral("record %1").arg(kAliceID)) ==
                   QStringLiteral("puppet: record %1 right 2 audio 2 data 0").arg(kAliceID);
        },
        std::chrono::seconds(30)))
        << "alice may not speak";

    // Alice's camera in a tile of its own beside the loopback camera's.
    const bool shown =
        PollUntil([&] { return TilesWithVideo(hand, frame) == 2; }, std::chrono::minutes(1));
    e2etest::GrabDisplay(e2etest::UiOutputFile("PersonChair-video"));
    if (!shown)
        if (const std::optional<XInput::Window> own = alice.MeetingWindow())
        {
            hand.Activate(own->id);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            e2etest::GrabDisplay(e2etest::UiOutputFile("PersonChair-alice"));
        }
    EXPECT_TRUE(shown) << "alice's camera does not show on demo's window\n"
                       << site.Server().Transcript().right(6000).toStdString();
}

// How many chat lines the site's scripted participant has been pushed; -1 when it does not say.
int ChatLinesOf(PersonSite& site, int puppet)
{
    const QString prefix = QStringLiteral("puppet: received %1 %2 ").arg(puppet).arg(kChat);
    const QString answer = site.Puppet(QStringLiteral("received %1 %2").arg(puppet).arg(kChat)).value_or(QString());
    bool number = false;
    const int count = answer.startsWith(prefix) ? answer.mid(prefix.size()).toInt(&number) : -1;
    return number ? count : -1;
}

// Types a line into the client's chat message field and sends it with Return; when it was sent.
std::chrono::steady_clock::time_point SendChat(PersonClient& client, const QString& line)
{
    XInput& hand = client.Input();
    const std::optional<XInput::Window> meeting = client.MeetingWindow();
    if (meeting)
    {
        hand.Activate(meeting->id);
        hand.Click(meeting->frame.topLeft() + kChatField);
        hand.Type(line);
    }
    const auto sent = std::chrono::steady_clock::now();
    hand.Key(QStringLiteral("Return"));
    return sent;
}

// Three people in the room; demo, the chair, makes itself and then alice main speaker (the room
// has one, so alice's turn ends demo's), and alice leaves. The room must not wait for her:
// demo's next chat line reaches the others at once.
TEST(PersonChair, AMainSpeakerWhoLeavesHoldsUpNobodysChat)
{
    PersonSite site;
    ASSERT_TRUE(site.Start()) << site.Server().Transcript().toStdString();
    PersonClient alice(site, "alice");
    ASSERT_TRUE(alice.Start());
    ASSERT_TRUE(alice.LogIn("alice", "alice")) << alice.ErrorOutput().toStdString();
    PersonClient carol(site, "carol");
    ASSERT_TRUE(carol.Start());
    ASSERT_TRUE(carol.LogIn("carol", "carol")) << carol.ErrorOutput().toStdString();
    PersonClient demo(site, "demo");
    ASSERT_TRUE(demo.Start());
    ASSERT_TRUE(demo.LogIn("demo", "demo")) << demo.ErrorOutput().toStdString();
    ASSERT_TRUE(site.WaitForEntered(4)) << "three clients and the loopback camera";

    // Carol's window on the left, the others' on the right, clear of her chat's transcript.
    const std::optional<QRect> carolFrame = e2etest::MoveMeetingWindow(carol, QPoint(0, 0));
    ASSERT_TRUE(carolFrame);
    ASSERT_TRUE(e2etest::MoveMeetingWindow(alice, QPoint(896, 0)));
    ASSERT_TRUE(e2etest::MoveMeetingWindow(demo, QPoint(896, 0)));
    const QRect transcript = kChatTranscript.translated(carolFrame->topLeft());

    ASSERT_NO_FATAL_FAILURE(TakeChair(site, demo, kDemoID));
    const std::optional<XInput::Window> meeting = demo.MeetingWindow();
    ASSERT_TRUE(meeting);
    const QRect frame = meeting->frame;
    for (const auto& [row, user] : {std::pair{0, kDemoID}, std::pair{kAliceRow, kAliceID}})
    {
        ASSERT_NO_FATAL_FAILURE(
            ChooseRowItem(demo, frame, row, kMainSpeaker, QStringLiteral("PersonChair-main-%1").arg(user)));
        EXPECT_TRUE(PollUntil(
            [&]
            {
                return site.Puppet(QStringLiteral("record %1").arg(user)).value_or(QString()).endsWith(" data 2");
            },
            std::chrono::seconds(30)))
            << user << " is not main speaker";
    }

    // A scripted participant too, whose pushes the room records as it sends them: the time a
    // line takes to reach it is the room's own. It comes last, so that the rows above stay put.
    ASSERT_EQ(site.Puppet(QStringLiteral("join %1 Observer").arg(kObserverID)),
              QStringLiteral("puppet: joined %1").arg(kObserverID));

    // A first line reaches the observer while everybody is in.
    const int before = ChatLinesOf(site, kObserverID);
    ASSERT_GE(before, 0);
    SendChat(demo, QStringLiteral("Everybody here"));
    ASSERT_TRUE(PollUntil([&] { return ChatLinesOf(site, kObserverID) > before; }, std::chrono::minutes(1)));

    // Alice leaves the program as a person does: the meeting window's close, then "Leave".
    const std::optional<XInput::Window> own = alice.MeetingWindow();
    ASSERT_TRUE(own);
    alice.Input().Activate(own->id);
    alice.Input().Key(QStringLiteral("Alt+F4"));
    const std::optional<XInput::Window> leave =
        alice.WaitForWindow(kSheetTitle, [](const XInput::Window& window) { return window.title == kSheetTitle; });
    ASSERT_TRUE(leave) << alice.Input().Titles().join(" | ").toStdString();
    alice.Input().Activate(leave->id);
    alice.Input().Key(QStringLiteral("Return"));
    ASSERT_EQ(alice.WaitForExit(), std::optional<int>(0)) << alice.ErrorOutput().toStdString();

    // Demo's next line reaches the observer and carol's transcript. The fault this guards against
    // held the room for about three minutes; beside a full test run a line takes seconds at most,
    // so the bound tells a stalled room from a busy machine, and the time itself is recorded.
    const QImage shown = carol.Input().Grab(transcript);
    const auto sent = SendChat(demo, QStringLiteral("Alice has gone"));
    const bool arrived = PollUntil([&] { return ChatLinesOf(site, kObserverID) > before + 1; }, kStallBound);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    e2etest::GrabDisplay(e2etest::UiOutputFile("PersonChair-after-leave"));
    std::printf("the line after alice left reached the room's others in %lld ms\n", static_cast<long long>(took.count()));
    ::testing::Test::RecordProperty("LineAfterLeaveMilliseconds", static_cast<int>(took.count()));
    ASSERT_TRUE(arrived) << "the room held the line for " << took.count() << " ms: it stalled";
    EXPECT_TRUE(PollUntil([&] { return e2etest::DifferentPixels(carol.Input().Grab(transcript), shown) > 50; },
                          std::chrono::minutes(1)))
        << "carol's chat does not show the line";
}

// Where a row's microphone button shows (a participant with a sound device), from the row's
// point (RowPoint).
constexpr QRect kMicrophone(89, -12, 24, 24);

// Carol, without a sound device, asks to speak, and the room's chair declines. Alice comes in
// after that and takes the chair: her list shows a microphone for nobody (nobody has a sound
// device here), and "Allow Speaking" lets nobody speak, carol included. A joiner is told of the
// others' devices what those already present were told.
TEST(PersonChair, AJoinerAfterADeclineSeesNoMicrophoneAndCannotLetTheAskerSpeak)
{
    PersonSite site;
    ASSERT_TRUE(site.Start()) << site.Server().Transcript().toStdString();
    ASSERT_EQ(site.Puppet(QStringLiteral("join %1 Chair chair").arg(kChairPuppetID)),
              QStringLiteral("puppet: joined %1").arg(kChairPuppetID));
    PersonClient carol(site, "carol");
    ASSERT_TRUE(carol.Start());
    ASSERT_TRUE(carol.LogIn("carol", "carol")) << carol.ErrorOutput().toStdString();
    ASSERT_TRUE(site.WaitForEntered(3)) << "the loopback camera, the chair and carol";

    // Meeting > Request to Speak.
    const std::optional<XInput::Window> asking = carol.MeetingWindow();
    ASSERT_TRUE(asking);
    carol.Input().Activate(asking->id);
    ASSERT_TRUE(e2etest::ChooseMenuItem(carol, *asking, 1, 2)) << carol.Input().Titles().join(" | ").toStdString();
    const QString record = QStringLiteral("record %1").arg(kCarolID);
    const QString asked = QStringLiteral("puppet: record %1 right 2 audio 1 data 0").arg(kCarolID);
    const QString silent = QStringLiteral("puppet: record %1 right 2 audio 0 data 0").arg(kCarolID);
    ASSERT_TRUE(PollUntil([&] { return site.Puppet(record) == asked; }, std::chrono::minutes(1)))
        << "carol's request never reached the room";
    // The chair declines.
    ASSERT_EQ(site.Puppet(QStringLiteral("audiostate %1 %2 0").arg(kChairPuppetID).arg(kCarolID)),
              QStringLiteral("puppet: audiostate %1 0").arg(kCarolID));
    ASSERT_EQ(site.Puppet(record), silent);

    PersonClient alice(site, "alice");
    ASSERT_TRUE(alice.Start());
    ASSERT_TRUE(alice.LogIn("alice", "alice")) << alice.ErrorOutput().toStdString();
    ASSERT_TRUE(site.WaitForEntered(4));
    ASSERT_NO_FATAL_FAILURE(TakeChair(site, alice, kAliceID));
    const std::optional<XInput::Window> meeting = alice.MeetingWindow();
    ASSERT_TRUE(meeting);
    XInput& hand = alice.Input();
    const QRect frame = meeting->frame;

    // Alice's own row, then the loopback camera, the chair and carol: no microphone on any.
    constexpr int kRows = 4;
    hand.ParkPointer();
    const QImage list = e2etest::SettledPicture(QRect(frame.topLeft() + QPoint(0, 110), QSize(240, 30 * kRows + 40)),
                                                QStringLiteral("PersonChair-joiner-list"));
    ASSERT_FALSE(list.isNull());
    for (int row = 0; row < kRows; ++row)
    {
        const QRect place = kMicrophone.translated(RowPoint(frame, row) - frame.topLeft() - QPoint(0, 110));
        EXPECT_GT(PlainShare(list.copy(place)), 0.9) << "a microphone on row " << row;
    }

    // "Allow Speaking" on each of the others' rows: greyed, it leaves the menu up, which Escape
    // closes.
    for (int row = 1; row < kRows; ++row)
    {
        ASSERT_NO_FATAL_FAILURE(ChooseRowItem(alice, frame, row, kAllowSpeaking,
                                              QStringLiteral("PersonChair-joiner-menu-%1").arg(row)));
        const QList<XInput::Window> own = alice.OwnWindows();
        if (std::any_of(own.begin(), own.end(), [](const XInput::Window& window) { return window.popup; }))
            hand.Key(QStringLiteral("Escape"));
        ASSERT_TRUE(PollUntil(
            [&]
            {
                const QList<XInput::Window> shown = alice.OwnWindows();
                return std::none_of(shown.begin(), shown.end(), [](const XInput::Window& window) { return window.popup; });
            },
            std::chrono::minutes(1)));
    }
    // A chat line after the clicks reaches the chair: the room has handled all that alice's
    // program sent before it, and carol still may not speak.
    const int before = ChatLinesOf(site, kChairPuppetID);
    ASSERT_GE(before, 0);
    SendChat(alice, QStringLiteral("Anyone there?"));
    ASSERT_TRUE(PollUntil([&] { return ChatLinesOf(site, kChairPuppetID) > before; }, std::chrono::minutes(1)));
    EXPECT_EQ(site.Puppet(record), silent) << "the late chair let carol speak without a sound device";
}

} // namespace
