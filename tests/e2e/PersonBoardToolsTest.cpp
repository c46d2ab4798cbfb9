// A presenter draws with each drawing tool of the annotation palette, as a person does, while a
// second client of the room looks on: the tool is chosen with one click on the palette (and, for a
// variant, one more in the pop-over that opens beside it), then one drag on the page makes the
// shape (for text: a drag for the box, typed characters and Return; for a picture: its path typed
// into the open panel and Return). Each shape shows on the presenter's page and on the other
// client's page. The first drag after each choice counts: a pop-over left open closes at the
// press on the page, and that press starts the shape. Last, the eraser dragged over the pencil's
// stroke takes it off both pages.
//
// Both meeting windows open at the same place; the person drags them apart by their title bars
// first, so that both pages are on the display together.
#include "E2eSupport.h"
#include "PersonSession.h"
#include "PictureContent.h"
#include "PollUntil.h"
#include "TempDir.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace
{

using e2etest::PersonClient;
using e2etest::PersonSite;
using e2etest::XInput;

// The page's top-left corner in the meeting window once a board is open (the palette's window
// lies on it), the open panel's file-name field from the panel's left and bottom edges, and the
// palette's buttons: 30 high, 2 apart, below a margin of 5.
const QPoint kPageInMeetingWindow(241, 142);
const QPoint kNameFieldInPanel(150, 54);
enum PaletteButton
{
    kEraser = 3,
    kPen = 4,
    kLine = 5,
    kRect = 6,
    kText = 7,
    kPicture = 8,
};
QPoint PaletteButtonCentre(const QRect& palette, int index)
{
    return palette.topLeft() + QPoint(palette.width() / 2, 5 + 32 * index + 15);
}
bool HasVariants(int button)
{
    return button == kPen || button == kLine || button == kRect;
}
// A pop-over opens at its button's right edge, centred on it; its variant buttons are 30 wide,
// 4 apart, inside a margin of 6.
QPoint VariantCentre(const QRect& palette, int button, int variant)
{
    return QPoint(palette.left() + 35 + 6 + 15 + 34 * variant,
                  PaletteButtonCentre(palette, button).y());
}

bool Green(const QColor& c)
{
    // The pencil's green, and the highlighter's half of it on the white page.
    return c.green() > 180 && c.green() - c.red() > 60 && c.green() - c.blue() > 60;
}
bool Dark(const QColor& c)
{
    return c.red() < 100 && c.green() < 100 && c.blue() < 100;
}
bool Magenta(const QColor& c)
{
    return c.red() > 200 && c.blue() > 200 && c.green() < 80;
}

enum class Gesture
{
    Drag,       // corner to corner of the area
    TypeText,   // a box dragged, "Kes" typed, Return
    ChooseFile, // the picture's path typed into the open panel, Return
    Across,     // down through the middle of the area
};

// A cell of the page, clear of the palette and of the pop-overs beside it; each shape has one of
// its own.
constexpr QRect Cell(int column, int row)
{
    return QRect(170 + 200 * column, 20 + 130 * row, 170, 110);
}

struct ToolRow
{
    const char* name;
    int button;
    int variant; // the variant clicked in the button's pop-over; -1: the pop-over is left open
    Gesture gesture;
    QRect area; // where the ink is looked for, on the page
    std::function<bool(const QColor&)> ink;
    bool erases; // the ink leaves the area
};

const ToolRow kRows[] = {
    {"pencil", kPen, -1, Gesture::Drag, Cell(0, 0), Green, false},
    {"highlighter", kPen, 1, Gesture::Drag, Cell(1, 0), Green, false},
    {"straight line", kLine, -1, Gesture::Drag, Cell(0, 1), Green, false},
    {"arrow", kLine, 1, Gesture::Drag, Cell(1, 1), Green, false},
    {"rectangle", kRect, -1, Gesture::Drag, Cell(0, 2), Green, false},
    {"rounded rectangle", kRect, 1, Gesture::Drag, Cell(1, 2), Green, false},
    {"ellipse", kRect, 2, Gesture::Drag, Cell(0, 3), Green, false},
    {"text", kText, -1, Gesture::TypeText, Cell(1, 3), Dark, false},
    // A picture goes to the page's top-left corner, under the presenter's palette in part.
    {"picture", kPicture, -1, Gesture::ChooseFile, QRect(50, 10, 50, 50), Magenta, false},
    // Over the pencil's stroke.
    {"eraser", kEraser, -1, Gesture::Across, Cell(0, 0), Green, true},
};

// Brings the client's meeting window to the front and drags it by its title bar (the window
// manager's, above the window) until its left edge is at `left`; a drag that came before the
// window manager was ready is made again, as a person would. The title bar is taken at its end
// on the side the window leaves, which a window moved the other way earlier does not cover.
// False when it does not get there.
bool MoveMeetingWindow(PersonClient& client, int left)
{
    XInput& hand = client.Input();
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const std::optional<XInput::Window> window = client.MeetingWindow();
        if (!window)
            return false;
        if (window->frame.left() == left)
            return true;
        hand.Activate(window->id);
        const int along =
            left < window->frame.left() ? window->frame.left() + 100 : window->frame.right() - 100;
        const QPoint grip(along, window->frame.top() - 10);
        hand.Drag(grip, grip + QPoint(left - window->frame.left(), 0));
        if (kes_test::PollUntil(
                [&]
                {
                    const std::optional<XInput::Window> moved = client.MeetingWindow();
                    return moved && moved->frame.left() == left;
                },
                std::chrono::seconds(5)))
            return true;
    }
    return false;
}

// How many pixels of two pictures of one size differ.
int Differing(const QImage& one, const QImage& other)
{
    if (one.size() != other.size())
        return one.width() * one.height();
    int count = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x)
            count += one.pixel(x, y) != other.pixel(x, y) ? 1 : 0;
    return count;
}

// Waits until the area of the display has changed from `before` and holds still (but for a
// blinking text cursor): a window that was just put there has drawn itself.
bool WaitUntilDrawn(const QRect& area, const QImage& before)
{
    const QImage under = before.copy(area);
    QImage last;
    return kes_test::PollUntil(
        [&]
        {
            const QImage now =
                e2etest::GrabDisplay(e2etest::UiOutputFile("PersonBoardTools-drawing")).copy(area);
            const bool drawn = !now.isNull() &&
                               Differing(now, under) > area.width() * area.height() / 4 &&
                               Differing(now, last) < 100;
            last = now;
            return drawn;
        },
        std::chrono::seconds(60));
}

class PersonBoardTools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site.Start()) << site.Server().Transcript().toStdString();
        ASSERT_EQ(site.Puppet("join 7002 Chair chair"), QStringLiteral("puppet: joined 7002"));
        for (auto [client, user] : {std::pair{&demo, "demo"}, std::pair{&alice, "alice"}})
        {
            ASSERT_TRUE(client->Start());
            ASSERT_TRUE(client->LogIn(user, user))
                << client->Input().Titles().join(" | ").toStdString() << "\n"
                << client->ErrorOutput().toStdString();
        }
        // The loopback camera, the chair, demo and alice.
        ASSERT_TRUE(site.WaitForEntered(4));
        ASSERT_EQ(site.Puppet("datastate 7002 1001 2"), QStringLiteral("puppet: datastate 1001 2"));
        QImage magenta(160, 100, QImage::Format_RGB32);
        magenta.fill(Qt::magenta);
        ASSERT_TRUE(magenta.save(picture));
    }

    // Where the client's page lies on the display.
    QPoint PageOf(PersonClient& client)
    {
        const std::optional<XInput::Window> meeting = client.MeetingWindow();
        return meeting ? meeting->frame.topLeft() + kPageInMeetingWindow : QPoint(-10000, -10000);
    }

    PersonSite site;
    PersonClient demo{site, "demo"};
    PersonClient alice{site, "alice"};
    // The picture the presenter inserts: plain magenta, in a folder of the test's own.
    kes_test::TempDir pictures{"kes-person-board-tools"};
    QString picture = QString::fromStdString(pictures.File("magenta.png"));
};

TEST_F(PersonBoardTools, EachToolsFirstDragShowsItsShapeOnBothPages)
{
    XInput& hand = demo.Input();
    // Side by side: the watcher's window at the left edge, the presenter's at the right.
    const int screenWidth = QGuiApplication::primaryScreen()->size().width();
    ASSERT_TRUE(MoveMeetingWindow(alice, 5));
    const std::optional<XInput::Window> presenting = demo.MeetingWindow();
    ASSERT_TRUE(presenting);
    ASSERT_TRUE(MoveMeetingWindow(demo, screenWidth - presenting->frame.width() - 5));
    ASSERT_EQ(PageOf(alice).x(), 5 + kPageInMeetingWindow.x())
        << "moved along with the presenter's window";

    const std::optional<XInput::Window> palette = demo.OpenBoard();
    ASSERT_TRUE(palette) << demo.Input().Titles().join(" | ").toStdString();
    const QPoint pages[] = {PageOf(demo), PageOf(alice)};
    const char* const whose[] = {"presenter", "watcher"};
    QImage shot;
    // Both pages up and blank.
    const auto blank = [](const QColor& c) { return c == QColor(Qt::white); };
    const QRect sample(QPoint(160, 10), QSize(400, 530));
    ASSERT_TRUE(kes_test::PollUntil(
        [&]
        {
            shot = e2etest::GrabDisplay(e2etest::UiOutputFile("PersonBoardTools-opened"));
            return std::all_of(std::begin(pages), std::end(pages),
                               [&](const QPoint& page)
                               {
                                   return e2etest::CountPixels(shot, sample.translated(page),
                                                               blank) ==
                                          sample.width() * sample.height();
                               });
        },
        std::chrono::seconds(60)));

    for (const ToolRow& row : kRows)
    {
        SCOPED_TRACE(row.name);
        const QImage before =
            e2etest::GrabDisplay(e2etest::UiOutputFile("PersonBoardTools-before"));
        // The tool chosen; for a button with variants, its pop-over is up before the next click.
        hand.Click(PaletteButtonCentre(palette->frame, row.button));
        if (HasVariants(row.button))
        {
            const QRect margin(palette->frame.right() + 4,
                               PaletteButtonCentre(palette->frame, row.button).y() - 10, 4, 20);
            ASSERT_TRUE(kes_test::PollUntil(
                [&]
                {
                    shot = e2etest::GrabDisplay(e2etest::UiOutputFile("PersonBoardTools-popover"));
                    return e2etest::CountPixels(shot, margin, blank) == 0;
                },
                std::chrono::seconds(30)))
                << "no pop-over";
            if (row.variant >= 0)
                hand.Click(VariantCentre(palette->frame, row.button, row.variant));
        }
        int counts[2] = {};
        const auto grabCounts = [&](const QString& name)
        {
            shot = e2etest::GrabDisplay(e2etest::UiOutputFile(name));
            for (int i = 0; i < 2; ++i)
                counts[i] = e2etest::CountPixels(shot, row.area.translated(pages[i]), row.ink);
        };
        const auto drawn = [](int count) { return count >= 40; };
        const auto gone = [](int count) { return count <= 3; };
        if (row.erases)
        {
            grabCounts(QStringLiteral("PersonBoardTools-%1-before").arg(row.name));
            ASSERT_TRUE(drawn(counts[0]) && drawn(counts[1]))
                << "nothing to erase: " << counts[0] << " and " << counts[1]
                << " pixels of the ink";
        }
        // One gesture on the presenter's page.
        const QRect area = row.area.translated(pages[0]);
        switch (row.gesture)
        {
        case Gesture::Drag:
            hand.Drag(area.topLeft() + QPoint(20, 20), area.bottomRight() - QPoint(20, 20));
            break;
        case Gesture::TypeText:
            hand.Drag(area.topLeft() + QPoint(10, 20), area.bottomRight() - QPoint(10, 30));
            hand.Type(QStringLiteral("Kes"));
            hand.Key(QStringLiteral("Return"));
            break;
        case Gesture::ChooseFile:
        {
            const std::optional<XInput::Window> panel =
                demo.WaitForWindow(QStringLiteral("Open"), [](const XInput::Window& window)
                                   { return window.title == QStringLiteral("Open"); });
            ASSERT_TRUE(panel) << demo.Input().Titles().join(" | ").toStdString();
            // Typed once the panel is drawn, as a person waits to see it, into its name field,
            // clicked first: the panel may open behind the meeting window, and keys that come
            // while the program still builds it miss the field.
            ASSERT_TRUE(WaitUntilDrawn(panel->frame, before));
            // The field's completer lists the folder's files once the panel has read it, and
            // while its list shows, Return only closes the list: on a busy machine the list can
            // come between the typing and Return. As a person would, the path is typed again over
            // whatever the field holds and Return pressed once more while the panel stays.
            const auto panelOpen = [&]
            {
                const QList<XInput::Window> own = demo.OwnWindows();
                return std::any_of(own.begin(), own.end(), [](const XInput::Window& window)
                                   { return window.title == QStringLiteral("Open"); });
            };
            for (int attempt = 0; attempt < 3 && panelOpen(); ++attempt)
            {
                hand.Click(QPoint(panel->frame.left() + kNameFieldInPanel.x(),
                                  panel->frame.bottom() - kNameFieldInPanel.y()));
                hand.Key(QStringLiteral("ctrl+a"));
                hand.Type(picture);
                hand.Key(QStringLiteral("Return"));
                kes_test::PollUntil([&] { return !panelOpen(); }, std::chrono::seconds(5));
            }
            break;
        }
        case Gesture::Across:
            hand.Drag(QPoint(area.center().x(), area.top() + 5),
                      QPoint(area.center().x(), area.bottom() - 5));
            break;
        }
        // The shape (or its absence) on both pages.
        const auto shown = [&](int count) { return row.erases ? gone(count) : drawn(count); };
        kes_test::PollUntil(
            [&]
            {
                grabCounts(QStringLiteral("PersonBoardTools-%1").arg(row.name));
                return shown(counts[0]) && shown(counts[1]);
            },
            std::chrono::seconds(20));
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(shown(counts[i]))
                << whose[i] << "'s page: " << counts[i] << " pixels of the ink";
    }
}

// The line tool draws with its current variant as soon as it is chosen: one click on its button
// (its pop-over opens and stays) and a drag that bends on its way makes a straight line from the
// press to the release, not nothing and not the pencil's trace through the bend.
TEST_F(PersonBoardTools, TheLineToolsFirstDragDrawsAStraightLine)
{
    XInput& hand = demo.Input();
    const std::optional<XInput::Window> palette = demo.OpenBoard();
    ASSERT_TRUE(palette) << hand.Titles().join(" | ").toStdString();
    const QPoint page = PageOf(demo);
    hand.Click(PaletteButtonCentre(palette->frame, kLine));
    const QRect margin(palette->frame.right() + 4, PaletteButtonCentre(palette->frame, kLine).y() - 10, 4, 20);
    const auto blank = [](const QColor& c) { return c == QColor(Qt::white); };
    ASSERT_TRUE(kes_test::PollUntil(
        [&]
        {
            return e2etest::CountPixels(e2etest::GrabDisplay(e2etest::UiOutputFile("PersonBoardTools-line-popover")),
                                        margin, blank) == 0;
        },
        std::chrono::seconds(30)))
        << "no pop-over";

    const QPoint from = page + QPoint(200, 400);
    const QPoint bend = page + QPoint(300, 300);
    const QPoint to = page + QPoint(400, 400);
    hand.MoveTo(from);
    hand.Press();
    for (int i = 1; i <= 8; ++i)
        hand.MoveTo(from + (bend - from) * i / 8);
    for (int i = 1; i <= 8; ++i)
        hand.MoveTo(bend + (to - bend) * i / 8);
    hand.Release();

    const QRect middle(page + QPoint(280, 392), QSize(40, 16));
    const QRect atBend(bend - QPoint(20, 20), QSize(40, 40));
    QImage shot;
    const bool drawn = kes_test::PollUntil(
        [&]
        {
            shot = e2etest::GrabDisplay(e2etest::UiOutputFile("PersonBoardTools-line"));
            return e2etest::CountPixels(shot, middle, Green) >= 20;
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(drawn) << "no line between the press and the release";
    EXPECT_EQ(e2etest::CountPixels(shot, atBend, Green), 0) << "a trace through the bend: not a straight line";
}

} // namespace
