// A person draws on a whiteboard with the real program, through the X server's pointer only:
// made presenter by the room's chair, they open a board from the tool bar and drag the pencil
// across its page; the stroke shows on the display.
#include "E2eSupport.h"
#include "PersonSession.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace
{

using e2etest::PersonClient;
using e2etest::PersonSite;

// Tells the site's puppets what to do; the server's answer line.
std::optional<QString> Puppet(PersonSite& site, const QString& line)
{
    site.Server().Send(line);
    return site.Server().NextLine([](const QString& text) { return text.startsWith("puppet: "); });
}

QString OutputFile(const QString& name)
{
    const QDir output(e2etest::Env("KES_UI_OUTPUT_DIR"));
    output.mkpath(QStringLiteral("."));
    return output.filePath(name + ".png");
}

// How many pixels of the display lie near the pencil's green inside the rectangle.
int GreenPixels(const QImage& display, const QRect& area)
{
    int count = 0;
    const QRect inside = area.intersected(display.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
        {
            const QColor colour = display.pixelColor(x, y);
            count += colour.green() > 180 && colour.red() < 120 && colour.blue() < 120 ? 1 : 0;
        }
    return count;
}

TEST(PersonBoard, ThePresentersPencilDragShowsOnThePage)
{
    PersonSite site;
    ASSERT_TRUE(site.Start()) << site.Server().Transcript().toStdString();
    ASSERT_EQ(Puppet(site, "join 7002 Chair chair"), QStringLiteral("puppet: joined 7002"));
    PersonClient demo(site, "demo");
    ASSERT_TRUE(demo.Start());
    ASSERT_TRUE(demo.LogIn("demo", "demo")) << demo.ErrorOutput().toStdString();
    ASSERT_EQ(Puppet(site, "datastate 7002 1001 2"), QStringLiteral("puppet: datastate 1001 2"));
    const std::optional<e2etest::XInput::Window> meeting = demo.MeetingWindow();
    ASSERT_TRUE(meeting);
    const QRect frame = meeting->frame;
    e2etest::XInput& hand = demo.Input();
    QImage shot = e2etest::GrabDisplay(OutputFile("PersonBoard-presenter"));
    // The tool bar's fourth item opens a board.
    hand.Click(frame.topLeft() + QPoint(245, 29));
    shot = e2etest::GrabDisplay(OutputFile("PersonBoard-opened"));
    const QRect page(frame.x() + 300, frame.y() + 200, 400, 200);
    hand.Drag(page.topLeft() + QPoint(20, 100), page.topRight() + QPoint(-20, 100));
    shot = e2etest::GrabDisplay(OutputFile("PersonBoard-drawn"));
    EXPECT_GT(GreenPixels(shot, page), 100);
}

} // namespace
