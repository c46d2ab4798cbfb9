// The key repeat delay against a real X server: Xvfb's keyboard, its delay set through XKB by
// the test (as a user's "xset r rate" would), read back by the platform layer.
#include "platform/x11/KeyRepeat.h"

// GoogleTest first: Xlib defines None as a macro, which GoogleTest uses as a name.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

TEST(KeyRepeatPeer, ReadsTheDelaySetOnTheServer)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no X server: run under xvfb-run";
    for (unsigned delay : {321u, 660u})
    {
        ASSERT_TRUE(XkbSetAutoRepeatRate(display, XkbUseCoreKbd, delay, 40));
        XSync(display, False);
        auto keyRepeat = platform::CreateX11KeyRepeat();
        EXPECT_EQ(keyRepeat->DelayMilliseconds(), delay);
        EXPECT_DOUBLE_EQ(platform::KeyRepeatSeconds(*keyRepeat), delay / 1000.0);
    }
    XCloseDisplay(display);
}

TEST(KeyRepeatPeer, NoDisplayGivesNoDelay)
{
    auto keyRepeat = platform::CreateX11KeyRepeat(":4711");
    EXPECT_FALSE(keyRepeat->DelayMilliseconds());
    EXPECT_DOUBLE_EQ(platform::KeyRepeatSeconds(*keyRepeat), 0.66);
}
