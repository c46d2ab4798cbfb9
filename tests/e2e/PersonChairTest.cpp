// A person takes the chair and gives a participant the word with the real program, through the
// X server's pointer and keyboard only: demo asks for the chair from the meeting window's menu,
// types the chair password into the sheet, and from the participants list's menu lets alice
// speak with her camera ("Broadcast Audio and Video"). Alice's program, with the synthetic
// camera and a sound server of the test's own (the item asks for a participant with audio),
// sends its video, and demo's window shows it in a tile of its own.
#include "E2eSupport.h"
#include "PersonSession.h"

#include "PollUntil.h"
#include "PulseDaemon.h"

#include <QHash>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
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

// The participants list's rows (30 high, below its title and tabs): demo's own first, then the
// others as they came, the loopback camera (in the room from its start) before alice.
constexpr int kAliceRow = 2;
QPoint RowPoint(const QRect& frame, int row)
{
    return frame.topLeft() + QPoint(60, 134 + 30 * row);
}

// "Broadcast Audio and Video", the menu's third item, from the corner where the menu opens.
constexpr QPoint kBroadcastAudioAndVideo(40, 54);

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

TEST(PersonChair, TheChairLetsAliceSpeakAndHerCameraShowsOnDemosWindow)
{
    kes_test::PulseDaemon sound;
    ASSERT_TRUE(sound.Start());
    PersonSite site;
    // The site's media server lets each client send its first camera (video, 2, source "0"): the
    // room's word decides whether it does.
    ASSERT_TRUE(site.Start({QStringLiteral("--grant"), QStringLiteral("2:0")}))
        << site.Server().Transcript().toStdString();
    PersonClient alice(site, "alice");
    ASSERT_TRUE(alice.Start({}, {{QStringLiteral("KES_SYNTHETIC_CAMERA"), QStringLiteral("1")}}));
    ASSERT_TRUE(alice.LogIn("alice", "alice")) << alice.ErrorOutput().toStdString();
    PersonClient demo(site, "demo");
    ASSERT_TRUE(demo.Start());
    ASSERT_TRUE(demo.LogIn("demo", "demo")) << demo.ErrorOutput().toStdString();
    XInput& hand = demo.Input();
    const std::optional<XInput::Window> meeting = demo.MeetingWindow();
    ASSERT_TRUE(meeting);
    const QRect frame = meeting->frame;
    hand.Activate(meeting->id);

    // Meeting > Request Chair, then the password in the sheet that asks for it.
    e2etest::ChooseMenuItem(hand, *meeting, 1, 0);
    const std::optional<XInput::Window> password =
        Sheet(demo, [](const QRect& sheet) { return sheet.height() >= 100; });
    ASSERT_TRUE(password) << hand.Titles().join(" | ").toStdString();
    e2etest::GrabDisplay(e2etest::UiOutputFile("PersonChair-password"));
    hand.Activate(password->id);
    hand.Type(QStringLiteral("chair"));
    hand.Key(QStringLiteral("Return"));
    // "You are now the chair.", closed with its one button.
    const std::optional<XInput::Window> told = Sheet(
        demo, [](const QRect& sheet) { return sheet.height() < 100 && sheet.width() >= 150; });
    ASSERT_TRUE(told) << hand.Titles().join(" | ").toStdString();
    EXPECT_EQ(site.Puppet(QStringLiteral("record %1").arg(kDemoID)),
              QStringLiteral("puppet: record %1 right 3 audio 0 data 0").arg(kDemoID));
    hand.Activate(told->id);
    hand.Key(QStringLiteral("Return"));
    const bool closed = demo.WaitForNoSheet();
    e2etest::GrabDisplay(e2etest::UiOutputFile("PersonChair-told"));
    ASSERT_TRUE(closed) << hand.Titles().join(" | ").toStdString();

    hand.Activate(meeting->id);
    EXPECT_EQ(TilesWithVideo(hand, frame), 1)
        << "the loopback camera's tile alone shows video before";
    const QPoint row = RowPoint(frame, kAliceRow);
    hand.Click(row, 3);
    const std::optional<XInput::Window> menu =
        demo.WaitForWindow(kSheetTitle, [&](const XInput::Window& window)
                           { return (window.frame.topLeft() - row).manhattanLength() <= 4; });
    e2etest::GrabDisplay(e2etest::UiOutputFile("PersonChair-menu"));
    ASSERT_TRUE(menu) << "no menu on alice's row";
    hand.Click(row + kBroadcastAudioAndVideo);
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

} // namespace
