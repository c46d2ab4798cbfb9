// A person draws on a whiteboard with the real program, through the X server's pointer only:
// made presenter by the room's chair, they open a board from the tool bar and drag the pencil
// across its page; the stroke shows on the display.
#include "E2eSupport.h"
#include "PersonSession.h"
#include "PictureContent.h"

#include <QImage>

#include <gtest/gtest.h>

namespace
{

using e2etest::PersonClient;
using e2etest::PersonSite;

// How many pixels of the display lie near the pencil's green inside the rectangle.
int GreenPixels(const QImage& display, const QRect& area)
{
    return e2etest::CountPixels(display, area, e2etest::PencilGreen);
}

TEST(PersonBoard, ThePresentersPencilDragShowsOnThePage)
{
    PersonSite site;
    ASSERT_TRUE(site.Start()) << site.Server().Transcript().toStdString();
    ASSERT_EQ(site.Puppet("join 7002 Chair chair"), QStringLiteral("puppet: joined 7002"));
    PersonClient demo(site, "demo");
    ASSERT_TRUE(demo.Start());
    ASSERT_TRUE(demo.LogIn("demo", "demo")) << demo.ErrorOutput().toStdString();
    // The loopback camera, the chair and demo.
    ASSERT_TRUE(site.WaitForEntered(3));
    ASSERT_EQ(site.Puppet("datastate 7002 1001 2"), QStringLiteral("puppet: datastate 1001 2"));
    const std::optional<e2etest::XInput::Window> meeting = demo.MeetingWindow();
    ASSERT_TRUE(meeting);
    const QRect frame = meeting->frame;
    e2etest::XInput& hand = demo.Input();
    QImage shot = e2etest::GrabDisplay(e2etest::UiOutputFile("PersonBoard-presenter"));
    const bool opened = demo.OpenBoard().has_value();
    ASSERT_TRUE(opened) << demo.Input().Titles().join(" | ").toStdString();
    shot = e2etest::GrabDisplay(e2etest::UiOutputFile("PersonBoard-opened"));
    const QRect page(frame.x() + 300, frame.y() + 200, 400, 200);
    hand.Drag(page.topLeft() + QPoint(20, 100), page.topRight() + QPoint(-20, 100));
    shot = e2etest::GrabDisplay(e2etest::UiOutputFile("PersonBoard-drawn"));
    EXPECT_GT(GreenPixels(shot, page), 100);
}

} // namespace
