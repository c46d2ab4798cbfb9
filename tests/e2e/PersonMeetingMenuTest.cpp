// A person in the meeting window reaches its commands through the window's own menu bar, with
// the X server's pointer and keyboard only: the settings window from the application menu.
#include "E2eSupport.h"
#include "PersonSession.h"

#include <gtest/gtest.h>

namespace
{

using e2etest::ChooseMenuItem;
using e2etest::PersonClient;
using e2etest::PersonSite;
using e2etest::XInput;

TEST(PersonMeetingMenuTest, TheMeetingWindowsApplicationMenuOpensTheSettingsWindow)
{
    PersonSite site;
    ASSERT_TRUE(site.Start()) << site.Server().Transcript().toStdString();
    PersonClient demo(site, "demo");
    ASSERT_TRUE(demo.Start());
    ASSERT_TRUE(demo.LogIn("demo", "demo")) << demo.Input().Titles().join(" | ").toStdString() << "\n"
                                            << demo.ErrorOutput().toStdString();
    const std::optional<XInput::Window> meeting = demo.MeetingWindow();
    ASSERT_TRUE(meeting);
    EXPECT_FALSE(demo.Input().FindWindow(QStringLiteral("Settings")));
    // About, then Settings.
    ASSERT_TRUE(ChooseMenuItem(demo, *meeting, 0, 1)) << demo.Input().Titles().join(" | ").toStdString();
    EXPECT_TRUE(demo.WaitForWindow(QStringLiteral("Settings")))
        << demo.Input().Titles().join(" | ").toStdString();
}

} // namespace
