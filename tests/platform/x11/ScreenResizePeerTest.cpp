// Run inside xvfb-run at 640 x 480 with MIT-SHM and once without it (see CMakeLists.txt): the
// screen is shrunk through RandR while a geometry watches and a grabber of the whole former
// screen is open.
#include "platform/x11/ScreenCapture.h"
#include "platform/x11/ScreenGeometry.h"

#include "platform/x11/ScreenResizer.h"

#include <chrono>
#include <cstdlib>

namespace {

// Asks until the geometry reports the size; the change arrives as an event.
bool Reports(platform::IScreenGeometry& geometry, platform::ScreenSize size)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (geometry.MainScreenSize() == size)
            return true;
    }
    return false;
}

TEST(ScreenResize, WatchedGeometryFollowsTheScreensSize)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    x11test::ScreenResizer resizer;
    ASSERT_TRUE(resizer.Ready()) << "the server offers no RandR";
    auto geometry = platform::CreateX11WatchedScreenGeometry();
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->MainScreenSize(), (platform::ScreenSize{640, 480}));
    resizer.Resize(320, 240);
    EXPECT_TRUE(Reports(*geometry, {320, 240}));
    resizer.Resize(640, 480);
    EXPECT_TRUE(Reports(*geometry, {640, 480}));
    EXPECT_FALSE(platform::CreateX11WatchedScreenGeometry(":987654"));
}

TEST(ScreenResize, AGrabOffTheShrunkScreenFailsAloneAndTheNextOneWorks)
{
    x11test::ScreenResizer resizer;
    ASSERT_TRUE(resizer.Ready()) << "the server offers no RandR";
    auto grabber = platform::CreateX11ScreenGrabber({0, 0, 640, 480});
    ASSERT_TRUE(grabber);
    ASSERT_TRUE(grabber->Grab().has_value());
    resizer.Resize(320, 240);
    // The server refuses the request (BadMatch): without a trap Xlib would end the process.
    EXPECT_FALSE(grabber->Grab().has_value());
    EXPECT_FALSE(grabber->Grab().has_value());
    auto small = platform::CreateX11ScreenGrabber({0, 0, 320, 240});
    ASSERT_TRUE(small);
    EXPECT_TRUE(small->Grab().has_value());
    resizer.Resize(640, 480);
    EXPECT_TRUE(grabber->Grab().has_value());
}

} // namespace
