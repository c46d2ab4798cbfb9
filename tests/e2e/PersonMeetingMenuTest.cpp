// A person in the meeting window reaches its commands through the window's own menu bar, with
// the X server's pointer and keyboard only: the settings window from the application menu, and
// the chair from the meeting menu with the loopback room's chair password, as the start of the
// site prints it; as chair the person then grants speaking to a participant who asked.
#include "E2eSupport.h"
#include "PersonSession.h"
#include "PollUntil.h"

#include <QImage>

#include <gtest/gtest.h>

#include <chrono>

namespace
{

using e2etest::PersonClient;
using e2etest::PersonSite;
using e2etest::XInput;

// The site's accounts have these ids in the room.
constexpr int kDemo = 1001;

// The answer to one puppet-control line, without its "puppet: ".
QString Puppet(e2etest::LineProcess& server, const QString& line)
{
    server.Send(line);
    const std::optional<QString> answer =
        server.NextLine([](const QString& said) { return said.startsWith("puppet: "); });
    return answer ? answer->mid(QStringLiteral("puppet: ").size()) : QString();
}

// Waits until the room holds `state` ("right 3", "audio 2") for that participant.
bool RoomHolds(e2etest::LineProcess& server, int userID, const QString& state)
{
    return kes_test::PollUntil(
        [&] { return Puppet(server, QStringLiteral("record %1").arg(userID)).contains(" " + state + " "); },
        std::chrono::minutes(1));
}

// Chooses an item of a menu of the window's menu bar (menu 0 the application menu, 1 the
// meeting menu, ...; item 0 its first) with a click on the first title and the arrow keys: a
// menu opened by the click has no item selected, one reached with Right its first.
void ChooseMenuItem(XInput& input, const XInput::Window& window, int menu, int item)
{
    input.Click(window.frame.topLeft() + QPoint(20, 10));
    for (int i = 0; i < menu; ++i)
        input.Key("Right");
    for (int i = menu == 0 ? -1 : 0; i < item; ++i)
        input.Key("Down");
    input.Key("Return");
}

// Places in the meeting window of 1024 x 720 below its menu bar, as the window lays them out on
// the test display: the participant list's requests tab, and the grant button of its first row.
constexpr QPoint kRequestsTab(177, 105);
constexpr QPoint kFirstRequestGrant(222, 135);

class PersonMeetingMenuTest : public ::testing::Test
{
protected:
    // The middle of the window as the display shows it now, where its sheets come up.
    QImage CentreOf(const XInput::Window& window)
    {
        const QImage display = e2etest::GrabDisplay(demo.HomeFile("display.png"));
        return display.copy(QRect(window.frame.center() - QPoint(120, 50), QSize(240, 100)));
    }

    void SetUp() override
    {
        ASSERT_TRUE(site.Start()) << site.Server().Transcript().toStdString();
        ASSERT_TRUE(demo.Start());
        ASSERT_TRUE(demo.LogIn("demo", "demo")) << demo.Input().Titles().join(" | ").toStdString() << "\n"
                                                << demo.ErrorOutput().toStdString();
        meeting = demo.MeetingWindow();
        ASSERT_TRUE(meeting);
    }

    PersonSite site;
    PersonClient demo{site, "demo"};
    std::optional<XInput::Window> meeting;
};

TEST_F(PersonMeetingMenuTest, TheApplicationMenuOpensTheSettingsWindow)
{
    // About, then Settings.
    ChooseMenuItem(demo.Input(), *meeting, 0, 1);
    EXPECT_TRUE(demo.WaitForWindow(QStringLiteral("Settings")))
        << demo.Input().Titles().join(" | ").toStdString();
}

TEST_F(PersonMeetingMenuTest, TheMeetingMenuMakesThePersonChairWithThePrintedPassword)
{
    const QString printed = site.Server().Transcript();
    const QString marker = QStringLiteral("chair: ask for the chair with the password \"");
    const qsizetype at = printed.indexOf(marker);
    ASSERT_GE(at, 0) << printed.toStdString();
    const QString password = printed.mid(at + marker.size()).section('"', 0, 0);
    ASSERT_FALSE(password.isEmpty());

    // Meeting > Request Chair asks for the password; a wrong one leaves the person as they were.
    for (const QString& typed : {QStringLiteral("wrong1"), password})
    {
        SCOPED_TRACE(typed.toStdString());
        const int asked = e2etest::Heard(site.Server(), 6511);
        const QImage before = CentreOf(*meeting);
        ChooseMenuItem(demo.Input(), *meeting, 1, 0);
        // The password sheet comes up over the window's centre, its field with the focus.
        ASSERT_TRUE(kes_test::PollUntil([&] { return CentreOf(*meeting) != before; }, std::chrono::minutes(1)));
        demo.Input().Type(typed);
        demo.Input().Key("Return");
        ASSERT_TRUE(kes_test::PollUntil([&] { return e2etest::Heard(site.Server(), 6511) == asked + 1; },
                                        std::chrono::minutes(1)));
        if (typed != password)
        {
            EXPECT_TRUE(Puppet(site.Server(), QStringLiteral("record %1").arg(kDemo)).contains(" right 2 "));
            // The answer's message sheet goes with Return.
            demo.Input().Key("Return");
        }
    }
    ASSERT_TRUE(RoomHolds(site.Server(), kDemo, QStringLiteral("right 3")));

    // A participant asks to speak; the chair grants it from the participant list's requests.
    ASSERT_EQ(Puppet(site.Server(), "join 7002 Guest"), "joined 7002");
    ASSERT_EQ(Puppet(site.Server(), "audiostate 7002 7002 1"), "audiostate 7002 1");
    ASSERT_TRUE(RoomHolds(site.Server(), 7002, QStringLiteral("audio 1")));
    demo.Input().Click(meeting->frame.topLeft() + kRequestsTab);
    // The request reaches the list on its own time: the button is pressed until it is granted.
    EXPECT_TRUE(kes_test::PollUntil(
        [&] {
            demo.Input().Click(meeting->frame.topLeft() + kFirstRequestGrant);
            return Puppet(site.Server(), "record 7002").contains(" audio 2 ");
        },
        std::chrono::minutes(1)))
        << Puppet(site.Server(), "record 7002").toStdString();
    e2etest::GrabDisplay("/tmp/w113b-granted.png");
}

} // namespace
