// Run inside xvfb-run with a screen of a known size (see CMakeLists.txt).
#include "platform/x11/ScreenGeometry.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(X11ScreenGeometry, ReadsTheRootWindowOfTheDisplay)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    auto geometry = platform::CreateX11ScreenGeometry();
    auto size = geometry->MainScreenSize();
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, (platform::ScreenSize{1234, 567}));
}

TEST(X11ScreenGeometry, NoDisplayGivesNoSize)
{
    // A display number nobody serves.
    auto geometry = platform::CreateX11ScreenGeometry(":987654");
    EXPECT_FALSE(geometry->MainScreenSize().has_value());
}

} // namespace
