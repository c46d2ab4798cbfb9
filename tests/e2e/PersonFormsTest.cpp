// A person fills in the program's forms with the keyboard, through the X server only: Return
// (or the keypad's Enter) in the login window logs in, as a click on Log In does; the server
// sheet opens in one place each time and Return saves it; Return in the chair-password sheet
// sends the password, and a wrong one is answered with a sentence, never with the key of its
// table entry.
#include "E2eSupport.h"
#include "PersonSession.h"

#include "PollUntil.h"
#include "UiTestImages.h"

#include <QImage>

#include <gtest/gtest.h>

namespace
{

using e2etest::kSheetTitle;
using e2etest::PersonClient;
using e2etest::PersonSite;
using e2etest::XInput;

// Logs in with the key; a message that typing gone astray on a busy machine brought (an empty
// name, say) is closed and the account typed again, as a person does.
bool LogInWithKey(PersonClient& client, const QString& key)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        bool entered = false;
        const std::optional<XInput::Window> message =
            client.TryLogIn(QStringLiteral("demo"), QStringLiteral("demo"), &entered, {key});
        if (!message)
            return entered;
        client.Input().Activate(message->id);
        client.Input().Key(QStringLiteral("Return"));
        if (!client.WaitForNoSheet())
            return false;
    }
    return false;
}

class PersonLoginKeyTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(PersonLoginKeyTest, TheKeyInTheLoginWindowLogsIn)
{
    PersonSite site;
    ASSERT_TRUE(site.Start()) << site.Server().Transcript().toStdString();
    PersonClient demo(site, "demo");
    ASSERT_TRUE(demo.Start());
    ASSERT_TRUE(LogInWithKey(demo, QLatin1String(GetParam())))
        << demo.Input().Titles().join(" | ").toStdString() << "\n"
        << demo.ErrorOutput().toStdString();
    EXPECT_GE(e2etest::Heard(site.Server(), 6501), 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, PersonLoginKeyTest, ::testing::Values("Return", "KP_Enter"));

TEST(PersonServerSheet, OpensInOnePlaceEachTimeAndReturnSavesIt)
{
    PersonSite site;
    ASSERT_TRUE(site.Start()) << site.Server().Transcript().toStdString();
    PersonClient demo(site, "demo");
    ASSERT_TRUE(demo.Start());
    const std::optional<XInput::Window> login = demo.LoginWindow();
    ASSERT_TRUE(login);
    XInput& hand = demo.Input();
    // "Server Settings" below the form's links, where the 420 x 560 window shows it.
    const QPoint serverSettings = login->frame.topLeft() + QPoint(143, login->frame.height() - 560 + 494);
    const QString title = QStringLiteral("Server Settings");
    std::optional<QRect> first;
    for (const char* close : {"Escape", "Return"})
    {
        SCOPED_TRACE(close);
        hand.Activate(login->id);
        hand.Click(serverSettings);
        const std::optional<XInput::Window> sheet = demo.WaitForWindow(title);
        ASSERT_TRUE(sheet) << hand.Titles().join(" | ").toStdString();
        if (!first)
            first = sheet->frame;
        else
            EXPECT_EQ(sheet->frame, *first) << "the sheet moved between two openings";
        hand.Activate(sheet->id);
        hand.Key(QLatin1String(close));
        EXPECT_TRUE(demo.WaitForNoWindow(title)) << hand.Titles().join(" | ").toStdString();
        // Saved with the site's own server: no message.
        EXPECT_TRUE(demo.WaitForNoSheet());
    }
}

TEST(PersonChairPassword, AWrongOneIsToldInASentence)
{
    PersonSite site;
    ASSERT_TRUE(site.Start()) << site.Server().Transcript().toStdString();
    PersonClient demo(site, "demo");
    ASSERT_TRUE(demo.Start());
    ASSERT_TRUE(demo.LogIn("demo", "demo")) << demo.ErrorOutput().toStdString();
    XInput& hand = demo.Input();
    const std::optional<XInput::Window> meeting = demo.MeetingWindow();
    ASSERT_TRUE(meeting);
    hand.Activate(meeting->id);

    // Meeting > Request Chair; the sheet asks for the password, which Return sends.
    ASSERT_TRUE(e2etest::ChooseMenuItem(demo, *meeting, 1, 0)) << hand.Titles().join(" | ").toStdString();
    const std::optional<XInput::Window> password = demo.WaitForWindow(
        kSheetTitle, [](const XInput::Window& window)
        { return window.title == kSheetTitle && window.frame.height() >= 100; });
    ASSERT_TRUE(password) << hand.Titles().join(" | ").toStdString();
    hand.Activate(password->id);
    hand.Type(QStringLiteral("not-the-chair"));
    hand.Key(QStringLiteral("Return"));

    // The room's refusal, in the program's message.
    const std::optional<XInput::Window> told = demo.WaitForWindow(
        kSheetTitle, [](const XInput::Window& window)
        { return window.title == kSheetTitle && window.frame.height() < 100 && window.frame.width() >= 150; });
    ASSERT_TRUE(told) << hand.Titles().join(" | ").toStdString();
    EXPECT_EQ(site.Puppet(QStringLiteral("record 1001")), QStringLiteral("puppet: record 1001 right 2 audio 0 data 0"));
    const QImage shown = e2etest::SettledPicture(told->frame, "ChairPasswordRefusedMessage");
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(uitest::MatchesStoredImage(shown, e2etest::Env("KES_E2E_IMAGE_DIR"), "ChairPasswordRefusedMessage"));
    hand.Activate(told->id);
    hand.Key(QStringLiteral("Return"));
    EXPECT_TRUE(demo.WaitForNoSheet()) << hand.Titles().join(" | ").toStdString();
}

} // namespace
