// Changed areas of a real X server (Xvfb at 2560 x 1440, DAMAGE) become the host's refresh
// marks: clamped to the shared picture's largest size, or dropped when nothing is left.
#include "platform/x11/DamageSource.h"
#include "vnchost/SCustomDesktop.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) break gtest's headers.
#include <X11/Xlib.h>

#include <memory>
#include <vector>

namespace vnchost
{
namespace
{

TEST(HostRefreshPeer, DamageOfTheScreenBecomesClampedMarks)
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_NE(display, nullptr);
    auto damage = platform::CreateX11DamageSource();
    ASSERT_NE(damage, nullptr);
    damage->Drain(); // whatever happened before the test

    const Window root = DefaultRootWindow(display.get());
    GC gc = XCreateGC(display.get(), root, 0, nullptr);
    XSetForeground(display.get(), gc, 0x123456);
    // Each drawing drained on its own, and drained until its damage arrives: the server reports
    // damage when it gets round to it, and may report damage pending together as one bounding
    // rectangle.
    const auto marksOf = [&](int x, int y, unsigned width, unsigned height)
    {
        XFillRectangle(display.get(), root, gc, x, y, width, height);
        XSync(display.get(), False);
        std::vector<platform::ScreenRect> drained;
        while (drained.empty())
            drained = damage->Drain();
        std::vector<rfb::Rect> marks;
        for (const platform::ScreenRect& area : drained)
        {
            const rfb::Rect mark = ClampRefreshRect(area.x, area.y, area.width, area.height);
            if (!mark.isEmpty())
                marks.push_back(mark);
        }
        return marks;
    };
    const std::vector<rfb::Rect> marks = marksOf(1900, 1070, 100, 50);
    ASSERT_EQ(marks.size(), 1U);
    EXPECT_EQ(marks[0].tl, rfb::Point(1900, 1070));
    EXPECT_EQ(marks[0].br, rfb::Point(1920, 1080));
    EXPECT_TRUE(marksOf(2000, 10, 20, 20).empty());
    XFreeGC(display.get(), gc);
    EXPECT_TRUE(damage->Drain().empty());
}

} // namespace
} // namespace vnchost
