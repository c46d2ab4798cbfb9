// The client as a person uses it, end to end on the testbed: "confserver room" serves the
// login site, the room and its services, with participants it is told to let in; the client
// (meeting_client) logs in through the entry windows as "demo", enters room 101 and meets them,
// each client with a home and runtime folder of its own, on the test display.
#include "E2eSupport.h"
#include "LineProcess.h"
#include "TempDir.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QRegularExpression>

#include <gtest/gtest.h>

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
        ASSERT_TRUE(m_server.Start(Env("KES_CONFSERVER"), {"room", "--puppet-control"}));
        // The file-list server's line comes last in the block it prints at start.
        const std::optional<QString> site =
            m_server.NextLine([](const QString& line) { return line.startsWith("login site: "); });
        ASSERT_TRUE(site) << m_server.Transcript().toStdString();
        static const QRegularExpression port(QStringLiteral("^login site: TCP:127\\.0\\.0\\.1:(\\d+)\\b"));
        const QRegularExpressionMatch match = port.match(*site);
        ASSERT_TRUE(match.hasMatch()) << site->toStdString();
        m_loginPort = match.captured(1);
        ASSERT_TRUE(m_server.NextLine([](const QString& line) { return line.startsWith("file-list server: "); }));
    }

    // A client of its own home and runtime folder, logged in as "demo" and shown the meeting
    // window of room 101.
    void EnterAsDemo()
    {
        const std::optional<QProcessEnvironment> env = e2etest::ClientEnvironment(m_home);
        ASSERT_TRUE(env);
        ASSERT_TRUE(m_client.Start(Env("KES_MEETING_CLIENT"), {}, *env));
        ASSERT_TRUE(ExpectAnswer("login demo demo " + m_loginPort).value("ok").toBool());
        ASSERT_TRUE(ExpectAnswer("wait meeting").value("ok").toBool());
    }

    // Sends a script line and answers the client's reply to it ("ok" checked).
    QJsonObject ExpectAnswer(const QString& line)
    {
        m_client.Send(line);
        const QString command = line.section(' ', 0, 0);
        const std::optional<QString> reply = m_client.NextLine([&command](const QString& text) {
            return QJsonDocument::fromJson(text.toUtf8()).object().value("command").toString() == command;
        });
        EXPECT_TRUE(reply) << line.toStdString() << "\n" << m_client.Transcript().toStdString();
        const QJsonObject answer = reply ? QJsonDocument::fromJson(reply->toUtf8()).object() : QJsonObject();
        EXPECT_TRUE(answer.value("ok").toBool()) << line.toStdString() << ": " << reply.value_or("").toStdString();
        return answer;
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

    kes_test::TempDir m_home{"kes-e2e-home"};
    LineProcess m_server;
    LineProcess m_client;
    QString m_loginPort;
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

} // namespace
