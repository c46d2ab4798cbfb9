// The launch-link login: what the link fills into the form and the stored login, the hand-over
// to the start-up window, and the password the front server receives when the start-up state
// logs in: the remembered one only at the address and port it was remembered for and under the
// stored user name.
#include "LoginTestEnv.h"

#include "shell/ShellDefaults.h"
#include "shell/login/MeetingFrontManager.h"
#include "shell/rooms/TQWndStartupRoomCtrl.h"
#include "uikit/lists/TQComboBox.h"
#include "uikit/text/BRNumberField.h"
#include "uikit/text/TQPsdTextEdit.h"
#include "uikit/text/TQTextEdit.h"

#include <QCheckBox>

namespace logintest {
namespace {

class UrlLoginTest : public LoginFlowTest
{
protected:
    void SetUp() override
    {
        LoginFlowTest::SetUp();
        EntranceNamesBackEnd();
        testbed::conf::FrontBehaviour front;
        front.accounts["demo"] = {"stored-secret", 7, "node-7"};
        front.accounts["guest"] = {"", 8, "node-8"};
        site.SetFront(front);
        defaults.SetObject(shell::kOpenByLink, true);
    }
    // The user logged in as "demo" at the login site before and had the password remembered.
    void RememberDemo()
    {
        ResetForm();
        const std::shared_ptr<LoginParamObj>& param = login.loginParam();
        param->strLastUserName = QStringLiteral("demo");
        param->strUserPassword = QStringLiteral("stored-secret");
        param->bSaveUserPassword = 1;
        param->lsUserName = {QStringLiteral("demo")};
        login.networkParam()->dwServerPort = site.Port();
        // The login window is up when the link arrives: the form shows the user's server.
        login.window()->hide();
        ShowWithTestServer();
    }
};

TEST_F(UrlLoginTest, TheLinkFillsTheFormAndTheStoredLogin)
{
    struct Case
    {
        const char* name;
        UrlLoginParam link;
        qint64 switchIndex;
        qint32 loginType;
        quint64 roomID;
    };
    const Case cases[] = {
        {"account with a room", {0, "demo", "12345", "", "", "", "", 0, 0, 0}, 0, 1, 12345},
        {"guest with server and port", {1, "", "777", "room-pw", "", "127.0.0.1", "Visitor", 0, 1, 1}, 1, 2, 777},
        {"a kind field of 10 bits", {0x400, "demo", "", "", "", "", "", 0, 0, 0}, 0, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RememberDemo();
        UrlLoginParam link = c.link;
        if (!link.serverAddress.isEmpty())
            link.port = site.Port();
        login.onLoginWithParam(link);
        EXPECT_TRUE(login.isLoginWithParam());
        EXPECT_EQ(login.switch_Btn()->ActiveIndex(), c.switchIndex);
        const std::shared_ptr<LoginParamObj>& param = login.loginParam();
        EXPECT_EQ(param->bRunFromCmdLine, 1);
        EXPECT_EQ(param->nUserLoginType, c.loginType);
        EXPECT_EQ(param->bLoginWithUnRegister, c.loginType == 2 ? 1 : 0);
        EXPECT_EQ(param->dwLoginRoomID, c.roomID);
        EXPECT_EQ(param->strRoomPassword, link.roomPassword.isNull() ? QString("") : link.roomPassword);
        if (c.switchIndex == 1)
        {
            EXPECT_EQ(login.edit_RoomID()->text(), link.roomID);
            EXPECT_EQ(login.cmb_NickName()->currentText(), link.nickName);
            EXPECT_EQ(param->strLastNickName, link.nickName);
        }
        else
        {
            EXPECT_EQ(login.cmb_User()->currentText(), link.userName);
        }
        if (!link.serverAddress.isEmpty())
        {
            EXPECT_TRUE(login.btn_CustomServer()->isChecked());
            EXPECT_EQ(login.cmb_SrvAddress()->currentText(), link.serverAddress);
            EXPECT_EQ(login.edit_Port()->text(), QString::number(site.Port()));
        }
        EXPECT_EQ(param->bSetServerAddr, link.customServer != 0 ? 1 : 0);
        if (c.roomID != 0)
        {
            auto room = std::make_shared<RoomInfoObj>();
            ConfDataContainerAdaptor::getInstance()->getCurrentRoomInfo(room);
            EXPECT_EQ(room->dwRoomID, c.roomID);
        }
        // Straight to the start-up window, which starts the link's login.
        EXPECT_FALSE(login.window()->isVisible());
        EXPECT_TRUE(TQWndStartupRoomCtrl::instance().window()->isVisible());
        EXPECT_TRUE(TQWndStartupRoomCtrl::instance().isStartingUpRoom());
        TQWndStartupRoomCtrl::instance().window()->hide();
    }
}

TEST_F(UrlLoginTest, TheRememberedPasswordGoesOnlyToItsOwnServerAndPortUnderTheStoredName)
{
    // The same address at another port: a second login site there, which must not hear the
    // remembered password.
    testbed::conf::LoginTestServer other;
    ASSERT_TRUE(StartAnotherSite(other));
    struct Case
    {
        const char* name;
        UrlLoginParam link;
        std::string user;     // the name the front server hears
        std::string password; // and the password
        bool otherPort = false;
    };
    // "localhost" is the same login site under a name the password was not remembered for.
    const Case cases[] = {
        {"stored name, no server", {0, "demo", "", "", "", "", "", 0, 0, 1}, "demo", "stored-secret"},
        {"no name, its server and port", {0, "", "", "", "", "127.0.0.1", "", 0, 0, 1}, "demo", "stored-secret"},
        {"another user", {0, "mallory", "", "", "", "", "", 0, 0, 1}, "mallory", ""},
        {"another address", {0, "demo", "", "", "", "localhost", "", 0, 0, 1}, "demo", ""},
        {"another address, link's own password", {0, "demo", "", "", "own-pw", "localhost", "", 0, 0, 1}, "demo",
         "own-pw"},
        {"guest at another address", {1, "", "55", "", "", "localhost", "guest", 0, 0, 1}, "", ""},
        {"its address at another port", {0, "demo", "", "", "", "127.0.0.1", "", 0, 0, 1}, "demo", "", true},
        {"its address at another port, no name", {0, "", "", "", "", "127.0.0.1", "", 0, 0, 1}, "demo", "", true},
        {"its address at another port, link's own password", {0, "demo", "", "", "own-pw", "127.0.0.1", "", 0, 0, 1},
         "demo", "own-pw", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RememberDemo();
        testbed::conf::LoginTestServer& heardBy = c.otherPort ? other : site;
        const size_t before = heardBy.Log().logins.size();
        UrlLoginParam link = c.link;
        link.port = static_cast<qint32>(heardBy.Port());
        login.onLoginWithParam(link);
        ASSERT_TRUE(RunUntil([&] { return heardBy.Log().logins.size() > before; }));
        const auto heard = heardBy.Log().logins.back();
        if (c.link.loginType == 0)
        {
            EXPECT_EQ(heard.first, c.user);
        }
        EXPECT_EQ(heard.second, c.password);
        TQWndStartupRoomCtrl::instance().window()->hide();
    }
    other.Stop();
}

TEST_F(UrlLoginTest, BackFromALinkTheFormReturnsInGuestModeWithTheLoginTypeBeforeTheLink)
{
    // Not opened by a link: nothing changes.
    defaults.SetObject(shell::kOpenByLink, false);
    login.loginParam()->bLoginWithUnRegister = 0;
    login.resetLoginInfoAfterUrlLogin();
    EXPECT_EQ(login.loginParam()->bLoginWithUnRegister, 0);

    // Opened by a link while the private type was in force; the link's login made it public.
    defaults.SetObject(shell::kOpenByLink, true);
    MeetingFrontManager::instance().setLoginType(1);
    defaults.SetObject(shell::kBeforeUrlLoginType, true);
    MeetingFrontManager::instance().setLoginType(0);
    login.resetLoginInfoAfterUrlLogin();
    EXPECT_EQ(login.loginParam()->bLoginWithUnRegister, 1);
    EXPECT_FALSE(defaults.Bool(shell::kOpenByLink));
    EXPECT_EQ(MeetingFrontManager::instance().loginType(), 1);
}

} // namespace
} // namespace logintest
