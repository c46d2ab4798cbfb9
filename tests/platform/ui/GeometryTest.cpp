// Y-up frames against Qt's geometry: in a parent and on the screen of the test display.
#include "platform/ui/Geometry.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

using platform::ui::FlipRect;
using platform::ui::Frame;
using platform::ui::SetFrame;

TEST(Geometry, FlipIsItsOwnInverseAndMeasuresFromTheOtherEdge)
{
    struct Case
    {
        QRectF yUp;
        qreal height;
        QRectF topLeft;
    };
    const Case cases[] = {
        {{0, 0, 100, 22}, 22, {0, 0, 100, 22}},        // fills the container
        {{10, 5, 12, 12}, 22, {10, 5, 12, 12}},        // a title-bar button: symmetric in a 22 strip
        {{5, 5, 193, 22}, 32, {5, 5, 193, 22}},        // 32 - 5 - 22 = 5
        {{0, 0, 300, 22}, 200, {0, 178, 300, 22}},     // bottom strip of a y-up parent is Qt's bottom
        {{7.5, 40, 10, 10.5}, 100, {7.5, 49.5, 10, 10.5}},
        {{0, -11, 50, 50}, 1080, {0, 1041, 50, 50}},   // below the container's edge
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FlipRect(c.yUp, c.height), c.topLeft);
        EXPECT_EQ(FlipRect(FlipRect(c.yUp, c.height), c.height), c.yUp);
    }
}

TEST(Geometry, FrameInParentRoundTrips)
{
    QWidget parent;
    parent.resize(400, 300);
    auto* child = new QWidget(&parent);
    SetFrame(*child, QRectF(10, 20, 100, 50));
    EXPECT_EQ(child->geometry(), QRect(10, 230, 100, 50));
    EXPECT_EQ(Frame(*child), QRectF(10, 20, 100, 50));

    // The y-up frame follows the parent's height: the child stays where Qt put it.
    parent.resize(400, 500);
    EXPECT_EQ(Frame(*child), QRectF(10, 220, 100, 50));
}

TEST(Geometry, FrameOnScreenIsMeasuredFromThePrimaryScreensBottom)
{
    ASSERT_EQ(platform::ui::ScreenHeight(), 1080);
    QWidget window;
    SetFrame(window, QRectF(100, 200, 640, 480));
    EXPECT_EQ(window.geometry(), QRect(100, 1080 - 200 - 480, 640, 480));
    EXPECT_EQ(Frame(window), QRectF(100, 200, 640, 480));
}

} // namespace
