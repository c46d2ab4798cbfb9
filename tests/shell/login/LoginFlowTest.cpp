// Logins end to end: the form typed into and its button clicked, the login front manager asking
// the login site's entrance server and the service back end, the core logging in at the front
// server, the core's update check at the site's update server, and the hand-over to the
// room-selection and start-up windows.
#include "LoginTestEnv.h"
#include "ScopedEnv.h"
#include "TestMeetingWindow.h"

#include "bridge/ConfConfigAdaptor.h"
#include "meetingcore/confctrl/actions/LoginAddrLink.h"
#include "shell/ShellDefaults.h"
#include "shell/login/MeetingFrontManager.h"
#include "shell/rooms/TQWndSelectRoomCtrl.h"
#include "shell/rooms/TQWndStartupRoomCtrl.h"
#include "uikit/buttons/TQ4StateButton.h"
#include "uikit/buttons/TQSwitchButtonItem.h"
#include "uikit/lists/TQComboBox.h"
#include "uikit/text/BRNumberField.h"
#include "uikit/text/TQPsdTextEdit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QWidget>

#include <cstdlib>

#include <algorithm>

namespace logintest {
namespace {

using testbed::conf::LoginServerLog;

TEST_F(LoginFlowTest, AnAccountLoginLogsInAtTheFrontServerAndOpensTheRoomSelection)
{
    EntranceNamesBackEnd();
    AccountLogin("demo", "demo");
    EXPECT_TRUE(login.view_Load()->isVisible());
    TQWndSelectRoomCtrl& select = TQWndSelectRoomCtrl::instance();
    ASSERT_TRUE(RunUntil([&] { return select.window()->isVisible(); }));
    EXPECT_NE(select.selectRoomActionAdaptor(), nullptr);
    EXPECT_FALSE(login.window()->isVisible());
    const LoginServerLog log = site.Log();
    ASSERT_EQ(log.logins.size(), 1u);
    EXPECT_EQ(log.logins[0], (std::pair<std::string, std::string>{"demo", "demo"}));
    EXPECT_FALSE(TQWndStartupRoomCtrl::instance().window()->isVisible());
    // The room selection's state asks for the room list.
    EXPECT_TRUE(RunUntil([&] { return site.Log().roomListRequests > 0; }));
    // The stored login is the one typed, and the accepted name joined the history, also in
    // the saved configuration.
    EXPECT_EQ(login.loginParam()->strLastUserName, "demo");
    EXPECT_EQ(login.loginParam()->nUserLoginType, 1);
    EXPECT_EQ(login.loginParam()->lsUserName, QStringList{"demo"});
    auto saved = std::make_shared<LoginParamObj>();
    ASSERT_TRUE(ConfDataContainerAdaptor::getInstance()->config()->ReadLoginParam(saved));
    EXPECT_TRUE(saved->lsUserName.contains("demo"));
}

TEST_F(LoginFlowTest, AGuestLoginGoesToTheStartUpWindowWithoutAFrontLogin)
{
    EntranceNamesBackEnd();
    GuestLogin("4321", "Guest");
    TQWndStartupRoomCtrl& startup = TQWndStartupRoomCtrl::instance();
    ASSERT_TRUE(RunUntil([&] { return startup.window()->isVisible(); }));
    EXPECT_FALSE(login.window()->isVisible());
    // The login window logged in nowhere; the entrance answered, so the start-up window starts
    // the room at once, and its state logs the guest in at the front server itself.
    EXPECT_TRUE(startup.isStartingUpRoom());
    ASSERT_TRUE(RunUntil([&] { return !site.Log().frontCommands.empty(); }));
    EXPECT_EQ(site.Log().updates.size(), 0u);
    EXPECT_EQ(login.loginParam()->dwLoginRoomID, 4321u);
    EXPECT_EQ(login.loginParam()->nUserLoginType, 2);
    auto room = std::make_shared<RoomInfoObj>();
    ConfDataContainerAdaptor::getInstance()->getCurrentRoomInfo(room);
    EXPECT_EQ(room->dwRoomID, 4321u);
}

TEST_F(LoginFlowTest, FailuresOfTheAddressQueryShowTheirMessage)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        const char* message;
    };
    const Case cases[] = {
        {"no configuration server answers",
         [&] {
             EntranceNamesBackEnd();
             backEnd.Script("/conf/v2/servers/addresses", R"({"result": null})");
         },
         "GetServerAddressFailed"},
        {"public entrance refused",
         [&] {
             testbed::conf::EntranceBehaviour refused;
             refused.answer = testbed::conf::Answer::Refuse;
             site.SetEntrance(refused);
             // Without the custom server the login type stays public.
             login.loginParam()->bSetServerAddr = 0;
         },
         "File_Error_0002"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetForm();
        login.networkParam()->dwServerPort = site.Port();
        c.arrange();
        AccountLogin("demo", "demo");
        if (!login.btn_CustomServer()->isChecked())
            clock.Advance(3000); // the entrance's time-out, should the request go unanswered
        ASSERT_TRUE(RunUntil([&] { return !SheetText().isEmpty(); }));
        EXPECT_EQ(SheetText(), Text(c.message));
        EXPECT_FALSE(login.view_Load()->isVisible());
        EXPECT_TRUE(site.Log().logins.empty());
        CloseSheets();
        login.window()->hide();
        backEnd.Script("/conf/v2/servers/addresses", "", 0);
    }
}

TEST_F(LoginFlowTest, ARefusedLoginShowsTheTextOfItsCode)
{
    EntranceNamesBackEnd();
    AccountLogin("demo", "wrong");
    ASSERT_TRUE(RunUntil([&] { return !SheetText().isEmpty(); }));
    EXPECT_EQ(SheetText(), Text("Protocol_Error_30102"));
    EXPECT_FALSE(login.view_Load()->isVisible());
    EXPECT_TRUE(login.view_Login()->isVisible());
    EXPECT_FALSE(TQWndSelectRoomCtrl::instance().window()->isVisible());
    // A name the login refused is offered nowhere: not in the form's history, not in the
    // cache that a later login or the server sheet saves.
    EXPECT_FALSE(login.loginParam()->lsUserName.contains("demo"));
    auto cached = std::make_shared<LoginParamObj>();
    ConfDataContainerAdaptor::getInstance()->getLoginParamFromCache(cached);
    EXPECT_FALSE(cached->lsUserName.contains("demo"));
}

TEST_F(LoginFlowTest, ALostOrNeverMadeSessionShowsItsCustomError)
{
    ShowWithTestServer();
    login.showLoadingView(true);
    login.loginServerAction()->notify()->OnSessionClosed();
    EXPECT_EQ(SheetText(), Text("Custom_Error_1"));
    EXPECT_FALSE(login.view_Load()->isVisible());
    CloseSheets();
    login.showLoadingView(true);
    login.loginServerAction()->notify()->OnSessionCreateFailed();
    EXPECT_EQ(SheetText(), Text("Custom_Error_2"));
    EXPECT_FALSE(login.view_Load()->isVisible());
}

// A private cloud whose entrance stays silent: no message, and the core asks the update server.
class SilentPrivateEntranceTest : public LoginFlowTest
{
protected:
    void SetUp() override
    {
        LoginFlowTest::SetUp();
        testbed::conf::EntranceBehaviour silent;
        silent.answer = testbed::conf::Answer::Silent;
        site.SetEntrance(silent);
    }
    // Logs in and lets the entrance time out.
    void LoginAndTimeOut(const QString& password = "demo")
    {
        AccountLogin("demo", password);
        ASSERT_TRUE(RunUntil([&] { return site.Log().entranceRequests > 0; }));
        clock.Advance(3000);
    }
    static bool Asked(const LoginServerLog& log) { return !log.updates.empty(); }
};

TEST_F(SilentPrivateEntranceTest, NoUpdateGoesOnWithTheFrontLogin)
{
    LoginAndTimeOut();
    ASSERT_TRUE(RunUntil([&] { return Asked(site.Log()); }));
    ASSERT_TRUE(RunUntil([] { return TQWndSelectRoomCtrl::instance().window()->isVisible(); }));
    EXPECT_EQ(SheetText(), "");
    EXPECT_EQ(MeetingFrontManager::instance().loginType(), 1);
    EXPECT_EQ(site.Log().updates[0].version, "0.1.0.0");
    EXPECT_EQ(site.Log().logins.size(), 1u);
}

TEST_F(SilentPrivateEntranceTest, AnUpdateOffersItsLinksAndADownloadEndsTheApplication)
{
    const std::string store = "https://apps.example/app/kestrune";
    const std::string web = "https://download.example/kestrune.tar.gz";
    struct Case
    {
        const char* name;
        const char* minVersion;
        std::vector<std::string> urls;
        QStringList buttons;
        int press;
        QString opened; // null: the login goes on
    };
    const Case cases[] = {
        {"optional, web chosen", "0.0.1", {store, web},
         {"updateMsg_DownloadFromAppStore", "updateMsg_DownloadClientFromWeb", "updateMsg_UpdateLater"}, 1001,
         QString::fromStdString(web)},
        {"optional, later", "0.0.1", {web, store},
         {"updateMsg_DownloadFromAppStore", "updateMsg_DownloadClientFromWeb", "updateMsg_UpdateLater"}, 1002, QString()},
        {"forced, store chosen", "9.0", {store}, {"updateMsg_DownloadFromAppStore"}, 1000,
         QString::fromStdString(store)},
        {"forced, only a file address", "9.0", {"file:///tmp/kestrune-update.sh"}, {}, 1000, QString()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetForm();
        login.networkParam()->dwServerPort = site.Port();
        opened.clear();
        terminated = 0;
        TQWndSelectRoomCtrl::instance().window()->hide();
        const size_t loginsBefore = site.Log().logins.size();
        testbed::conf::UpdateBehaviour update;
        update.newVersion = "9.1.0.0";
        update.minVersion = c.minVersion;
        update.downloadUrls = c.urls;
        site.SetUpdate(update);
        LoginAndTimeOut();
        ASSERT_TRUE(RunUntil([&] { return !OpenSheets(login.window()).empty(); }));
        QMessageBox* box = OpenSheets(login.window()).back();
        EXPECT_EQ(box->text(), Text("versionUpdate"));
        QStringList titles;
        for (QAbstractButton* button : box->buttons())
            titles.push_back(button->text());
        QStringList expected;
        for (const QString& key : c.buttons)
            expected.push_back(Text(key.toUtf8().constData()));
        if (expected.isEmpty())
            expected.push_back(QStringLiteral("OK")); // the platform's single button
        std::sort(titles.begin(), titles.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(titles, expected);
        ASSERT_TRUE(PressSheetButton(c.press));
        if (c.opened.isNull())
        {
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(terminated, 0);
            ASSERT_TRUE(RunUntil([&] { return TQWndSelectRoomCtrl::instance().window()->isVisible(); }));
            EXPECT_EQ(site.Log().logins.size(), loginsBefore + 1);
        }
        else
        {
            EXPECT_EQ(opened, std::vector<QString>{c.opened});
            EXPECT_EQ(terminated, 1);
            EXPECT_FALSE(login.window()->isVisible());
            EXPECT_EQ(site.Log().logins.size(), loginsBefore);
        }
        login.window()->hide();
    }
}

TEST_F(SilentPrivateEntranceTest, AFailedUpdateCheckShowsItsCustomError)
{
    // Type 2: the update server gave no usable answer.
    testbed::conf::UpdateBehaviour refuse;
    refuse.kind = testbed::conf::UpdateBehaviour::Kind::NotXml;
    site.SetUpdate(refuse);
    LoginAndTimeOut();
    ASSERT_TRUE(RunUntil([&] { return !SheetText().isEmpty(); }));
    EXPECT_EQ(SheetText(), Text("Custom_Error_2"));
    EXPECT_FALSE(login.view_Load()->isVisible());
    CloseSheets();
    login.window()->hide();

    // Type 1: the core found no server address to ask (its answer, as the notify hands it on).
    ShowWithTestServer();
    login.showLoadingView(true);
    login.clientUpdateAction()->notify()->OnCheckUpdateFail(1);
    EXPECT_EQ(SheetText(), Text("Custom_Error_5"));
    EXPECT_FALSE(login.view_Load()->isVisible());
    CloseSheets();
    // Other types show nothing.
    login.clientUpdateAction()->notify()->OnCheckUpdateFail(3);
    EXPECT_EQ(SheetText(), "");
}

// "confserver room" as the start script starts it, on the login port asked for (0: a free one,
// each run its own); ends the test when its login site does not come up there. The port it
// listens on goes to `listening`.
void StartRoomServer(QProcess& server, quint16 port, quint16* listening)
{
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QString::fromLocal8Bit(std::getenv("KES_CONFSERVER")), {"room", "--login-port", QString::number(port)});
    ASSERT_TRUE(server.waitForStarted(10000));
    QString loginLink;
    ASSERT_TRUE(RunUntil([&] {
        while (server.canReadLine())
        {
            const QString line = QString::fromUtf8(server.readLine()).trimmed();
            if (line.startsWith("login site: "))
                loginLink = line.section(' ', 2, 2);
        }
        return !loginLink.isEmpty() || server.state() == QProcess::NotRunning;
    }));
    static const QRegularExpression tcp(QStringLiteral("^TCP:127\\.0\\.0\\.1:([0-9]+);"));
    const QRegularExpressionMatch match = tcp.match(loginLink);
    ASSERT_TRUE(match.hasMatch()) << loginLink.toStdString();
    *listening = static_cast<quint16>(match.captured(1).toUInt());
    ASSERT_TRUE(port == 0 || *listening == port) << loginLink.toStdString();
}

// The form of a fresh profile: no server of the user's own.
void ForgetOwnServer(TQWndLoginCtrl& login)
{
    login.loginParam()->bSetServerAddr = 0;
    login.loginParam()->lsServerAddr.clear();
    login.loginParam()->strLastServerAddr = QStringLiteral("");
    login.cmb_SrvAddress()->setEditText(QStringLiteral(""));
}

// Room 101 "Weekly" of the start script's login site, shown in the meeting window; leaves it.
void ExpectInWeeklyAndLeave()
{
    EXPECT_TRUE(RunUntil([] {
        return TestMeetingWindow::bExistInstance() && TestMeetingWindow::instance().window()->isVisible();
    })) << OpenSheets(TQWndStartupRoomCtrl::instance().window()).size();
    EXPECT_EQ(SheetText(), "");
    auto room = std::make_shared<RoomInfoObj>();
    ConfDataContainerAdaptor::getInstance()->getCurrentRoomInfo(room);
    EXPECT_EQ(room->dwRoomID, 101u);
    EXPECT_EQ(room->strRoomName, "Weekly");
    if (TestMeetingWindow::bExistInstance())
    {
        TestMeetingWindow::instance().quitMeetingRoom();
        TestMeetingWindow::destroyMainFrame();
    }
}

// The start script's login site, on a port of this run's own that the form's server settings
// name: "demo" logs in, enters room 101 "Weekly" and reaches the meeting window.
TEST_F(LoginWindowTest, DemoLogsInAtTheStartScriptsLoginSiteAndEntersWeekly)
{
    QProcess server;
    quint16 port = 0;
    ASSERT_NO_FATAL_FAILURE(StartRoomServer(server, 0, &port));

    // The user's own server: 127.0.0.1 on the site's port.
    login.networkParam()->dwServerPort = port;
    ShowWithTestServer();
    ASSERT_TRUE(login.btn_CustomServer()->isChecked());
    ASSERT_EQ(login.edit_Port()->text(), QString::number(port));
    Click(login.switch_Btn()->items()[0]);
    Retype(login.cmb_User(), "demo");
    Retype(login.edit_Psd(), "demo");
    Click(login.btn_Login());
    // The site lists one room of the top node, which the room selection enters at once.
    ExpectInWeeklyAndLeave();
    server.terminate();
    EXPECT_TRUE(server.waitForFinished(20000));
}

// A link of the application's own scheme sets the own-server flag of its login even when it names
// no server. Taken into a fresh profile, which has no server of the user's own either, it asks
// the product's default server, as a person logging in by hand does, and enters the room. The
// product's server is asked on the product's login port, which this run names (KES_LOGIN_PORT,
// as the start script's callers do): a port of its own, so that runs never meet.
TEST_F(LoginWindowTest, ALaunchLinkThatNamesNoServerLogsInAtTheProductsServer)
{
    QProcess server;
    quint16 port = 0;
    ASSERT_NO_FATAL_FAILURE(StartRoomServer(server, 0, &port));
    const kes_test::ScopedEnv productsPort(kLoginPortVariable, std::to_string(port).c_str());
    defaults.SetObject(shell::kOpenByLink, true);
    ForgetOwnServer(login);
    ShowWithTestServer();
    login.onLoginWithParam({0, "demo", "101", "", "demo", "", "", 0, 0, 1});
    ExpectInWeeklyAndLeave();
    server.terminate();
    EXPECT_TRUE(server.waitForFinished(20000));
}

// The login record the form starts from may still hold the login address link of a login at an
// earlier site: the configuration keeps the link with the record it was saved from, and the
// form reads that record again after a link's login. The core's cache already holds this site's
// port, as after an earlier login here. Whether the button or a launch link starts the login,
// the servers asked are those the form names.
TEST_F(LoginFlowTest, ALoginAddressLinkOfAnEarlierSiteIsNotAsked)
{
    EntranceNamesBackEnd();
    QTcpServer earlier;
    ASSERT_TRUE(earlier.listen(QHostAddress::LocalHost));
    const QString earlierLink = QStringLiteral("TCP:127.0.0.1:%1;").arg(earlier.serverPort());
    earlier.close();
    auto network = std::make_shared<NetworkParamObj>();
    network->bSetServerPort = 1;
    network->dwServerPort = site.Port();
    ConfDataContainerAdaptor::getInstance()->setLoginNetworkParamToCache(network);

    login.loginParam()->strLoginAddrLink = earlierLink;
    AccountLogin("demo", "demo");
    ASSERT_TRUE(RunUntil([&] { return site.Log().logins.size() == 1; })) << SheetText().toStdString();
    ASSERT_TRUE(RunUntil([] { return TQWndSelectRoomCtrl::instance().window()->isVisible(); }));
    TQWndSelectRoomCtrl::instance().quitSelectRoom();

    defaults.SetObject(shell::kOpenByLink, true);
    login.loginParam()->strLoginAddrLink = earlierLink;
    login.onLoginWithParam({0, "demo", "", "", "demo", "127.0.0.1", "", static_cast<qint32>(site.Port()), 0, 1});
    EXPECT_TRUE(RunUntil([&] { return site.Log().logins.size() == 2; }))
        << OpenSheets(TQWndStartupRoomCtrl::instance().window()).size();
}

} // namespace
} // namespace logintest
