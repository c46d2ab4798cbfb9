// Leaving the program as a person does, and as a session manager does: the meeting window's
// close (Alt+F4) brings the quit sheet, whose "Leave" (its default button, Enter) ends the
// program with status 0 and no crash report left for the next start; SIGTERM in a meeting
// leaves it (the room server hears the logout, 6505), writes the configuration and ends the
// program with status 0.
#include "E2eSupport.h"
#include "PersonSession.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

namespace
{

using e2etest::PersonClient;
using e2etest::PersonSite;
using e2etest::kSheetTitle;

constexpr int kMeetingLogout = 6505;
const QString kPendingCrashReport = QStringLiteral("Documents/.CrashReporterPending/pending.report");

class PersonQuit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site.Start()) << site.Server().Transcript().toStdString();
        ASSERT_TRUE(demo.Start());
        ASSERT_TRUE(demo.LogIn("demo", "demo"))
            << demo.Input().Titles().join(" | ").toStdString() << "\n"
            << demo.ErrorOutput().toStdString();
    }

    PersonSite site;
    PersonClient demo{site, "demo"};
};

TEST_F(PersonQuit, AltF4AndLeaveEndTheProgramCleanly)
{
    const std::optional<e2etest::XInput::Window> meeting = demo.MeetingWindow();
    ASSERT_TRUE(meeting);
    demo.Input().Activate(meeting->id);
    demo.Input().Key("Alt+F4");
    // The close is refused: the quit sheet asks, over the meeting window that stays.
    const std::optional<e2etest::XInput::Window> sheet = demo.WaitForWindow(
        kSheetTitle, [](const e2etest::XInput::Window& window) { return window.title == kSheetTitle; });
    ASSERT_TRUE(sheet) << demo.Input().Titles().join(" | ").toStdString();
    EXPECT_TRUE(demo.MeetingWindow());
    demo.Input().Activate(sheet->id);
    demo.Input().Key("Return");
    const std::optional<int> status = demo.WaitForExit();
    ASSERT_TRUE(status) << "the program crashed or did not end\n" << demo.ErrorOutput().toStdString();
    EXPECT_EQ(*status, 0) << demo.ErrorOutput().toStdString();
    EXPECT_FALSE(QFileInfo::exists(demo.HomeFile(kPendingCrashReport)));
    EXPECT_GE(e2etest::Heard(site.Server(), kMeetingLogout), 1);
}

TEST_F(PersonQuit, SigtermInAMeetingLogsOutWritesTheConfigurationAndEndsWithZero)
{
    const QString config = demo.HomeFile("Documents/configData.xml");
    // What the login wrote goes, so that the file shows the quit's own writing.
    QFile::remove(config);
    ASSERT_EQ(e2etest::Heard(site.Server(), kMeetingLogout), 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(demo.Process().processId()), SIGTERM), 0);
    const std::optional<int> status = demo.WaitForExit();
    ASSERT_TRUE(status) << "the program was ended by the signal or crashed\n" << demo.ErrorOutput().toStdString();
    // 1 is also the status the quit's time limit ends the process with.
    EXPECT_EQ(*status, 0) << "(the quit's limit is " << PersonClient::kQuitTimeLimitSeconds << " s)\n"
                          << demo.ErrorOutput().toStdString();
    EXPECT_GE(e2etest::Heard(site.Server(), kMeetingLogout), 1);
    EXPECT_TRUE(QFileInfo::exists(config));
    EXPECT_FALSE(QFileInfo::exists(demo.HomeFile(kPendingCrashReport)));
}

} // namespace
