// The client as a person starts it from a launch link: the start script with the test tree, as
// scripts/run starts it, given a link for an account and room 101, with "confserver room"
// already serving a login port of the run's own that the link names (so the script starts no
// server of its own). The room server hears the client enter, the display shows the meeting
// window of the room, and a later start with another link hands its link over and ends at once,
// the running client leaving the room and entering it again. Each client has a home and runtime
// folder of its own.
#include "E2eSupport.h"
#include "LineProcess.h"
#include "PollUntil.h"
#include "TempDir.h"
#include "UiTestImages.h"
#include "XInput.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

using e2etest::Env;
using e2etest::LineProcess;
using kes_test::PollUntil;

// An account login into room 101 "Weekly" at the start script's login site, on the login port of
// this run, as a web page would link it; the other account for the later start.
QString AccountLink(const QString& user, quint16 loginPort)
{
    return QStringLiteral("launcher.tqent://userName(%1)userPwd(%1)roomID(101)userType(1)svrAddress(127.0.0.1)"
                          "svrPort(%2)")
        .arg(user)
        .arg(loginPort);
}

// The first tile of the meeting window's video area, where the server's camera moves.
const QRect kMovingVideo(820, 108, 204, 152);
// The chat's transcript: its system lines carry the time they were written.
const QRect kTranscript(4, 405, 232, 193);
// The status bar: its sliders show the machine's sound levels, its indicator the network's.
const QRect kStatusBar(0, 696, 1024, 24);
// The participant rows: the local participant's row shows selected once the list has the focus,
// which the window manager's absence leaves to chance.
const QRect kParticipantRows(1, 120, 238, 60);

class LaunchLinkPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A login port of the run's own: runs on one machine never meet.
        ASSERT_TRUE(m_server.Start(Env("KES_CONFSERVER"), {"room", "--puppet-control", "--login-port", "0"}));
        ASSERT_TRUE(m_server.NextLine([](const QString& line) { return line.startsWith("login site: "); }))
            << m_server.Transcript().toStdString();
        static const QRegularExpression site(QStringLiteral("login site: TCP:127\\.0\\.0\\.1:([0-9]+);"));
        const QRegularExpressionMatch match = site.match(m_server.Transcript());
        ASSERT_TRUE(match.hasMatch()) << m_server.Transcript().toStdString();
        m_loginPort = static_cast<quint16>(match.captured(1).toUInt());
        // The file-list server's line comes last in the block it prints at start.
        ASSERT_TRUE(m_server.NextLine([](const QString& line) { return line.startsWith("file-list server: "); }));
        std::optional<QProcessEnvironment> env = e2etest::ClientEnvironment(m_home);
        ASSERT_TRUE(env);
        m_env = *env;
        // The script finds the site listening on this port and starts no server of its own.
        m_env.insert(QStringLiteral("KES_LOGIN_PORT"), QString::number(m_loginPort));
        ASSERT_TRUE(QDir().mkpath(Env("KES_UI_OUTPUT_DIR")));
    }

    void TearDown() override
    {
        if (m_script.state() != QProcess::NotRunning)
        {
            // The script's group: the script and the client.
            ::kill(-static_cast<pid_t>(m_script.processId()), SIGTERM);
            m_script.waitForFinished(60000);
        }
    }

    // The start script with the test tree and the link, in a process group of its own.
    void StartWithLink(const QString& link)
    {
        m_script.setProcessEnvironment(m_env);
        m_script.setProcessChannelMode(QProcess::ForwardedChannels);
        m_script.setChildProcessModifier([] { ::setpgid(0, 0); });
        m_script.start(Env("KES_SOURCE_DIR") + "/scripts/start-client", {Env("KES_BUILD_TREE"), link});
        ASSERT_TRUE(m_script.waitForStarted());
    }

    int Heard(int command) { return e2etest::Heard(m_server, command); }
    bool HeardAtLeast(int command, int count)
    {
        return PollUntil([&] { return Heard(command) >= count || m_script.state() == QProcess::NotRunning; }) &&
               Heard(command) >= count;
    }

    // The meeting window once it has been painted: the client's largest window, at least the
    // meeting window's smallest size, the same in two grabs of the display in a row, with the
    // last grab of the display as it was (kept as `name`.png with the output of a failed test).
    struct OnDisplay
    {
        QImage window; // the moving parts masked
        QRect place;
        QImage display;
    };
    std::optional<OnDisplay> MeetingWindowOnDisplay(const QString& name, const QRect& moving)
    {
        const QString file = QDir(Env("KES_UI_OUTPUT_DIR")).filePath(name + ".png");
        std::optional<OnDisplay> shown;
        QImage before;
        PollUntil([&] {
            const std::optional<QRect> window = e2etest::LargestClientWindow();
            if (!window || window->width() < 800 || window->height() < 600)
                return false;
            const QImage display = e2etest::GrabDisplay(file);
            QImage picture = display.copy(*window).convertToFormat(QImage::Format_ARGB32);
            // The video of the server's camera moves, the transcript's times and the status bar's
            // levels change: they are left out.
            QPainter painter(&picture);
            painter.fillRect(moving, Qt::black);
            painter.fillRect(kTranscript, Qt::black);
            painter.fillRect(kStatusBar, Qt::black);
            painter.fillRect(kParticipantRows, Qt::black);
            painter.end();
            const bool settled = !picture.isNull() && picture == before;
            before = picture;
            if (settled)
                shown = OnDisplay{picture, *window, display};
            return settled;
        });
        return shown;
    }

    kes_test::TempDir m_home{"kes-e2e-link-home"};
    LineProcess m_server;
    QProcessEnvironment m_env;
    quint16 m_loginPort = 0;
    QProcess m_script;
};

TEST_F(LaunchLinkPeerTest, StartedWithALinkTheClientShowsTheMeetingWindowOfTheRoom)
{
    ASSERT_NO_FATAL_FAILURE(StartWithLink(AccountLink("demo", m_loginPort)));
    ASSERT_TRUE(HeardAtLeast(6517, 1));
    const std::optional<OnDisplay> shown = MeetingWindowOnDisplay("LinkedMeetingDisplay", kMovingVideo);
    ASSERT_TRUE(shown);
    const QImage& window = shown->window;
    EXPECT_TRUE(uitest::MatchesStoredImage(window, Env("KES_E2E_IMAGE_DIR"), "LinkedMeetingWindow"));
    // Texts on the tool bar (its items' captions, the layout item's), the video area's title and
    // the participants' names, on the last grab of the display as it was, nothing left out.
    ASSERT_FALSE(shown->display.isNull());
    const QImage unmasked = shown->display.copy(shown->place).convertToFormat(QImage::Format_ARGB32);
    const QColor toolBar(16, 126, 211);
    const QColor panel(239, 239, 239);
    const struct
    {
        const char* what;
        QRect area;
        QColor background;
    } texts[] = {
        {"speak to record captions", QRect(0, 58, 360, 14), toolBar},
        {"layout caption", QRect(950, 58, 60, 14), toolBar},
        {"video area title", QRect(822, 82, 60, 22), panel},
        {"participant names", QRect(30, 125, 120, 50), Qt::white},
    };
    for (const auto& text : texts)
        EXPECT_FALSE(uitest::InkBounds(unmasked.copy(text.area), text.background).isEmpty()) << text.what;
}

TEST_F(LaunchLinkPeerTest, ALaterStartWithAnotherLinkHandsItOverAndTheClientEntersTheRoomAgain)
{
    ASSERT_NO_FATAL_FAILURE(StartWithLink(AccountLink("demo", m_loginPort)));
    // The meeting hand-over: the room server admitted the client and heard it ready.
    ASSERT_TRUE(HeardAtLeast(6501, 1));
    ASSERT_TRUE(HeardAtLeast(6517, 1));
    const std::optional<OnDisplay> shown = MeetingWindowOnDisplay("LaunchLinkDisplay", kMovingVideo);
    ASSERT_TRUE(shown);
    // The client's part of the last grab of the display shows something.
    ASSERT_FALSE(shown->display.isNull());
    EXPECT_TRUE(e2etest::HasContent(shown->display, shown->place));

    QProcess later;
    later.setProcessEnvironment(m_env);
    later.setProcessChannelMode(QProcess::ForwardedChannels);
    later.start(Env("KES_BUILD_TREE") + "/app/kestrune", {AccountLink("alice", m_loginPort)});
    ASSERT_TRUE(later.waitForFinished(60000));
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 0);
    // The running client asks before it leaves the meeting for the link; the person answers with
    // the question's default, leaving.
    const std::unique_ptr<e2etest::XInput> hand = e2etest::XInput::Open();
    ASSERT_TRUE(hand);
    std::optional<e2etest::XInput::Window> question;
    // The program's questions carry the product's name, alone, as their title.
    ASSERT_TRUE(PollUntil([&] {
        for (const e2etest::XInput::Window& window : hand->Windows())
            if (window.title == QStringLiteral("Kestrune"))
                question = window;
        return question.has_value();
    }))
        << hand->Titles().join(QStringLiteral(" | ")).toStdString();
    hand->Activate(question->id);
    hand->Key(QStringLiteral("Return"));
    // The running client leaves the room and enters it again with the other link's login.
    EXPECT_TRUE(HeardAtLeast(6505, 1));
    EXPECT_TRUE(HeardAtLeast(6501, 2));
    EXPECT_TRUE(HeardAtLeast(6517, 2));
    EXPECT_EQ(m_script.state(), QProcess::Running);
}

} // namespace
