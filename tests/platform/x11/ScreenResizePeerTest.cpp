// Run inside xvfb-run at 640 x 480 with MIT-SHM and once without it (see CMakeLists.txt): the
// screen is shrunk through RandR by the test, as a user changing the resolution would, while a
// geometry watches and a grabber of the whole former screen is open.
#include "platform/x11/ScreenCapture.h"
#include "platform/x11/ScreenGeometry.h"

// Before Xlib, whose None macro would break gtest's own None.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

struct DisplayCloser
{
    void operator()(Display* d) const { XCloseDisplay(d); }
};

class ScreenResize : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        display.reset(XOpenDisplay(nullptr));
        ASSERT_TRUE(display);
        int eventBase = 0, errorBase = 0;
        ASSERT_TRUE(XRRQueryExtension(display.get(), &eventBase, &errorBase)) << "the server offers no RandR";
        Display* d = display.get();
        XRRScreenResources* resources = XRRGetScreenResources(d, DefaultRootWindow(d));
        ASSERT_TRUE(resources && resources->ncrtc > 0 && resources->noutput > 0);
        crtc = resources->crtcs[0];
        XRRCrtcInfo* info = XRRGetCrtcInfo(d, resources, crtc);
        ASSERT_TRUE(info);
        mode = info->mode;
        output = resources->outputs[0];
        XRRFreeCrtcInfo(info);
        XRRFreeScreenResources(resources);
    }
    void TearDown() override
    {
        if (display)
            Resize(640, 480);
    }
    // The one monitor is switched off while the screen is smaller than its mode, and on again
    // once the screen is back at full size.
    void Resize(int width, int height)
    {
        Display* d = display.get();
        const Window root = DefaultRootWindow(d);
        XRRScreenResources* resources = XRRGetScreenResources(d, root);
        const bool full = width == 640 && height == 480;
        if (!full)
            XRRSetCrtcConfig(d, resources, crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
        XRRSetScreenSize(d, root, width, height, width / 4, height / 4);
        if (full)
            XRRSetCrtcConfig(d, resources, crtc, CurrentTime, 0, 0, mode, RR_Rotate_0, &output, 1);
        XRRFreeScreenResources(resources);
        XSync(d, False);
    }
    // Asks until the geometry reports the size; the change arrives as an event.
    static bool Reports(platform::IScreenGeometry& geometry, platform::ScreenSize size)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (geometry.MainScreenSize() == size)
                return true;
        }
        return false;
    }

    std::unique_ptr<Display, DisplayCloser> display;
    RRCrtc crtc = 0;
    RRMode mode = 0;
    RROutput output = 0;
};

TEST_F(ScreenResize, WatchedGeometryFollowsTheScreensSize)
{
    auto geometry = platform::CreateX11WatchedScreenGeometry();
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->MainScreenSize(), (platform::ScreenSize{640, 480}));
    Resize(320, 240);
    EXPECT_TRUE(Reports(*geometry, {320, 240}));
    Resize(640, 480);
    EXPECT_TRUE(Reports(*geometry, {640, 480}));
    EXPECT_FALSE(platform::CreateX11WatchedScreenGeometry(":987654"));
}

TEST_F(ScreenResize, AGrabOffTheShrunkScreenFailsAloneAndTheNextOneWorks)
{
    auto grabber = platform::CreateX11ScreenGrabber({0, 0, 640, 480});
    ASSERT_TRUE(grabber);
    ASSERT_TRUE(grabber->Grab().has_value());
    Resize(320, 240);
    // The server refuses the request (BadMatch): without a trap Xlib would end the process.
    EXPECT_FALSE(grabber->Grab().has_value());
    EXPECT_FALSE(grabber->Grab().has_value());
    auto small = platform::CreateX11ScreenGrabber({0, 0, 320, 240});
    ASSERT_TRUE(small);
    EXPECT_TRUE(small->Grab().has_value());
    Resize(640, 480);
    EXPECT_TRUE(grabber->Grab().has_value());
}

} // namespace
