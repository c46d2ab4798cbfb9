// The client as a person uses it, end to end on the testbed: "confserver room" serves the
// login site, the room and its services, with participants it is told to let in; the client
// (meeting_client) logs in through the entry windows as "demo", enters room 101 and meets them,
// each client with a home and runtime folder of its own, on the test display.
#include "E2eSupport.h"
#include "LineProcess.h"
#include "PollUntil.h"
#include "PulseDaemon.h"
#include "TempDir.h"
#include "UiTestImages.h"
#include "XInput.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRect>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

using e2etest::Env;
using e2etest::HasContent;
using e2etest::LineProcess;

// A rectangle as the client's answers give it: x, y, width, height.
QRect RectOf(const QJsonArray& rect)
{
    return QRect(rect.at(0).toInt(), rect.at(1).toInt(), rect.at(2).toInt(), rect.at(3).toInt());
}

class MeetingPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Off every window before any comes: a window mapped under the pointer hovers the tile
        // beneath it, and the pointer parked before a grab then leaves that tile, whose bar a
        // leave hides, so one tile of the picture depended on where the window came.
        if (const std::unique_ptr<e2etest::XInput> hand = e2etest::XInput::Open())
            hand->ParkPointer();
        ASSERT_NO_FATAL_FAILURE(StartSite(m_server, {}));
    }

    // "confserver room" with its participants under the test's control, on those extra
    // arguments; its login port and loopback participant are read from what it prints at start.
    void StartSite(LineProcess& server, const QStringList& extra)
    {
        ASSERT_TRUE(server.Start(Env("KES_CONFSERVER"), QStringList{"room", "--puppet-control"} + extra));
        // The file-list server's line comes last in the block it prints at start.
        const std::optional<QString> site =
            server.NextLine([](const QString& line) { return line.startsWith("login site: "); });
        ASSERT_TRUE(site) << server.Transcript().toStdString();
        static const QRegularExpression port(QStringLiteral("^login site: TCP:127\\.0\\.0\\.1:(\\d+)\\b"));
        const QRegularExpressionMatch match = port.match(*site);
        ASSERT_TRUE(match.hasMatch()) << site->toStdString();
        m_loginPort = match.captured(1);
        const std::optional<QString> loopback =
            server.NextLine([](const QString& line) { return line.startsWith("loopback participant: user "); });
        ASSERT_TRUE(loopback);
        m_loopbackID = loopback->section(' ', 3, 3);
        ASSERT_TRUE(server.NextLine([](const QString& line) { return line.startsWith("file-list server: "); }));
    }

    // A client of its own home and runtime folder, logged in as "demo" and shown the meeting
    // window of room 101.
    void EnterAsDemo() { EnterAs(m_client, m_home, "demo"); }
    // A client of that home, logged in as that account (its password is its name), with the
    // variables in `extra` added to its environment.
    void EnterAs(LineProcess& client, kes_test::TempDir& home, const QString& account,
                 const QProcessEnvironment& extra = {})
    {
        std::optional<QProcessEnvironment> env = e2etest::ClientEnvironment(home);
        ASSERT_TRUE(env);
        env->insert(extra);
        ASSERT_TRUE(client.Start(Env("KES_MEETING_CLIENT"), {}, *env));
        ASSERT_TRUE(ExpectAnswer(client, "login " + account + " " + account + " " + m_loginPort).value("ok").toBool());
        ASSERT_TRUE(ExpectAnswer(client, "wait meeting").value("ok").toBool());
    }

    // "demo" and "alice" in the room, each seeing the other. The login site's accounts have the
    // ids 1001 ("demo") and 1002 ("alice") in the room.
    void EnterDemoAndAlice(LineProcess& alice, kes_test::TempDir& aliceHome)
    {
        ASSERT_NO_FATAL_FAILURE(EnterAsDemo());
        ASSERT_NO_FATAL_FAILURE(EnterAs(alice, aliceHome, "alice"));
        ExpectAnswer("wait user 1002");
        ExpectAnswer(alice, "wait user 1001");
    }

    // Sends a script line and answers the client's reply to it ("ok" checked).
    QJsonObject ExpectAnswer(const QString& line) { return ExpectAnswer(m_client, line); }
    QJsonObject ExpectAnswer(LineProcess& client, const QString& line)
    {
        client.Send(line);
        const QString command = line.section(' ', 0, 0);
        const std::optional<QString> reply = client.NextLine([&command](const QString& text) {
            return QJsonDocument::fromJson(text.toUtf8()).object().value("command").toString() == command;
        });
        EXPECT_TRUE(reply) << line.toStdString() << "\n" << client.Transcript().toStdString();
        const QJsonObject answer = reply ? QJsonDocument::fromJson(reply->toUtf8()).object() : QJsonObject();
        EXPECT_TRUE(answer.value("ok").toBool()) << line.toStdString() << ": " << reply.value_or("").toStdString();
        return answer;
    }

    // Waits for a state the client may need long to reach on a busy machine (a whole new entry
    // into the room): the client's own wait is given again up to `rounds` times.
    void ExpectState(const QString& what, int rounds)
    {
        for (int round = 0; round < rounds; ++round)
        {
            m_client.Send("wait " + what);
            const std::optional<QString> reply = m_client.NextLine([](const QString& text) {
                return QJsonDocument::fromJson(text.toUtf8()).object().value("command").toString() == "wait";
            });
            ASSERT_TRUE(reply) << m_client.Transcript().toStdString();
            if (QJsonDocument::fromJson(reply->toUtf8()).object().value("ok").toBool())
                return;
        }
        ADD_FAILURE() << "wait " << what.toStdString() << " never held\n" << m_client.Transcript().toStdString();
    }

    // Tells the server's participants what to do; the server's answer line.
    void Puppet(const QString& line, const QString& expected)
    {
        m_server.Send(line);
        const std::optional<QString> reply =
            m_server.NextLine([](const QString& text) { return text.startsWith("puppet: "); });
        ASSERT_TRUE(reply) << line.toStdString();
        EXPECT_EQ(*reply, "puppet: " + expected);
    }

    // The status bar's picture from `bar FILE`, with the parts that move painted over.
    QImage BarPicture(const QString& file, const QJsonObject& answer, bool maskIndicator)
    {
        QImage picture = QImage(file).convertToFormat(QImage::Format_ARGB32);
        QPainter painter(&picture);
        // The level sliders show the machine's sound levels.
        for (const QJsonValue& slider : answer.value("sliders").toArray())
            painter.fillRect(RectOf(slider.toArray()), Qt::black);
        if (maskIndicator)
            painter.fillRect(RectOf(answer.value("indicator").toArray()), Qt::black);
        painter.end();
        return picture;
    }

    // The client's meeting window once it has settled, with what changes by itself blacked out:
    // the loopback participant's live picture, the turning indicators of tiles that await a
    // picture, the transcript's times and the status bar (or, with `wholeBar` false, only its
    // level sliders and network indicator). Two grabs in a row must agree.
    QImage SettledWindow(LineProcess& client, kes_test::TempDir& home, const QString& name, bool wholeBar = true)
    {
        if (const std::unique_ptr<e2etest::XInput> hand = e2etest::XInput::Open())
            hand->ParkPointer();
        const QString file = QString::fromStdString(home.File(name.toStdString() + ".png"));
        QList<QRect> moving; // of the status bar, in the window
        if (!wholeBar)
        {
            const QPoint bar = RectOf(ExpectAnswer(client, "grab " + file).value("statusBar").toArray()).topLeft();
            const QJsonObject parts = ExpectAnswer(client, "bar " + file);
            for (const QJsonValue& slider : parts.value("sliders").toArray())
                moving << RectOf(slider.toArray()).translated(bar);
            moving << RectOf(parts.value("indicator").toArray()).translated(bar);
        }
        QImage before;
        QImage settled;
        QImage last;
        const bool done = kes_test::PollUntil(
            [&] {
                const QJsonObject grabbed = ExpectAnswer(client, "grab " + file);
                QImage picture = QImage(file).convertToFormat(QImage::Format_ARGB32);
                if (picture.isNull())
                    return false;
                const QImage original = picture;
                const QJsonArray tiles = grabbed.value("tiles").toArray();
                const auto isLoopback = [this](const QJsonValue& tile) {
                    return QString::number(tile["user"].toInteger()) == m_loopbackID;
                };
                QPainter painter(&picture);
                for (const QJsonValue tile : tiles)
                    if (isLoopback(tile))
                        painter.fillRect(RectOf(tile["rect"].toArray()), Qt::black);
                // A small tile lying over the loopback's (picture in picture) stays as shown.
                for (const QJsonValue tile : tiles)
                {
                    const QRect rect = RectOf(tile["rect"].toArray());
                    if (!isLoopback(tile))
                        painter.drawImage(rect.topLeft(), original.copy(rect));
                    painter.fillRect(RectOf(tile["loading"].toArray()), Qt::black);
                }
                painter.fillRect(RectOf(grabbed.value("transcript").toArray()), Qt::black);
                if (wholeBar)
                    painter.fillRect(RectOf(grabbed.value("statusBar").toArray()), Qt::black);
                for (const QRect& part : moving)
                    painter.fillRect(part, Qt::black);
                painter.end();
                last = before;
                const bool same = picture == before;
                before = picture;
                if (same)
                    settled = picture;
                return same;
            },
            std::chrono::minutes(1), std::chrono::milliseconds(200));
        if (!done)
        {
            // The last two grabs, for a look at what kept changing.
            const QDir output(Env("KES_UI_OUTPUT_DIR"));
            last.save(output.filePath(name + "-unsettled-1.png"));
            before.save(output.filePath(name + "-unsettled-2.png"));
        }
        return settled;
    }

    kes_test::TempDir m_home{"kes-e2e-home"};
    LineProcess m_server;
    LineProcess m_client;
    QString m_loginPort;
    QString m_loopbackID;
};

TEST_F(MeetingPeerTest, AParticipantComesAndGoesAndTheServersGoodbyeLeadsToReconnecting)
{
    ASSERT_NO_FATAL_FAILURE(EnterAsDemo());
    Puppet("join 7001 Visitor", "joined 7001");
    ExpectAnswer("wait user 7001");
    Puppet("leave 7001", "left 7001");
    ExpectAnswer("wait nouser 7001");

    const QString file = QString::fromStdString(m_home.File("meeting.png"));
    const QJsonObject grabbed = ExpectAnswer("grab " + file);
    QImage picture(file);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(grabbed.value("width").toInt(), grabbed.value("height").toInt()));
    EXPECT_TRUE(HasContent(picture, RectOf(grabbed.value("toolBar").toArray()))) << grabbed.value("toolBar").toArray().size();
    EXPECT_TRUE(HasContent(picture, RectOf(grabbed.value("meetingArea").toArray())));

    Puppet("bye", "bye 1");
    ExpectAnswer("wait reconnect");
    ExpectAnswer("quit");
    EXPECT_TRUE(m_client.Ended());
}

// The status bar's microphone and speaker switches show their pictures whether a sound server
// is there or not: with one (a private daemon) the meeting has audio and the switches come on,
// without one they stay off; neither leaves their place blank.
TEST_F(MeetingPeerTest, TheSoundSwitchesDrawWithAndWithoutASoundServer)
{
    for (const bool withServer : {false, true})
    {
        SCOPED_TRACE(withServer ? "with a sound server" : "without a sound server");
        kes_test::PulseDaemon daemon;
        kes_test::TempDir home{"kes-e2e-sound"};
        QProcessEnvironment sound;
        if (withServer)
        {
            ASSERT_TRUE(daemon.Start());
            sound.insert("PULSE_SERVER", QString::fromStdString(daemon.Server()));
        }
        else
        {
            // A server named that does not exist: nothing is found, and none is started.
            sound.insert("PULSE_SERVER", QString::fromStdString("unix:" + home.File("no-sound-server")));
        }
        LineProcess client;
        ASSERT_NO_FATAL_FAILURE(EnterAs(client, home, "demo", sound));
        const QString file = QString::fromStdString(home.File("bar.png"));
        const QJsonObject bar = ExpectAnswer(client, "bar " + file);
        const QImage picture = QImage(file).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(picture.isNull());
        const int on = withServer ? 1 : 0;
        EXPECT_EQ(bar.value("microState").toInt(), on);
        EXPECT_EQ(bar.value("volumeState").toInt(), on);
        for (const char* name : {"micro", "volume"})
        {
            const QRect place = RectOf(bar.value(name).toArray());
            EXPECT_FALSE(place.isEmpty()) << name;
            EXPECT_TRUE(HasContent(picture, place)) << name << " switch left blank";
        }
        ExpectAnswer(client, "quit");
    }
}

// The meeting window of "demo" with a guest beside the loopback participant, as stored: tool
// bar, participant list, video area, chat and the status bar with its switches (off: the
// client has no sound server).
TEST_F(MeetingPeerTest, TheMeetingWindowWithAGuestLooksAsStored)
{
    QProcessEnvironment quiet;
    quiet.insert("PULSE_SERVER", QString::fromStdString("unix:" + m_home.File("no-sound-server")));
    ASSERT_NO_FATAL_FAILURE(EnterAs(m_client, m_home, "demo", quiet));
    Puppet("join 7001 Visitor", "joined 7001");
    ExpectAnswer("wait user 7001");
    const QImage shown = SettledWindow(m_client, m_home, "MeetingWindowWithAGuest", false);
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(uitest::MatchesStoredImage(shown, Env("KES_E2E_IMAGE_DIR"), "MeetingWindowWithAGuest"));
    ExpectAnswer("quit");
}

// The client's timers run on its script's clock: each `advance 5000` is one tick of the status
// bar's network timer.
TEST_F(MeetingPeerTest, ACutConnectionDropsTheIndicatorAndOpensTheNoticeUntilTheSessionIsBack)
{
    ASSERT_NO_FATAL_FAILURE(EnterAsDemo());
    ExpectAnswer("advance 5000");
    const QString before = QString::fromStdString(m_home.File("bar-before.png"));
    QJsonObject bar = ExpectAnswer("bar " + before);
    EXPECT_GT(bar.value("netState").toInt(), 0);
    EXPECT_FALSE(bar.value("notice").toBool());

    // The server's path goes down under the client's session (demo is 1001 in the room).
    Puppet("cut 1001", "cut 1001");
    ExpectAnswer("wait offline");
    ExpectAnswer("advance 5000");
    ExpectAnswer("wait notice");
    const QString cut = QString::fromStdString(m_home.File("bar-cut.png"));
    bar = ExpectAnswer("bar " + cut);
    EXPECT_EQ(bar.value("netState").toInt(), 0);
    EXPECT_TRUE(bar.value("notice").toBool());
    EXPECT_TRUE(uitest::MatchesStoredImage(BarPicture(cut, bar, false), Env("KES_E2E_IMAGE_DIR"), "NoNetworkBar"));
    const QString notice = QString::fromStdString(m_home.File("notice.png"));
    ExpectAnswer("notice " + notice);
    EXPECT_TRUE(uitest::MatchesStoredImage(QImage(notice), Env("KES_E2E_IMAGE_DIR"), "NoNetworkNotice"));
    // Another tick without network leaves the one notice up.
    ExpectAnswer("advance 5000");
    ExpectAnswer("wait notice");

    // The path is back: the session reconnects at its next attempt, the next tick closes the
    // notice, and the server takes the session back with the client's next packet.
    Puppet("mend", "mended");
    ExpectAnswer("wait online");
    ExpectAnswer("advance 5000");
    ExpectAnswer("wait nonotice");
    const QString after = QString::fromStdString(m_home.File("bar-after.png"));
    bar = ExpectAnswer("bar " + after);
    EXPECT_GT(bar.value("netState").toInt(), 0);
    EXPECT_FALSE(bar.value("notice").toBool());
    // The network's level itself may vary from run to run.
    EXPECT_TRUE(uitest::MatchesStoredImage(BarPicture(after, bar, true), Env("KES_E2E_IMAGE_DIR"), "NetworkBackBar"));
    ExpectAnswer("chat 0 back again");
    EXPECT_TRUE(kes_test::PollUntil([&] { return e2etest::Heard(m_server, 6512) == 1; }));
    ExpectAnswer("quit");
}

// The site is killed under the meeting and started again on its login port, its room on a new
// port as every start gives it: the client, which waits on the old room port in vain, finds the
// room again through the login server and is back in the meeting, not at the login window.
TEST_F(MeetingPeerTest, ASiteKilledAndStartedAgainOnItsLoginPortIsEnteredAgain)
{
    ASSERT_NO_FATAL_FAILURE(EnterAsDemo());
    m_server.Kill();
    LineProcess restarted;
    ASSERT_NO_FATAL_FAILURE(StartSite(restarted, {"--login-port", m_loginPort}));
    ExpectAnswer("wait reconnect");
    // The entry at the restarted site is a login and a room entry again.
    ASSERT_NO_FATAL_FAILURE(ExpectState("meeting", 4));
    // The restarted room hears the client: it is in the meeting there.
    ExpectAnswer("chat 0 back again");
    EXPECT_TRUE(kes_test::PollUntil([&] { return e2etest::Heard(restarted, 6512) == 1; }));
    ExpectAnswer("quit");
}

TEST_F(MeetingPeerTest, TheChairClosingTheRoomEndsTheClientAfterItsAlert)
{
    ASSERT_NO_FATAL_FAILURE(EnterAsDemo());
    Puppet("join 7002 Chair chair", "joined 7002");
    ExpectAnswer("wait user 7002");
    Puppet("close 7002", "closed 7002");
    ExpectAnswer("wait alert");
    const QJsonObject alert = ExpectAnswer("alert");
    EXPECT_TRUE(alert.value("roomClosed").toBool());
    EXPECT_FALSE(alert.value("text").toString().isEmpty());
    // Past the alert the window ends the process.
    EXPECT_TRUE(m_client.NextLine([](const QString& line) { return line == R"({"event":"exit"})"; }))
        << m_client.Transcript().toStdString();
    EXPECT_TRUE(m_client.Ended());
}

TEST_F(MeetingPeerTest, TwoClientsChatWithEachOtherPubliclyAndPrivately)
{
    kes_test::TempDir aliceHome{"kes-e2e-alice"};
    LineProcess alice;
    ASSERT_NO_FATAL_FAILURE(EnterDemoAndAlice(alice, aliceHome));

    ExpectAnswer("chat 0 hello everyone from demo");
    ExpectAnswer(alice, "wait text hello everyone from demo");
    ExpectAnswer(alice, "chat 1001 a word for demo only");
    ExpectAnswer("wait text a word for demo only");
    ExpectAnswer("chat 1002 and one back for alice");
    ExpectAnswer(alice, "wait text and one back for alice");
    ExpectAnswer(alice, "chat 0 alice to everyone");
    ExpectAnswer("wait text alice to everyone");

    // Each transcript holds the other's words, and shows them.
    const QString mine = ExpectAnswer("transcript").value("text").toString();
    const QString hers = ExpectAnswer(alice, "transcript").value("text").toString();
    EXPECT_TRUE(mine.contains("a word for demo only") && mine.contains("alice to everyone")) << mine.toStdString();
    EXPECT_TRUE(hers.contains("hello everyone from demo") && hers.contains("and one back for alice"))
        << hers.toStdString();
    for (auto [client, home] : {std::pair{&m_client, &m_home}, std::pair{&alice, &aliceHome}})
    {
        const QString file = QString::fromStdString(home->File("chat.png"));
        const QJsonObject grabbed = ExpectAnswer(*client, "grab " + file);
        const QImage picture(file);
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(HasContent(picture, RectOf(grabbed.value("transcript").toArray())));
    }
    ExpectAnswer(alice, "quit");
    ExpectAnswer("quit");
}

// The room's "VNCServer" block names the test desktop-share relay; the host captures the test
// display, on which both clients' windows lie.
TEST_F(MeetingPeerTest, TheSharersHostIsStartedAcceptingNoViewerInput)
{
    kes_test::TempDir aliceHome{"kes-e2e-alice"};
    LineProcess alice;
    ASSERT_NO_FATAL_FAILURE(EnterDemoAndAlice(alice, aliceHome));
    ExpectAnswer("share");
    const QJsonObject host = ExpectAnswer("hostconfig");
    EXPECT_FALSE(host.value("acceptKeyboard").toBool(true));
    EXPECT_FALSE(host.value("acceptPointer").toBool(true));
    EXPECT_FALSE(host.value("acceptClipboard").toBool(true));
    ExpectAnswer(alice, "quit");
    ExpectAnswer("quit");
}

// The shared display holds both clients' windows, so the picture alice is shown is not one
// colour; her viewer starts on demo's announcement, which may reach her before demo's host has
// logged in at the relay.
TEST_F(MeetingPeerTest, ASecondClientShowsTheFirstOnesSharedDesktop)
{
    kes_test::TempDir aliceHome{"kes-e2e-alice"};
    LineProcess alice;
    ASSERT_NO_FATAL_FAILURE(EnterDemoAndAlice(alice, aliceHome));
    ExpectAnswer("share");
    ExpectAnswer(alice, "wait desktop");
    const QString file = QString::fromStdString(aliceHome.File("desktop.png"));
    const QJsonObject grabbed = ExpectAnswer(alice, "grabdesktop " + file);
    const QImage picture(file);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(grabbed.value("width").toInt(), grabbed.value("height").toInt()));
    EXPECT_TRUE(HasContent(picture, picture.rect())) << "the shared screen is drawn, not one colour";
    ExpectAnswer(alice, "quit");
    ExpectAnswer("quit");
}

TEST_F(MeetingPeerTest, TheOtherClientFollowsThePresentersSplitTrainAndSingleVideo)
{
    // Eight participants with an open channel that sends no picture (their tiles show their
    // names) and the loopback participant's camera fill nine tiles. The first is the chair,
    // who makes "demo" (1001) the presenter.
    for (int i = 1; i <= 8; ++i)
    {
        const QString id = QString::number(7100 + i);
        Puppet(QStringLiteral("join %1 Guest%2%3 video").arg(id).arg(i).arg(i == 1 ? " chair" : ""), "joined " + id);
    }
    kes_test::TempDir aliceHome{"kes-e2e-alice"};
    LineProcess alice;
    ASSERT_NO_FATAL_FAILURE(EnterDemoAndAlice(alice, aliceHome));
    Puppet("datastate 7101 1001 2", "datastate 1001 2");
    ExpectAnswer("wait presenter 1001");
    ExpectAnswer(alice, "wait presenter 1001");

    const QString images = Env("KES_E2E_IMAGE_DIR");
    // The presenter's choices in turn; alice's window follows each from the room.
    // The train strip shows the first two tiles, picture in picture: the loopback participant's
    // large one with the next over its corner. The loopback's video goes full.
    const struct
    {
        QString choice;
        QString follower; // what alice waits for once the state is in force
        QString image;
    } steps[] = {
        {"layout split 9", "wait tiles 9", "FollowedSplit9"},
        {"layout train", "wait tiles 2", "FollowedTrain"},
        {"full " + m_loopbackID, "wait single " + m_loopbackID, "FollowedSingleVideo"},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.choice.toStdString());
        const QJsonObject chosen = ExpectAnswer(step.choice);
        // The presenter's own window shows the full video too.
        if (step.choice.startsWith("full"))
            ExpectAnswer("wait single " + m_loopbackID);
        if (chosen.contains("layoutMode"))
            ExpectAnswer(alice, QStringLiteral("wait layout %1 %2")
                                    .arg(chosen.value("layoutMode").toInt())
                                    .arg(chosen.value("split").toInt()));
        ExpectAnswer(alice, step.follower);
        const QImage shown = SettledWindow(alice, aliceHome, step.image);
        ASSERT_FALSE(shown.isNull());
        EXPECT_TRUE(uitest::MatchesStoredImage(shown, images, step.image));
    }
    ExpectAnswer(alice, "quit");
    ExpectAnswer("quit");
}

// A board's page as a client draws it: the grab of its page view (kept in the test output), the
// zoom the view has (view pixels per page unit), and the picture to compare with a stored one,
// with the remote pointer indicator (which follows the other side's pointer) blacked out.
struct BoardPage
{
    QImage picture;
    double scale = 0;
    QImage settled;
};

// Whether the page is drawn in about that colour within a few pixels of the page place: a
// stroke's edge pixels are blended with what lies beneath.
bool InkNear(const BoardPage& page, const QPointF& place, const QColor& colour)
{
    const QPoint centre = (place * page.scale).toPoint();
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
        {
            const QPoint at = centre + QPoint(dx, dy);
            if (!page.picture.valid(at))
                continue;
            const QColor seen = page.picture.pixelColor(at);
            if (std::abs(seen.red() - colour.red()) <= 100 && std::abs(seen.green() - colour.green()) <= 100 &&
                std::abs(seen.blue() - colour.blue()) <= 100)
                return true;
        }
    return false;
}

// Whiteboards between the two clients: the chair (a puppet) makes "demo" the presenter, who opens
// a board with the tool bar; both wait until it is shown and the presenter's palette is up.
// Places are page units, the same on both sides whatever each window's zoom.
class WhiteBoardPeerTest : public MeetingPeerTest
{
protected:
    void OpenBoard(LineProcess& alice, kes_test::TempDir& aliceHome)
    {
        Puppet("join 7002 Chair chair", "joined 7002");
        ASSERT_NO_FATAL_FAILURE(EnterDemoAndAlice(alice, aliceHome));
        Puppet("datastate 7002 1001 2", "datastate 1001 2");
        ExpectAnswer("wait presenter 1001");
        ExpectAnswer(alice, "wait presenter 1001");
        ExpectAnswer("wb new");
        ExpectAnswer("wait wb 1");
        ExpectAnswer("wait palette");
        ExpectAnswer(alice, "wait wb 1");
    }

    BoardPage GrabBoard(LineProcess& client, const QString& name)
    {
        const QDir output(Env("KES_UI_OUTPUT_DIR"));
        output.mkpath(QStringLiteral("."));
        const QString file = output.filePath(name + ".png");
        const QJsonObject grabbed = ExpectAnswer(client, "grabwb " + file);
        BoardPage page;
        page.picture = QImage(file).convertToFormat(QImage::Format_ARGB32);
        page.scale = grabbed.value("scale").toDouble();
        page.settled = page.picture;
        QPainter painter(&page.settled);
        painter.fillRect(RectOf(grabbed.value("indicator").toArray()), Qt::black);
        return page;
    }

    const QString m_images = Env("KES_E2E_IMAGE_DIR");
    // The palette's first colours: green strokes and black text.
    const QColor m_stroke{0, 255, 0};
};

TEST_F(WhiteBoardPeerTest, APresentersShapesReachTheOtherClientWhoDrawsBackOnceLetMark)
{
    kes_test::TempDir aliceHome{"kes-e2e-alice"};
    LineProcess alice;
    ASSERT_NO_FATAL_FAILURE(OpenBoard(alice, aliceHome));

    // A pencil stroke across, a rectangle beside it and a text below.
    ExpectAnswer("wb tool pencil");
    ExpectAnswer("wb drag 60 80 360 80");
    ExpectAnswer("wb tool rect");
    ExpectAnswer("wb drag 420 60 560 160");
    ExpectAnswer("wb tool text");
    ExpectAnswer("wb text 60 200 400 260 hello board");
    ExpectAnswer("wait shapes 3");

    // Alice's board gets the three, the stroke at the same page places.
    ExpectAnswer(alice, "wait shapes 3");
    BoardPage seen = GrabBoard(alice, "WhiteBoardDrawn");
    ASSERT_FALSE(seen.picture.isNull());
    ASSERT_GT(seen.scale, 0);
    for (const QPointF place : {QPointF(60, 80), QPointF(210, 80), QPointF(360, 80), QPointF(420, 110),
                                QPointF(490, 60), QPointF(560, 110), QPointF(490, 160)})
        EXPECT_TRUE(InkNear(seen, place, m_stroke)) << place.x() << " " << place.y();
    for (const QPointF place : {QPointF(210, 130), QPointF(490, 110)})
        EXPECT_FALSE(InkNear(seen, place, m_stroke)) << place.x() << " " << place.y();
    EXPECT_TRUE(HasContent(seen.picture, QRectF(QPointF(60, 200) * seen.scale, QPointF(400, 260) * seen.scale).toRect()))
        << "the text is drawn in its box";
    EXPECT_TRUE(uitest::MatchesStoredImage(seen.settled, m_images, "WhiteBoardDrawn"));

    // The eraser across the stroke takes it away on alice's side too; the rectangle stays.
    ExpectAnswer("wb tool eraser");
    ExpectAnswer("wb drag 210 40 210 120");
    ExpectAnswer("wait shapes 2");
    ExpectAnswer(alice, "wait shapes 2");
    seen = GrabBoard(alice, "WhiteBoardErased");
    for (const QPointF place : {QPointF(60, 80), QPointF(210, 80), QPointF(360, 80)})
        EXPECT_FALSE(InkNear(seen, place, m_stroke)) << place.x() << " " << place.y();
    EXPECT_TRUE(InkNear(seen, QPointF(420, 110), m_stroke));

    // The chair lets alice mark (mark state 2): her palette comes up, and her stroke reaches
    // the presenter.
    Puppet("markstate 7002 1002 2", "markstate 1002 2");
    ExpectAnswer(alice, "wait palette");
    ExpectAnswer(alice, "wb tool pencil");
    ExpectAnswer(alice, "wb drag 60 320 360 320");
    ExpectAnswer(alice, "wait shapes 3");
    ExpectAnswer("wait shapes 3");
    const BoardPage mine = GrabBoard(m_client, "WhiteBoardMarkedBack");
    for (const QPointF place : {QPointF(60, 320), QPointF(210, 320), QPointF(360, 320), QPointF(420, 110)})
        EXPECT_TRUE(InkNear(mine, place, m_stroke)) << place.x() << " " << place.y();
    EXPECT_FALSE(InkNear(mine, QPointF(210, 80), m_stroke)) << "the erased stroke stays away";
    EXPECT_TRUE(uitest::MatchesStoredImage(mine.settled, m_images, "WhiteBoardMarkedBack"));

    ExpectAnswer(alice, "quit");
    ExpectAnswer("quit");
}

// The presenter's hand on the page: pointer drags and typing made by the X server itself
// (XTest), as a mouse's and a keyboard's reach the client, with button state in the motion
// events, the window manager's focus and the pointer's implicit grab.
class WhiteBoardHandTest : public WhiteBoardPeerTest
{
protected:
    void SetUp() override
    {
        WhiteBoardPeerTest::SetUp();
        m_hand = e2etest::XInput::Open();
        ASSERT_TRUE(m_hand) << "no XTest on the test display";
    }

    // The display point of a page place on the client's shown board, with its meeting window
    // brought to the front and given the keyboard first.
    QPoint OnScreen(LineProcess& client, const QPointF& place)
    {
        const QString line = QStringLiteral("wb at %1 %2").arg(place.x()).arg(place.y());
        QJsonObject at = ExpectAnswer(client, line);
        const auto ready = [&at] { return at.value("active").toBool() && at.value("reaches").toBool(); };
        if (!ready())
        {
            m_hand->Activate(at.value("window").toString().toULong());
            EXPECT_TRUE(kes_test::PollUntil([&] {
                at = ExpectAnswer(client, line);
                return ready();
            })) << "the pointer never reached the page: " << at.value("under").toString().toStdString();
        }
        const QJsonArray screen = at.value("screen").toArray();
        return QPoint(screen.at(0).toInt(), screen.at(1).toInt());
    }

    void Drag(LineProcess& client, const QPointF& from, const QPointF& to)
    {
        const QPoint start = OnScreen(client, from);
        m_hand->Drag(start, OnScreen(client, to));
    }

    std::unique_ptr<e2etest::XInput> m_hand;
};

TEST_F(WhiteBoardHandTest, EveryToolDrawnWithARealPointerReachesTheOtherClient)
{
    kes_test::TempDir aliceHome{"kes-e2e-alice"};
    LineProcess alice;
    ASSERT_NO_FATAL_FAILURE(OpenBoard(alice, aliceHome));

    struct Stroke
    {
        const char* tool;
        QPointF from;
        QPointF to;
        std::vector<QPointF> inked; // page places the shape passes through
    };
    const Stroke strokes[] = {
        {"pencil", {60, 40}, {360, 40}, {{60, 40}, {210, 40}, {360, 40}}},
        {"line", {60, 100}, {360, 100}, {{60, 100}, {210, 100}, {360, 100}}},
        {"rect", {420, 40}, {560, 120}, {{420, 80}, {490, 40}, {560, 80}, {490, 120}}},
        {"ellipse", {420, 160}, {560, 240}, {{420, 200}, {490, 160}, {560, 200}, {490, 240}}},
    };
    int shapes = 0;
    for (const Stroke& stroke : strokes)
    {
        SCOPED_TRACE(stroke.tool);
        ExpectAnswer(QStringLiteral("wb tool ") + stroke.tool);
        ASSERT_NO_FATAL_FAILURE(Drag(m_client, stroke.from, stroke.to));
        ++shapes;
        ExpectAnswer(QStringLiteral("wait shapes %1").arg(shapes));
        ExpectAnswer(alice, QStringLiteral("wait shapes %1").arg(shapes));
        const BoardPage seen = GrabBoard(alice, QStringLiteral("WhiteBoardHand-") + stroke.tool);
        for (const QPointF& place : stroke.inked)
            EXPECT_TRUE(InkNear(seen, place, m_stroke)) << place.x() << " " << place.y();
    }

    // A text: its box dragged, the words typed on the keyboard, Return ends it.
    ExpectAnswer("wb tool text");
    ASSERT_NO_FATAL_FAILURE(Drag(m_client, {60, 160}, {360, 220}));
    m_hand->Type(QStringLiteral("hello board"));
    m_hand->Key(QStringLiteral("Return"));
    ++shapes;
    ExpectAnswer(QStringLiteral("wait shapes %1").arg(shapes));
    ExpectAnswer(alice, QStringLiteral("wait shapes %1").arg(shapes));
    BoardPage seen = GrabBoard(alice, "WhiteBoardHand-text");
    EXPECT_TRUE(HasContent(seen.picture, QRectF(QPointF(60, 160) * seen.scale, QPointF(360, 220) * seen.scale).toRect()))
        << "the text is drawn in its box";

    // At a quarter of the size the places are still the page's: the stroke lands where aimed.
    ExpectAnswer("wb zoom 25");
    ExpectAnswer("wb tool pencil");
    ASSERT_NO_FATAL_FAILURE(Drag(m_client, {60, 280}, {700, 280}));
    ++shapes;
    ExpectAnswer(QStringLiteral("wait shapes %1").arg(shapes));
    ExpectAnswer(alice, QStringLiteral("wait shapes %1").arg(shapes));
    seen = GrabBoard(alice, "WhiteBoardHand-quarter");
    for (const QPointF place : {QPointF(60, 280), QPointF(380, 280), QPointF(700, 280)})
        EXPECT_TRUE(InkNear(seen, place, m_stroke)) << place.x() << " " << place.y();

    // Once let mark, alice's own hand draws back; the presenter looks at the page at its size.
    ExpectAnswer("wb zoom 100");
    Puppet("markstate 7002 1002 2", "markstate 1002 2");
    ExpectAnswer(alice, "wait palette");
    ExpectAnswer(alice, "wb tool pencil");
    ASSERT_NO_FATAL_FAILURE(Drag(alice, {60, 320}, {360, 320}));
    ++shapes;
    ExpectAnswer(alice, QStringLiteral("wait shapes %1").arg(shapes));
    ExpectAnswer(QStringLiteral("wait shapes %1").arg(shapes));
    const BoardPage mine = GrabBoard(m_client, "WhiteBoardHand-markedBack");
    for (const QPointF place : {QPointF(60, 320), QPointF(210, 320), QPointF(360, 320)})
        EXPECT_TRUE(InkNear(mine, place, m_stroke)) << place.x() << " " << place.y();

    ExpectAnswer(alice, "quit");
    ExpectAnswer("quit");
}

// alice fetches the picture's file through the room's file-list server, which names the transfer
// server the presenter's upload went to, into the folder her page view looks in.
TEST_F(WhiteBoardPeerTest, AnInsertedPictureReachesTheOtherClientThroughTheFileServer)
{
    kes_test::TempDir aliceHome{"kes-e2e-alice"};
    LineProcess alice;
    ASSERT_NO_FATAL_FAILURE(OpenBoard(alice, aliceHome));
    const QString file = QString::fromStdString(m_home.File("inserted.png"));
    const QColor colour(200, 30, 160);
    QImage picture(48, 32, QImage::Format_RGB32);
    picture.fill(colour);
    ASSERT_TRUE(picture.save(file, "PNG"));

    // The palette puts it at the page's top-left corner, at its own size.
    ExpectAnswer("wb picture " + file);
    ExpectAnswer("wait shapes 1");
    ExpectAnswer(alice, "wait shapes 1");
    ExpectAnswer(alice, "wait colour 24 16 " + colour.name().mid(1));
    const BoardPage seen = GrabBoard(alice, "WhiteBoardPicture");
    for (const QPointF place : {QPointF(2, 2), QPointF(46, 30)})
        EXPECT_TRUE(InkNear(seen, place, colour)) << place.x() << " " << place.y();
    EXPECT_FALSE(InkNear(seen, QPointF(60, 40), colour));
    EXPECT_TRUE(uitest::MatchesStoredImage(seen.settled, m_images, "WhiteBoardPicture"));
    ExpectAnswer(alice, "quit");
    ExpectAnswer("quit");
}

} // namespace
