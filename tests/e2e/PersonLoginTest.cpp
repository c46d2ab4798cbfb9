// A person's first steps with the program, through the X server's keyboard only: the login
// window opens on the user's own server, the account typed into it logs in, and the meeting
// window of the site's room comes up.
#include "E2eSupport.h"
#include "PersonSession.h"

#include <gtest/gtest.h>

namespace
{

using e2etest::PersonClient;
using e2etest::PersonSite;

TEST(PersonLogin, TheAccountTypedIntoTheLoginWindowEntersTheRoom)
{
    PersonSite site;
    ASSERT_TRUE(site.Start()) << site.Server().Transcript().toStdString();
    PersonClient demo(site, "demo");
    ASSERT_TRUE(demo.Start());
    ASSERT_TRUE(demo.LogIn("demo", "demo"))
        << demo.Input().Titles().join(" | ").toStdString() << "\n"
        << demo.ErrorOutput().toStdString();
    // The room server admitted the client and heard it ready.
    EXPECT_GE(e2etest::Heard(site.Server(), 6501), 1);
}

} // namespace
