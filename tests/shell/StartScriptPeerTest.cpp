// The program as a person starts it: the start script with the test tree starts "confserver
// room" on the login port beside the client, and the client's login window appears on the test
// display, as the stored picture shows it. Ending the script's process group ends both. The
// login port is the run's own (the script takes it from KES_LOGIN_PORT, the client from the
// network settings of its private home), so runs on one machine never meet.
#include "UiTestImages.h"
#include "PollUntil.h"
#include "TempDir.h"

#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kes_test::PollUntil;

QString Env(const char* name)
{
    return QString::fromLocal8Bit(std::getenv(name));
}

// A loopback port nothing listened on a moment ago; 0 when none could be had.
quint16 FreeLoginPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool Listening(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return socket.waitForConnected(2000);
}

// The user file of a home whose network settings name the login port, as the login window's
// server settings would have saved them.
bool WriteNetworkSettings(const std::string& documents, quint16 port)
{
    if (::mkdir(documents.c_str(), 0700) != 0)
        return false;
    QFile file(QString::fromStdString(documents + "/configData.xml"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root><Network><SetServerPort>1</SetServerPort>"
                            "<ServerPort>" +
                            QByteArray::number(port) + "</ServerPort></Network></Root>\n";
    return file.write(text) == text.size();
}

// The id of the client's top-level window titled "Log In to Kestrune" (the login window), or 0.
WId ClientWindow()
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!info.waitForFinished(30000))
        return 0;
    static const QRegularExpression line(QStringLiteral("(0x[0-9a-f]+) \"Log In to Kestrune\": \\(\"kestrune\""));
    const QRegularExpressionMatch match = line.match(QString::fromLocal8Bit(info.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toULongLong(nullptr, 16) : 0;
}

class StartScriptPeerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (m_script.state() != QProcess::NotRunning)
        {
            ::kill(-static_cast<pid_t>(m_script.processId()), SIGTERM);
            m_script.waitForFinished(60000);
        }
    }

    kes_test::TempDir m_home{"kes-start-home"};
    QProcess m_script;
};

TEST_F(StartScriptPeerTest, TheLoginSiteListensAndTheLoginWindowAppears)
{
    const quint16 port = FreeLoginPort();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(WriteNetworkSettings(m_home.File("Documents"), port));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KES_LOGIN_PORT"), QString::number(port));
    env.insert(QStringLiteral("HOME"), QString::fromStdString(m_home.Path().string()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(m_home.File("config")));
    // A runtime folder of the test's own: a client that runs elsewhere for this user would
    // otherwise take the start over as a later one.
    const std::string runtime = m_home.File("runtime");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime));
    // The client is killed at the end, which a leak check would take for an exit.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    m_script.setProcessEnvironment(env);
    // What the script prints goes to a file the test reads; its errors stay in the test's log.
    const QString printed = QString::fromStdString(m_home.File("script.out"));
    m_script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_script.setStandardOutputFile(printed);
    // A group of its own, so the test ends the script, the client and the server together.
    m_script.setChildProcessModifier([] { ::setpgid(0, 0); });
    m_script.start(Env("KES_SOURCE_DIR") + "/scripts/start-client", {Env("KES_BUILD_TREE")});
    ASSERT_TRUE(m_script.waitForStarted());

    ASSERT_TRUE(PollUntil([port] { return Listening(port); }));
    WId window = 0;
    ASSERT_TRUE(PollUntil([&] { return (window = ClientWindow()) != 0; }));

    // Painted when two grabs in a row agree.
    QScreen* screen = QGuiApplication::primaryScreen();
    QImage shot;
    ASSERT_TRUE(PollUntil([&] {
        const QImage before = screen->grabWindow(window).toImage();
        QThread::msleep(200);
        shot = screen->grabWindow(window).toImage();
        // The menu bar lies above the window's own 420 by 560.
        return !shot.isNull() && shot == before && shot.width() == 420 && shot.height() > 560;
    }));
    // The user-name field has the focus and its caret blinks: one of a few grabs over more than
    // a blink period shows it on, as the stored picture does.
    ::testing::AssertionResult matched = ::testing::AssertionFailure();
    for (int attempt = 0; attempt < 10 && !matched; ++attempt)
    {
        if (attempt > 0)
        {
            QThread::msleep(150);
            shot = screen->grabWindow(window).toImage();
        }
        matched = uitest::MatchesStoredImage(shot.convertToFormat(QImage::Format_ARGB32), Env("KES_UI_IMAGE_DIR"),
                                             QStringLiteral("StartedLoginWindow"));
    }
    EXPECT_TRUE(matched);
    EXPECT_EQ(m_script.state(), QProcess::Running);

    // The start told the person the accounts and how to become the chair.
    QFile out(printed);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QString told = QString::fromLocal8Bit(out.readAll());
    EXPECT_TRUE(told.contains(QStringLiteral("log in as demo, alice, brian or carol"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("with the password \"chair\" makes you the chair"))) << told.toStdString();

    // A later start of the client with a link hands it to this one and ends at once with 0.
    QProcess later;
    later.setProcessEnvironment(env);
    later.setProcessChannelMode(QProcess::SeparateChannels);
    later.start(Env("KES_BUILD_TREE") + "/app/kestrune", {QStringLiteral("launcher.tqent://roomID(1)nickName(Later)")});
    ASSERT_TRUE(later.waitForFinished(60000));
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 0);
    // It says so, rather than ending without a word.
    const QString said = QString::fromLocal8Bit(later.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("A client is running already with the runtime folder ") +
                              QString::fromStdString(runtime)))
        << said.toStdString();
    EXPECT_EQ(m_script.state(), QProcess::Running);
}

} // namespace
