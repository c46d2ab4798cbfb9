// A person's first steps with the program, through the X server's keyboard only: the login
// window opens on the user's own server, the account typed into it logs in, and the meeting
// window of the site's room comes up; a wrong password brings the program's message instead,
// which looks as stored.
#include "E2eSupport.h"
#include "PersonSession.h"
#include "PollUntil.h"
#include "UiTestImages.h"

#include <QImage>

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

TEST(PersonLogin, AWrongPasswordBringsTheProgramsMessageAsStored)
{
    PersonSite site;
    ASSERT_TRUE(site.Start()) << site.Server().Transcript().toStdString();
    PersonClient demo(site, "demo");
    ASSERT_TRUE(demo.Start());
    // Typing that went astray on a busy machine brings another message (an empty name, say):
    // the person closes it and types again.
    ::testing::AssertionResult matched = ::testing::AssertionFailure() << "no message came";
    for (int attempt = 0; attempt < 3 && !matched; ++attempt)
    {
        const std::optional<e2etest::XInput::Window> message = demo.TryLogIn("demo", "not-the-password");
        ASSERT_TRUE(message) << demo.Input().Titles().join(" | ").toStdString() << "\n"
                             << demo.ErrorOutput().toStdString();
        // The product's name alone is its title.
        EXPECT_EQ(message->title, e2etest::kSheetTitle);
        const QImage shown = e2etest::SettledPicture(message->frame, "LoginRefusedMessage");
        ASSERT_FALSE(shown.isNull());
        matched = uitest::MatchesStoredImage(shown, e2etest::Env("KES_E2E_IMAGE_DIR"), "LoginRefusedMessage");
        demo.Input().Activate(message->id);
        demo.Input().Key("Return");
        ASSERT_TRUE(kes_test::PollUntil([&] {
            for (const e2etest::XInput::Window& window : demo.Input().Windows())
                if (window.id == message->id)
                    return false;
            return true;
        })) << "the message stayed up";
    }
    EXPECT_TRUE(matched);
    // The refused login leaves the login window up for another try.
    EXPECT_TRUE(demo.LoginWindow());
}

} // namespace
