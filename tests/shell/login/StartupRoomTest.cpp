// The start-up room window between the room selection and the meeting: an account login at the
// login site enters the one room of the top node, which a room server serves, and the window
// shows the progress, asks for the room password, checks for a newer client, hands over to the
// meeting window and reports the device to the service back end; errors and closing lead back
// to the login window. The meeting window's loss of its room session brings the window back in
// reconnect mode.
#include "LoginTestEnv.h"

#include "DesktopClose.h"
#include "TestMeetingWindow.h"
#include "UiTestImages.h"

#include "TempDir.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "platform/MemorySecretStore.h"
#include "shell/ShellDefaults.h"
#include "shell/TQCommonString.h"
#include "shell/links/LaunchLinkLogin.h"
#include "shell/rooms/ReconnectCarryOver.h"
#include "shell/rooms/TQWndSelectRoomCtrl.h"
#include "shell/rooms/TQWndStartupRoomCtrl.h"
#include "shell/services/FeatureModel.h"
#include "shell/start/AppDelegate.h"
#include "shell/start/SingleInstance.h"
#include "testbed/room/RoomPreset.h"
#include "testbed/room/RoomTestServer.h"
#include "uikit/buttons/TQ4StateButton.h"
#include "uikit/buttons/TQSwitchButtonItem.h"
#include "uikit/lists/TQComboBox.h"
#include "uikit/text/BRNumberField.h"
#include "uikit/text/TQPsdTextEdit.h"
#include "uikit/windows/TQLoading.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdlib>

namespace logintest {
namespace {

constexpr uint16_t kRoomApp = 12;
constexpr uint32_t kRoomID = 101;
constexpr uint32_t kRoomUserID = 9001;
constexpr qint64 kCompanyID = 4242;
const QString kDevicesPath = QStringLiteral("/analysis/v2/clients/devices/");

class StartupRoomTest : public LoginFlowTest
{
protected:
    void SetUp() override
    {
        LoginFlowTest::SetUp();
        ASSERT_TRUE(room.Start(Container().m_pComponentFactory, kRoomApp));
        EntranceNamesBackEnd();
        Serve();
    }
    void TearDown() override
    {
        LoginFlowTest::TearDown();
        FeatureModel::instance().WaitForIdleForTesting();
        room.Stop();
    }

    // The front server lists room 101 "Weekly" of the top node to "demo" and grants its login;
    // the room server holds it (with that password, and for company kCompanyID).
    void Serve(const std::string& password = "", int isTopNode = 1)
    {
        testbed::room::RoomPresetInput input;
        input.roomID = kRoomID;
        input.roomAppID = kRoomApp;
        input.roomServerLink = room.AddressLink();
        input.password = password;
        input.services.media = testbed::room::ServiceEndpoint{31, "TCP:127.0.0.1:4000;", "", nullptr};
        input.services.files = testbed::room::ServiceEndpoint{4, "TCP:127.0.0.1:4004;", "", nullptr};
        preset = testbed::room::MakeRoomPreset(input);
        preset.grant.roomUserID = kRoomUserID;
        preset.room.room.Set("CompanyID", kCompanyID);
        testbed::conf::FrontBehaviour front;
        front.accounts["demo"] = {"demo", 7001, "node-demo"};
        front.isTopNode = isTopNode;
        testbed::room::AddToFront(preset, front);
        front.grants[preset.listing.roomID] = preset.grant;
        site.SetFront(front);
        room.SetRoom(preset.room);
    }

    // Logs in as "demo"; the room selection enters the single room at once. Under load the
    // start-up window can come and go (on into the meeting) between two looks of a wait: the
    // wait is for its showing, not for its being visible.
    void Enter()
    {
        shelltest::ShowCounter startupShows;
        startupShows.Watch(startup.window());
        LogInAsDemo();
        ASSERT_TRUE(RunUntil([&] { return startupShows.shows > 0; }));
    }
    void LogInAsDemo()
    {
        ShowWithTestServer();
        Click(login.switch_Btn()->items()[0]);
        Retype(login.cmb_User(), "demo");
        Retype(login.edit_Psd(), "demo");
        Click(login.btn_Login());
    }
    bool InMeeting() const
    {
        return TestMeetingWindow::bExistInstance() && TestMeetingWindow::instance().window()->isVisible();
    }
    // Enters and waits until the room server has the meeting window's "ready".
    void EnterMeeting()
    {
        Enter();
        ASSERT_TRUE(RunUntil([&] { return InMeeting(); })) << SheetOfStartup().toStdString();
        ASSERT_TRUE(room.WaitFor([](const testbed::room::RoomServerLog& log) { return log.Has(6517); }));
    }

    QMessageBox* NewestStartupSheet() const
    {
        std::vector<QMessageBox*> sheets = OpenSheets(startup.window());
        return sheets.empty() ? nullptr : sheets.back();
    }
    QString SheetOfStartup() const
    {
        QMessageBox* box = NewestStartupSheet();
        return box ? box->informativeText() : QString();
    }
    // Presses the button of the newest sheet of the start-up window titled by that key.
    bool PressStartupButton(const char* key)
    {
        QMessageBox* box = NewestStartupSheet();
        if (!box)
            return false;
        for (QAbstractButton* button : box->buttons())
        {
            if (button->text() == Text(key))
            {
                button->click();
                QCoreApplication::processEvents();
                return true;
            }
        }
        return false;
    }

    // The bodies the back end received on that path, oldest first (a form body "content=…"
    // read as the JSON it carries).
    std::vector<QJsonObject> Received(const QString& path)
    {
        std::vector<QJsonObject> bodies;
        for (const QJsonValue& request : backEnd.Requests())
        {
            if (request[QLatin1String("path")].toString() != path)
                continue;
            QString body = request[QLatin1String("body")].toString();
            if (body.startsWith(QLatin1String("content=")))
                body = body.mid(8);
            bodies.push_back(QJsonDocument::fromJson(body.toUtf8()).object());
        }
        return bodies;
    }

    TQWndStartupRoomCtrl& startup = TQWndStartupRoomCtrl::instance();
    testbed::room::RoomTestServer room;
    testbed::room::RoomPreset preset;
};

TEST_F(StartupRoomTest, AnEnteredRoomIsHandedOverToTheMeetingWindowAndTheDeviceReported)
{
    EnterMeeting();
    const testbed::room::RoomServerLog log = room.Log();
    ASSERT_EQ(log.Of(6501).size(), 1u);
    EXPECT_EQ(log.admitted, (std::vector<uint32_t>{kRoomUserID}));
    EXPECT_FALSE(startup.window()->isVisible());
    EXPECT_FALSE(startup.isStartingUpRoom());
    EXPECT_FALSE(startup.isReconnectModel());
    EXPECT_NE(TestMeetingWindow::instance().meetingRoomActionAdaptor(), nullptr);
    // The last progress text was one of the state texts, not a key.
    const QString state = startup.lab_State()->text();
    EXPECT_FALSE(state.startsWith("startupMeetingRoomWnd_")) << state.toStdString();
    // Who entered is remembered.
    const std::optional<platform::PlistValue> userID = defaults.Object(shell::kConfigLastUserID);
    const std::optional<platform::PlistValue> userName = defaults.Object(shell::kConfigLastUserName);
    ASSERT_TRUE(userID && userID->IsInteger());
    ASSERT_TRUE(userName && userName->IsString());
    EXPECT_EQ(userID->IntegerValue(), kRoomUserID);
    EXPECT_EQ(userName->StringValue(), "demo");

    // State 5 asked the company's network switches; the entrance answered, so the update
    // service was asked for the room's company and the product; then the device report.
    const std::vector<QJsonObject> network = Received("/features/network");
    ASSERT_EQ(network.size(), 1u);
    EXPECT_EQ(network[0]["bpartnerId"].toInteger(), kCompanyID);
    const std::vector<QJsonObject> update = Received("/update");
    ASSERT_EQ(update.size(), 1u);
    EXPECT_EQ(update[0]["bpartnerId"].toInteger(), kCompanyID);
    EXPECT_EQ(update[0]["productid"].toString(), "kestrune-desktop");
    FeatureModel::instance().WaitForIdleForTesting();
    const std::vector<QJsonObject> report = Received(kDevicesPath);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0]["meeting"]["meetingStatus"].toString(), "in");
    EXPECT_EQ(report[0]["meeting"]["bpartnerId"].toInteger(), kCompanyID);
    EXPECT_EQ(report[0]["event"]["code"].toString(), "POST_CLIENT_DATA");

    // Closing the start-up window after the hand-over cancels nothing.
    startup.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(startup.window()));
    ASSERT_TRUE(CloseFromDesktop(startup.window()));
    QTest::qWait(200);
    EXPECT_TRUE(InMeeting());
    EXPECT_FALSE(login.window()->isVisible());
    EXPECT_FALSE(room.Log().Has(6505));
}

// The entrance closes its session: the user's own server counts as a private cloud, the core
// checks for updates, and the room is entered without asking the update service.
TEST_F(StartupRoomTest, WithoutAnEntranceAnswerTheMeetingStartsWithoutTheUpdateService)
{
    testbed::conf::EntranceBehaviour refuse;
    refuse.answer = testbed::conf::Answer::Refuse;
    site.SetEntrance(refuse);
    EnterMeeting();
    EXPECT_FALSE(site.Log().updates.empty());
    EXPECT_TRUE(Received("/update").empty());
    EXPECT_FALSE(startup.window()->isVisible());
}

// A launch link's start-up asks the entrance and the configuration servers first.
TEST_F(StartupRoomTest, ALaunchLinkStartsTheRoomAfterTheServerAddressQuery)
{
    defaults.SetObject(shell::kOpenByLink, true);
    UrlLoginParam link{0, "demo", "101", "", "demo", "127.0.0.1", "", static_cast<qint32>(site.Port()), 0, 1};

    // The addresses came: the room starts, its state logging the link's user in at the front
    // server; the core's update check is not asked.
    size_t frontLogins = site.Log().logins.size();
    login.onLoginWithParam(link);
    EXPECT_TRUE(startup.window()->isVisible());
    EXPECT_NE(startup.clientUpdateAction(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return site.Log().logins.size() > frontLogins; })) << SheetOfStartup().toStdString();
    EXPECT_EQ(site.Log().logins.back(), (std::pair<std::string, std::string>{"demo", "demo"}));
    EXPECT_TRUE(site.Log().updates.empty());
    for (QMessageBox* box : startup.window()->findChildren<QMessageBox*>())
        delete box;
    startup.window()->hide();

    // The configuration servers answer nothing usable (kind 1): the message, and OK returns to
    // the login window.
    backEnd.Script("/conf/v2/servers/addresses", R"({"result": null})");
    frontLogins = site.Log().logins.size();
    login.onLoginWithParam(link);
    ASSERT_TRUE(RunUntil([&] { return !SheetOfStartup().isEmpty(); }));
    EXPECT_EQ(SheetOfStartup(), Text("GetServerAddressFailed"));
    EXPECT_EQ(site.Log().logins.size(), frontLogins);
    ASSERT_TRUE(PressStartupButton("Common_String_Ok"));
    EXPECT_TRUE(login.window()->isVisible());
    EXPECT_FALSE(startup.window()->isVisible());

    // The entrance does not answer (kind 2): the core's update check starts and, at once, the
    // room.
    defaults.SetObject(shell::kOpenByLink, true);
    testbed::conf::EntranceBehaviour refuse;
    refuse.answer = testbed::conf::Answer::Refuse;
    site.SetEntrance(refuse);
    const size_t updatesBefore = site.Log().updates.size();
    frontLogins = site.Log().logins.size();
    login.onLoginWithParam(link);
    ASSERT_TRUE(RunUntil([&] {
        return site.Log().updates.size() > updatesBefore && site.Log().logins.size() > frontLogins;
    })) << SheetOfStartup().toStdString();
}

TEST_F(StartupRoomTest, TheStateTextsAreShownAndStateZeroIsIgnored)
{
    startup.initAction();
    startup.showTQWindow();
    for (qint64 state = 2; state <= 8; ++state)
    {
        const QString key = QStringLiteral("startupMeetingRoomWnd_StartupState_%1").arg(state);
        startup.OnState(state);
        EXPECT_EQ(startup.lab_State()->text(), TQCommonString::getCommonStringByKey(key));
        EXPECT_NE(startup.lab_State()->text(), key);
        EXPECT_GE(startup.lab_State()->width(), startup.lab_State()->sizeHint().width());
    }
    const QString before = startup.lab_State()->text();
    startup.OnState(0);
    EXPECT_EQ(startup.lab_State()->text(), before);
}

// A table whose state text 3 is far wider than the window.
TEST_F(StartupRoomTest, AWideStateTextWidensTheWindowOnceAndTheNextShowNarrowsIt)
{
    kes_test::TempDir tables("kes-startup-tables");
    const QString folder = QString::fromStdString(tables.File("lang"));
    QDir().mkpath(folder + "/en.lproj");
    QFile shipped(":/lang/en.lproj/TQCommonString.json");
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QJsonObject table = QJsonDocument::fromJson(shipped.readAll()).object();
    table["startupMeetingRoomWnd_StartupState_3"] = QString(90, QLatin1Char('W'));
    QFile copy(folder + "/en.lproj/TQCommonString.json");
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(QJsonDocument(table).toJson());
    copy.close();
    TQCommonString::SetTableFolderForTesting(folder);
    TQCommonString::instance().onLanguage(QStringLiteral("en"));

    startup.initAction();
    startup.showTQWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(startup.window()));
    QWidget* window = startup.window();
    const int loaded = static_cast<int>(startup.defaultWindowWidth());
    ASSERT_EQ(window->width(), loaded);
    startup.OnState(2);
    const int shortWidth = startup.lab_State()->width();
    EXPECT_EQ(window->width(), loaded);
    startup.OnState(3);
    const int growth = startup.lab_State()->width() - shortWidth;
    ASSERT_GT(startup.lab_State()->x() + startup.lab_State()->width(), loaded);
    EXPECT_EQ(window->width(), loaded + growth);
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_NEAR(window->frameGeometry().center().x(), screen.center().x(), 2);
    // The same text again: the label's edge is inside the wider window.
    startup.OnState(3);
    EXPECT_EQ(window->width(), loaded + growth);
    // Shown again, the window has its loaded width.
    window->hide();
    startup.showTQWindow();
    EXPECT_EQ(window->width(), loaded);

    TQCommonString::SetTableFolderForTesting(QString());
    TQCommonString::instance().onLanguage(QStringLiteral("en"));
}

TEST_F(StartupRoomTest, ThePasswordSheetAsksAgainAfterAWrongPasswordAndCancelReturnsToLogin)
{
    Serve("secret");
    Enter();
    QDialog* sheet = startup.wnd_NeedPsd();
    ASSERT_TRUE(RunUntil([&] { return sheet->isVisible(); }));
    EXPECT_FALSE(startup.lab_Msg()->isVisible());
    EXPECT_FALSE(startup.load_Load()->bAnimating());
    EXPECT_TRUE(sheet->isModal() || sheet->windowModality() == Qt::WindowModal);
    // The sheet hangs 22 points below the window's top edge.
    EXPECT_EQ(sheet->mapToGlobal(QPoint(0, 0)).y() - startup.window()->mapToGlobal(QPoint(0, 0)).y(), 22);

    QTest::keyClicks(startup.edit_RoomPsd(), "wrong");
    Click(startup.btn_Ok());
    EXPECT_TRUE(startup.edit_RoomPsd()->text().isEmpty());
    ASSERT_TRUE(RunUntil([&] { return room.Log().Of(6501).size() >= 2 && sheet->isVisible(); }));
    EXPECT_TRUE(startup.lab_Msg()->isVisible());
    EXPECT_EQ(startup.inputPsdCount(), 1u);

    QTest::keyClicks(startup.edit_RoomPsd(), "secret");
    QTest::keyClick(startup.edit_RoomPsd(), Qt::Key_Return);
    ASSERT_TRUE(RunUntil([&] { return InMeeting(); }));
    EXPECT_TRUE(room.WaitFor([](const testbed::room::RoomServerLog& log) { return log.Has(6517); }));
    EXPECT_EQ(room.Log().admitted, (std::vector<uint32_t>{kRoomUserID}));

    // Another entry that the user cancels at the sheet.
    TestMeetingWindow::instance().quitMeetingRoom();
    TestMeetingWindow::destroyMainFrame();
    Enter();
    ASSERT_TRUE(RunUntil([&] { return sheet->isVisible(); }));
    EXPECT_FALSE(startup.lab_Msg()->isVisible());
    Click(startup.btn_Cancel());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(startup.window()->isVisible());
    EXPECT_TRUE(login.window()->isVisible());
    EXPECT_FALSE(TestMeetingWindow::bExistInstance());
}

TEST_F(StartupRoomTest, ErrorsShowTheirTextAndOkLeavesTheMeetingAndReturnsToLogin)
{
    // A room login the room server refuses.
    testbed::room::RoomBehaviour refuse;
    refuse.login = testbed::room::RoomBehaviour::Login::Refuse;
    refuse.refuseResult = 8480;
    room.SetBehaviour(refuse);
    Enter();
    ASSERT_TRUE(RunUntil([&] { return !SheetOfStartup().isEmpty(); }));
    EXPECT_EQ(SheetOfStartup(), TQCommonString::getErrorMsgStringByErrorCode(false, 8480));
    ASSERT_TRUE(PressStartupButton("Common_String_Ok"));
    EXPECT_FALSE(startup.window()->isVisible());
    EXPECT_TRUE(login.window()->isVisible());

    // A lost and a never made session, while a meeting window exists: its OK leaves the room.
    room.SetBehaviour({});
    const struct
    {
        const char* name;
        void (TQWndStartupRoomCtrl::*event)();
        QString text;
    } cases[] = {{"session closed", &TQWndStartupRoomCtrl::OnSessionClosed, Text("Custom_Error_1")},
                 {"create failed", &TQWndStartupRoomCtrl::OnSessionCreateFailed, Text("Custom_Error_2")}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        login.window()->hide();
        const size_t endedBefore = room.Log().ended.size();
        EnterMeeting();
        startup.showTQWindow();
        (startup.*c.event)();
        EXPECT_EQ(SheetOfStartup(), c.text);
        ASSERT_TRUE(PressStartupButton("Common_String_Ok"));
        EXPECT_FALSE(TestMeetingWindow::bExistInstance());
        EXPECT_TRUE(login.window()->isVisible());
        EXPECT_TRUE(room.WaitFor([&](const testbed::room::RoomServerLog& log) { return log.ended.size() > endedBefore; }));
    }
}

// What a lost room ended (a recording that stopped) is told when the reconnect gives up: after
// the failure's own text, or over the login window when the person cancelled; once.
TEST_F(StartupRoomTest, AReconnectThatGivesUpSaysWhatTheLostRoomEnded)
{
    const QString notice = QStringLiteral("The recording was saved as /home/x/<b>Documents</b>/1.mp4");
    const auto loginSheet = [&] {
        std::vector<QMessageBox*> sheets = OpenSheets(login.window());
        return sheets.empty() ? QString() : sheets.back()->informativeText();
    };

    // A failure with a message of its own.
    EnterMeeting();
    ReconnectCarryOver::instance().keepNotice(notice);
    startup.showTQWindow();
    startup.OnSessionClosed();
    EXPECT_EQ(SheetOfStartup(), Text("Custom_Error_1") + QStringLiteral("\n\n") + notice);
    ASSERT_TRUE(PressStartupButton("Common_String_Ok"));
    EXPECT_TRUE(login.window()->isVisible());
    EXPECT_EQ(loginSheet(), QString()) << "told once";

    // The person cancels at the password sheet: the login window says it.
    Serve("secret");
    Enter();
    ASSERT_TRUE(RunUntil([&] { return startup.wnd_NeedPsd()->isVisible(); }));
    ReconnectCarryOver::instance().keepNotice(notice);
    Click(startup.btn_Cancel());
    ASSERT_TRUE(login.window()->isVisible());
    EXPECT_EQ(loginSheet(), notice);
    EXPECT_TRUE(ReconnectCarryOver::instance().takeNotice().isEmpty());
    for (QMessageBox* box : OpenSheets(login.window()))
        box->done(0);
}

TEST_F(StartupRoomTest, ClosingTheWindowWhileStartingCancelsAndReturnsToLogin)
{
    testbed::room::RoomBehaviour silent;
    silent.login = testbed::room::RoomBehaviour::Login::Silent;
    room.SetBehaviour(silent);
    Enter();
    // The room session is open; the room login gets no answer.
    ASSERT_TRUE(RunUntil([&] { return startup.lab_State()->text() == Text("startupMeetingRoomWnd_StartupState_3"); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(startup.window()));
    ASSERT_TRUE(CloseFromDesktop(startup.window()));
    EXPECT_TRUE(RunUntil([&] { return login.window()->isVisible(); }));
    // The core's start-up was cancelled: its room session goes.
    EXPECT_TRUE(room.WaitFor([](const testbed::room::RoomServerLog& log) { return log.sessionsClosed > 0; }));
    EXPECT_FALSE(TestMeetingWindow::bExistInstance());
}

TEST_F(StartupRoomTest, TheUpdateServiceOffersANewerClientBeforeTheMeeting)
{
    backEnd.Script("/update", R"({"flag": 0, "hasNewVersion": true, "optionalUpdate": true, "newVersion": "9.1",
                                  "title": "Kestrune 9.1", "desc": "Faster.", "updateUrl": "https://download.example/k.tar.gz"})");
    // Later: the meeting goes on.
    Enter();
    ASSERT_TRUE(RunUntil([&] { return !SheetOfStartup().isEmpty(); }));
    EXPECT_EQ(SheetOfStartup(), Text("updateMsg_CanUpdateClient").arg("9.1", "Faster."));
    EXPECT_EQ(NewestStartupSheet()->text(), "Kestrune 9.1");
    ASSERT_TRUE(PressStartupButton("updateMsg_UpdateLater"));
    ASSERT_TRUE(RunUntil([&] { return InMeeting(); }));
    // The room server logs the meeting window's "ready" once it has handled it: counted below
    // as the ones before the second start, it must be in the log first.
    ASSERT_TRUE(room.WaitFor([](const testbed::room::RoomServerLog& log) { return log.Has(6517); }));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(terminated, 0);

    // The web download: the address opens and the application ends without the meeting.
    TestMeetingWindow::instance().quitMeetingRoom();
    TestMeetingWindow::destroyMainFrame();
    const size_t readyBefore = room.Log().Of(6517).size();
    Enter();
    ASSERT_TRUE(RunUntil([&] { return !SheetOfStartup().isEmpty(); }));
    ASSERT_TRUE(PressStartupButton("updateMsg_DownloadClientFromWeb"));
    EXPECT_EQ(opened, (std::vector<QString>{"https://download.example/k.tar.gz"}));
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(startup.window()->isVisible());
    EXPECT_FALSE(TestMeetingWindow::bExistInstance());
    QTest::qWait(200);
    EXPECT_EQ(room.Log().Of(6517).size(), readyBefore);
}

TEST_F(StartupRoomTest, TheLostRoomSessionBringsTheWindowBackInReconnectModeUntilTheSelectionClearsIt)
{
    EnterMeeting();
    ASSERT_TRUE(room.Bye(kRoomUserID));
    ASSERT_TRUE(RunUntil([&] { return startup.window()->isVisible(); }));
    EXPECT_TRUE(startup.isReconnectModel());
    EXPECT_EQ(startup.window()->windowTitle(), Text("startupMeetingRoomWnd_Title_Reconnect"));
    EXPECT_FALSE(TestMeetingWindow::bExistInstance() && TestMeetingWindow::instance().window()->isVisible());
    // The start-up enters the room again and hands over to a new meeting window.
    ASSERT_TRUE(RunUntil([&] { return InMeeting(); }));
    EXPECT_TRUE(room.WaitFor([](const testbed::room::RoomServerLog& log) { return log.Of(6517).size() >= 2; }));

    // Through the room selection the mode is cleared.
    TestMeetingWindow::instance().quitMeetingRoom();
    TestMeetingWindow::destroyMainFrame();
    Enter();
    EXPECT_FALSE(startup.isReconnectModel());
    EXPECT_EQ(startup.window()->windowTitle(), Text("MainTitle"));
}

TEST_F(StartupRoomTest, TheWindowLooksAsStoredAndShowsTextsNotKeys)
{
    startup.initAction();
    startup.showTQWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(startup.window()));
    startup.OnState(2);
    startup.load_Load()->stopLoading();
    startup.load_Load()->setAngle(0);
    startup.load_Load()->update();
    QCoreApplication::processEvents();
    const QImage shot = uitest::Grab(*startup.window());
    EXPECT_TRUE(uitest::MatchesStoredImage(shot, QString::fromLocal8Bit(std::getenv("KES_LOGIN_IMAGES")),
                                           "StartupRoom"));
    const QLabel* label = startup.lab_State();
    const QImage part = shot.copy(QRect(label->mapTo(startup.window(), QPoint(0, 0)), label->size()));
    EXPECT_FALSE(uitest::InkBounds(part, part.pixelColor(1, 1)).isEmpty());

    const QStringList keys = ShippedKeys();
    ASSERT_FALSE(keys.isEmpty());
    QStringList texts{startup.window()->windowTitle()};
    for (QLabel* shown : startup.window()->findChildren<QLabel*>())
        texts << shown->text();
    for (QAbstractButton* button : startup.wnd_NeedPsd()->findChildren<QAbstractButton*>())
        texts << button->text();
    for (const QString& text : texts)
        EXPECT_FALSE(keys.contains(text)) << text.toStdString();
}


// A launch link that arrives at an application step leaves that step (the meeting window is
// destroyed, once the user agreed to leave the meeting for the link's server and room) and
// shows the login window once, filled from the link, which goes on to the start-up window with
// the link's login.
class LaunchLinkAtStepTest : public StartupRoomTest, public ::testing::WithParamInterface<int>
{
protected:
    // Brings the application to that step.
    void Reach(int step)
    {
        switch (step)
        {
        case 1:
            ShowWithTestServer();
            login.initAction();
            ASSERT_TRUE(RunUntil([] { return ConfDataContainerAdaptor::getInstance()->getAppStep() != 0; }));
            break;
        case 2:
            Serve("", 0);
            EnterRoomSelection();
            break;
        case 3:
            Serve("room-secret");
            Enter();
            ASSERT_TRUE(RunUntil([&] { return startup.wnd_NeedPsd()->isVisible(); }));
            break;
        case 4:
            EnterMeeting();
            break;
        }
    }
    // The application at the test's step; false (with the failure noted) when it is not.
    bool ReachStep()
    {
        Reach(GetParam());
        if (HasFatalFailure())
            return false;
        EXPECT_EQ(ConfDataContainerAdaptor::getInstance()->getAppStep(), GetParam());
        return ConfDataContainerAdaptor::getInstance()->getAppStep() == GetParam();
    }
    // An account login that stops at the room selection.
    void EnterRoomSelection()
    {
        LogInAsDemo();
        ASSERT_TRUE(RunUntil([] { return TQWndSelectRoomCtrl::instance().window()->isVisible(); }));
    }
};

TEST_P(LaunchLinkAtStepTest, LeavesTheStepAndShowsTheLoginWindowOnceFilledFromTheLink)
{
    const int step = GetParam();
    if (!ReachStep())
        return;
    defaults.SetObject(shell::kOpenByLink, false);
    defaults.SetObject(shell::kLocalFeatureVersion, 5);

    AppDelegate delegate(std::make_unique<platform::MemorySecretStore>());
    delegate.applicationWillFinishLaunching();
    shell::LaunchLinkLogin link;
    // The nickname's parenthesis is escaped twice and stays in the nickname.
    const QString url = QStringLiteral("launcher.tqent://roomID(") + QString::number(kRoomID) +
                        QStringLiteral(")nickName(Vis%2529itor)svrAddress(127.0.0.1,10.0.0.1)svrPort(") +
                        QString::number(site.Port()) + QStringLiteral(",1090)");
    ASSERT_TRUE(link.receive(url, delegate.array_UrlSchemes()));
    EXPECT_EQ(defaults.Integer(shell::kLocalFeatureVersion), 0);
    EXPECT_TRUE(link.isHaveUrlLaunchAction());
    login.window()->hide();
    shelltest::ShowCounter counter;
    counter.Watch(login.window());
    QStringList asked;
    link.SetLeaveConsent([&asked](const QString& server, const QString& room) {
        asked << server + " " + room;
        return true;
    });
    link.start([&] { delegate.enterIntoLoginView(); });

    // Only a meeting is left after asking, naming the link's first address with its first port.
    EXPECT_EQ(asked, step == 4 ? QStringList{QStringLiteral("127.0.0.1:%1 %2").arg(site.Port()).arg(kRoomID)}
                               : QStringList{});
    EXPECT_FALSE(link.isHaveUrlLaunchAction());
    EXPECT_TRUE(defaults.Bool(shell::kOpenByLink));
    EXPECT_EQ(counter.shows, 1);
    EXPECT_FALSE(TQWndSelectRoomCtrl::instance().window()->isVisible());
    EXPECT_FALSE(TestMeetingWindow::bExistInstance());
    if (step == 4)
    {
        EXPECT_TRUE(room.WaitFor([](const testbed::room::RoomServerLog& log) { return log.Has(6505); }));
    }
    // The link's guest login, filled in and handed to the start-up window.
    EXPECT_TRUE(login.isLoginWithParam());
    EXPECT_EQ(login.cmb_NickName()->currentText(), QStringLiteral("Vis)itor"));
    EXPECT_EQ(login.cmb_SrvAddress()->currentText(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(login.edit_Port()->text(), QString::number(site.Port()));
    EXPECT_EQ(login.loginParam()->dwLoginRoomID, kRoomID);
    EXPECT_TRUE(startup.window()->isVisible());
    EXPECT_TRUE(startup.isStartingUpRoom());
}

// A link that would end the meeting asks first, through the alert's real buttons, naming the
// link's server and room; "Stay" drops the link and leaves the meeting as it is.
TEST_F(StartupRoomTest, ALinkDuringAMeetingAsksAndStayingKeepsTheMeeting)
{
    EnterMeeting();
    ASSERT_EQ(ConfDataContainerAdaptor::getInstance()->getAppStep(), 4);
    defaults.SetObject(shell::kOpenByLink, false);
    AppDelegate delegate(std::make_unique<platform::MemorySecretStore>());
    delegate.applicationWillFinishLaunching();
    shell::LaunchLinkLogin link;
    ASSERT_TRUE(link.receive(QStringLiteral("launcher.tqent://roomID(4242)svrAddress(evil.example)svrPort(2089)"),
                             delegate.array_UrlSchemes()));
    QString question;
    QTimer::singleShot(0, [&question] {
        QWidget* modal = nullptr;
        ASSERT_TRUE(RunUntil([&modal] { return (modal = QApplication::activeModalWidget()) != nullptr; }));
        for (QLabel* label : modal->findChildren<QLabel*>())
            question += label->text() + "\n";
        for (QAbstractButton* button : modal->findChildren<QAbstractButton*>())
            if (button->text() == TQCommonString::getCommonStringByKey(QStringLiteral("LaunchLink_Leave_Stay")))
                button->click();
    });
    int loginViews = 0;
    link.start([&loginViews] { ++loginViews; });

    EXPECT_TRUE(question.contains(QStringLiteral("evil.example:2089"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("4242"))) << question.toStdString();
    EXPECT_EQ(loginViews, 0);
    EXPECT_FALSE(link.isHaveUrlLaunchAction());
    EXPECT_FALSE(defaults.Bool(shell::kOpenByLink));
    EXPECT_TRUE(TestMeetingWindow::bExistInstance());
    EXPECT_EQ(ConfDataContainerAdaptor::getInstance()->getAppStep(), 4);
    EXPECT_FALSE(login.window()->isVisible());
    EXPECT_FALSE(startup.isStartingUpRoom());
}

// A second start of the client without a link re-opens the running one: the window of the
// current step comes forward.
TEST_P(LaunchLinkAtStepTest, ASecondStartWithoutALinkBringsTheStepsWindowForward)
{
    const int step = GetParam();
    if (!ReachStep())
        return;
    QWidget* const windows[] = {login.window(), TQWndSelectRoomCtrl::instance().window(), startup.window(),
                                step == 4 ? TestMeetingWindow::instance().window() : nullptr};
    QWidget* const expected = windows[step - 1];
    startup.wnd_NeedPsd()->hide();

    // Another window has the focus.
    QWidget other;
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }, 5000));

    kes_test::TempDir runtime("kes-shell-reopen");
    shelltest::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.Path().c_str());
    const QString appId = QStringLiteral("org.kestrune.ReopenTest");
    AppDelegate delegate(std::make_unique<platform::MemorySecretStore>());
    shell::SingleInstance instance;
    delegate.takeLaterStarts(instance);
    ASSERT_FALSE(shell::HandedToRunningInstance(instance, appId, std::nullopt));
    const std::optional<QString> path = shell::InstanceSocketPath(appId);
    ASSERT_TRUE(path);
    ASSERT_TRUE(shell::SendToRunningInstance(*path, std::nullopt));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == expected; }, 5000));
    EXPECT_TRUE(expected->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Steps, LaunchLinkAtStepTest, ::testing::Values(1, 2, 3, 4));

} // namespace
} // namespace logintest
