// The capture at other screen depths and without shared memory: run under Xvfb at depth 16 and
// at depth 24 without MIT-SHM (see CMakeLists.txt). The root window is painted in four pure
// colours, which every depth holds exactly, and the picture must carry them as 8-bit BGRA.
#include "platform/x11/ScreenCapture.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) break gtest's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <memory>

namespace
{

struct Quadrant
{
    const char* colour;
    std::array<uint8_t, 3> bgr;
};

constexpr Quadrant kQuadrants[] = {
    {"#ff0000", {0, 0, 255}},
    {"#00ff00", {0, 255, 0}},
    {"#0000ff", {255, 0, 0}},
    {"#ffffff", {255, 255, 255}},
};

// Paints the quadrants (left to right, top to bottom) and returns the screen's size. The
// connection stays open: Xvfb resets, and clears its root, when its last client leaves.
bool PaintQuadrants(Display* display, int& width, int& height)
{
    if (!display)
        return false;
    const int screen = DefaultScreen(display);
    width = DisplayWidth(display, screen);
    height = DisplayHeight(display, screen);
    const Window root = RootWindow(display, screen);
    GC gc = XCreateGC(display, root, 0, nullptr);
    for (int i = 0; i < 4; ++i)
    {
        XColor colour{};
        XParseColor(display, DefaultColormap(display, screen), kQuadrants[i].colour, &colour);
        XAllocColor(display, DefaultColormap(display, screen), &colour);
        XSetForeground(display, gc, colour.pixel);
        XFillRectangle(display, root, gc, (i % 2) * width / 2, (i / 2) * height / 2,
                       static_cast<unsigned>(width / 2), static_cast<unsigned>(height / 2));
    }
    XFreeGC(display, gc);
    XSync(display, False);
    return true;
}

TEST(ScreenCaptureDepthPeer, PicturesAreEightBitBgraAtAnyDepth)
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(PaintQuadrants(display.get(), width, height));
    for (const platform::ScreenRect rect :
         {platform::ScreenRect{0, 0, width, height},
          platform::ScreenRect{width / 2 - 3, height / 2 - 2, 6, 4}})
    {
        SCOPED_TRACE(testing::Message()
                     << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height);
        auto grabber = platform::CreateX11ScreenGrabber(rect);
        ASSERT_NE(grabber, nullptr);
        const auto picture = grabber->Grab();
        ASSERT_TRUE(picture.has_value());
        ASSERT_EQ(picture->size, static_cast<uint32_t>(rect.width * rect.height * 4));
        for (int y = 0; y < rect.height; ++y)
        {
            for (int x = 0; x < rect.width; ++x)
            {
                const int sx = rect.x + x;
                const int sy = rect.y + y;
                const auto& bgr =
                    kQuadrants[(sx >= width / 2 ? 1 : 0) + (sy >= height / 2 ? 2 : 0)].bgr;
                const uint8_t* pixel =
                    picture->bgra + (static_cast<size_t>(y) * rect.width + x) * 4;
                ASSERT_EQ((std::array<uint8_t, 3>{pixel[0], pixel[1], pixel[2]}), bgr)
                    << sx << "," << sy;
            }
        }
    }
}

} // namespace
