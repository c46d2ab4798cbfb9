// The login form under the test display, typed into and clicked with QTest: the field checks,
// the name histories, the clock check and the server-settings sheet.
#include "LoginTestEnv.h"
#include "ScopedEnv.h"

#include "bridge/ConfConfigAdaptor.h"
#include "bridge/objects/NetworkParamObj.h"
#include "meetingcore/confctrl/actions/LoginAddrLink.h"
#include "platform/MemorySecretStore.h"
#include "shell/ShellDefaults.h"
#include "shell/login/MeetingFrontManager.h"
#include "uikit/buttons/TQ4StateButton.h"
#include "uikit/buttons/TQSwitchButtonItem.h"
#include "uikit/lists/TQComboBox.h"
#include "uikit/text/BRNumberField.h"
#include "uikit/text/TQPsdTextEdit.h"
#include "uikit/text/TQTextEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace logintest {
namespace {

class LoginFormTest : public LoginWindowTest
{
protected:
    void SelectMode(int index)
    {
        Click(login.switch_Btn()->items()[index]);
        ASSERT_EQ(login.switch_Btn()->ActiveIndex(), index);
    }
    void OpenServerSheet()
    {
        Click(login.btn_NetSet());
        ASSERT_TRUE(login.wnd_SetLogin()->isVisible());
    }
    // What the port field shows while the custom-server box is off: the port the product's
    // servers are asked on, which this program moves to one of its own.
    static QString ProductsPort() { return QString::number(ConfDataContainerAdaptor::defaultLoginPort()); }
};

TEST_F(LoginFormTest, EveryFieldCheckAnswersItsMessage)
{
    struct Case
    {
        int mode; // 0 account, 1 guest
        QString first; // user name or room number
        QString second; // password or nickname
        const char* error; // null: the login may go on
    };
    const QString x32(32, QLatin1Char('x'));
    const Case cases[] = {
        {1, "", "Guest", "loginWnd_errorMsg_InputRoomID"},
        {1, "1234567890", "Guest", nullptr},
        {1, "12345678901", "Guest", "loginWnd_errorMsg_RoomIDLimit"},
        {1, " 123456789 ", "Guest", "loginWnd_errorMsg_RoomIDLimit"}, // spaces count towards the 10
        {1, " 12345 ", "Guest", nullptr},
        {1, "12 34", "Guest", "loginWnd_errorMsg_RoomIDHasSpace"},
        {1, "12a4", "Guest", "loginWnd_errorMsg_RoomIDLimit"},
        {1, "   ", "Guest", "loginWnd_errorMsg_RoomIDLimit"},
        {1, "1234", "", "loginWnd_errorMsg_InputNickName"},
        {1, "1234", QString(64, QLatin1Char('n')), nullptr},
        {1, "1234", QString(65, QLatin1Char('n')), "loginWnd_errorMsg_NickNameLimit"},
        {0, "", "secret", "loginWnd_errorMsg_InputUserName"},
        {0, "   ", "secret", "loginWnd_errorMsg_InputUserName"},
        {0, "  demo  ", "secret", nullptr},
        {0, "de mo", "secret", "loginWnd_errorMsg_UserNameHasSpace"},
        {0, x32, "secret", nullptr},
        {0, x32 + "y", "secret", "loginWnd_errorMsg_UserNameLimit"},
        {0, "demo", "", "loginWnd_errorMsg_InputUserPsd"},
        {0, "demo", "abc", "loginWnd_errorMsg_UserPsdLimit"},
        {0, "demo", "abcd", nullptr},
        {0, "demo", x32, nullptr},
        {0, "demo", x32 + "y", "loginWnd_errorMsg_UserPsdLimit"},
    };
    ShowWithTestServer();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.first.toStdString() + " / " + c.second.toStdString());
        SelectMode(c.mode);
        Retype(c.mode == 0 ? static_cast<QWidget*>(login.cmb_User()) : login.edit_RoomID(), c.first);
        Retype(c.mode == 0 ? static_cast<QWidget*>(login.edit_Psd()) : login.cmb_NickName(), c.second);
        if (c.error)
        {
            Click(login.btn_Login());
            EXPECT_EQ(SheetText(), Text(c.error));
            EXPECT_TRUE(login.view_Login()->isVisible());
            EXPECT_FALSE(login.view_Load()->isVisible());
            CloseSheets();
        }
        else
        {
            EXPECT_TRUE(login.checkLoginParam());
            EXPECT_EQ(SheetText(), "");
        }
    }
    // Names join the history only when the server accepts the login (LoginFlowTest), never
    // from the field checks.
    EXPECT_TRUE(login.loginParam()->lsUserName.isEmpty());
}

TEST_F(LoginFormTest, HistoriesKeepTenNamesAndTheListsOfferTheFiveNewest)
{
    ShowWithTestServer();
    SelectMode(1);
    Retype(login.edit_RoomID(), "1234");
    for (int i = 1; i <= 11; ++i)
    {
        Retype(login.cmb_NickName(), QStringLiteral("nick%1").arg(i));
        ASSERT_TRUE(login.checkLoginParam());
    }
    Retype(login.cmb_NickName(), "nick11");
    ASSERT_TRUE(login.checkLoginParam());
    QStringList expected;
    for (int i = 2; i <= 11; ++i)
        expected.push_back(QStringLiteral("nick%1").arg(i));
    EXPECT_EQ(login.loginParam()->lsNickName, expected);

    login.window()->hide();
    login.showTQWindow();
    QComboBox* box = login.cmb_NickName();
    ASSERT_EQ(box->count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(box->itemText(i), QStringLiteral("nick%1").arg(11 - i));
    EXPECT_EQ(box->findText("nick7"), 4);
    EXPECT_EQ(box->findText("nick6"), -1); // kept, but not offered
}

TEST_F(LoginFormTest, TheClockMayNotBeBeforeAugust2017)
{
    ShowWithTestServer();
    login.SetNow([] { return QDateTime(QDate(2017, 7, 31), QTime(23, 59, 59)); });
    EXPECT_FALSE(login.checkHttpsTime());
    EXPECT_EQ(SheetText(), Text("loginWnd_HTTPSInvalidError"));
    CloseSheets();
    login.SetNow([] { return QDateTime(QDate(2017, 8, 1), QTime(0, 0)); });
    EXPECT_TRUE(login.checkHttpsTime());
    EXPECT_EQ(SheetText(), "");

    // Through the login button: the form stays and nothing is asked of any server.
    login.SetNow([] { return QDateTime(QDate(2001, 1, 1), QTime(0, 0)); });
    SelectMode(0);
    Retype(login.cmb_User(), "demo");
    Retype(login.edit_Psd(), "demo");
    Click(login.btn_Login());
    EXPECT_EQ(SheetText(), Text("loginWnd_HTTPSInvalidError"));
    EXPECT_FALSE(login.view_Load()->isVisible());
}

TEST_F(LoginFormTest, WithoutAnyServerTheSheetOpensOnShowingAndAgainOnLogin)
{
    SetDefaultServers({});
    login.loginParam()->lsServerAddr.clear();
    login.loginParam()->strLastServerAddr = QStringLiteral("");
    login.loginParam()->bSetServerAddr = 0;
    ShowWithTestServer();
    ASSERT_TRUE(RunUntil([&] { return login.wnd_SetLogin()->isVisible(); }));
    // No product server: the custom server is the only choice.
    EXPECT_TRUE(login.btn_CustomServer()->isChecked());
    EXPECT_FALSE(login.btn_CustomServer()->isEnabled());
    Click(login.btn_Cancel());
    ASSERT_FALSE(login.wnd_SetLogin()->isVisible());

    SelectMode(0);
    Retype(login.cmb_User(), "demo");
    Retype(login.edit_Psd(), "demo");
    Click(login.btn_Login());
    EXPECT_TRUE(login.wnd_SetLogin()->isVisible());
    EXPECT_EQ(SheetText(), "");
    EXPECT_FALSE(login.view_Load()->isVisible());
}

TEST_F(LoginFormTest, TheServerSheetChecksOnlyWhileItsBoxIsOn)
{
    ShowWithTestServer();
    OpenServerSheet();
    ASSERT_TRUE(login.btn_CustomServer()->isChecked());
    struct Case
    {
        QString address;
        QString port;
        const char* error;
    };
    const Case cases[] = {
        {"", "1089", "loginWnd_errorMsg_InputSrvAddres"},
        {"srv_1.example", "1089", "loginWnd_errorMsg_SrvAddresNotFormat"},
        {"srv-1.example", "", "loginWnd_errorMsg_InputSrvPort"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.address.toStdString());
        Retype(login.cmb_SrvAddress(), c.address);
        Retype(login.edit_Port(), c.port);
        Click(login.btn_Save());
        EXPECT_EQ(SheetText(), Text(c.error));
        EXPECT_TRUE(login.wnd_SetLogin()->isVisible());
        CloseSheets();
    }
    // The port field takes digits only from the keyboard; other text set into it is refused.
    Retype(login.cmb_SrvAddress(), "srv-1.example");
    login.edit_Port()->setText("10a");
    if (login.edit_Port()->text() == "10a")
    {
        Click(login.btn_Save());
        EXPECT_EQ(SheetText(), Text("loginWnd_errorMsg_SrvPortNotFormat"));
        CloseSheets();
    }
    Retype(login.edit_Port(), "12a3");
    EXPECT_EQ(login.edit_Port()->text(), "123");

    // Typed text is cut at 128 and 5 characters.
    Retype(login.cmb_SrvAddress(), QString(129, QLatin1Char('a')));
    EXPECT_EQ(login.cmb_SrvAddress()->currentText(), QString(128, QLatin1Char('a')));
    Retype(login.edit_Port(), "123456");
    EXPECT_EQ(login.edit_Port()->text(), "12345");

    // With the box off anything is taken, the login type is public and the feature switches
    // are fetched again.
    defaults.SetObject(shell::kLocalFeatureVersion, int64_t{7});
    Click(login.btn_CustomServer());
    EXPECT_FALSE(login.btn_CustomServer()->isChecked());
    EXPECT_FALSE(login.cmb_SrvAddress()->isEnabled());
    EXPECT_EQ(MeetingFrontManager::instance().loginType(), 0);
    login.cmb_SrvAddress()->setEditText("not an address!");
    Click(login.btn_Save());
    EXPECT_EQ(SheetText(), "");
    EXPECT_FALSE(login.wnd_SetLogin()->isVisible());
    EXPECT_EQ(defaults.Integer(shell::kLocalFeatureVersion), 0);
    EXPECT_EQ(login.loginParam()->bSetServerAddr, 0);
    // What was typed with the box off is not kept: neither as the last server nor in the
    // history, in the form or in the saved configuration.
    EXPECT_EQ(login.loginParam()->strLastServerAddr, "127.0.0.1");
    EXPECT_FALSE(login.loginParam()->lsServerAddr.contains("not an address!"));
    EXPECT_EQ(login.cmb_SrvAddress()->currentText(), "127.0.0.1");
    // The port field shows the product's port while the box is off; the user's own, as it was
    // when the sheet opened and not the one typed since, comes back with the box.
    EXPECT_EQ(login.edit_Port()->text(), ProductsPort());
    OpenServerSheet();
    Click(login.btn_CustomServer());
    EXPECT_EQ(login.edit_Port()->text(), "1089");
    Click(login.btn_Cancel());
    auto saved = std::make_shared<LoginParamObj>();
    ASSERT_TRUE(ConfDataContainerAdaptor::getInstance()->config()->ReadLoginParam(saved));
    EXPECT_NE(saved->strLastServerAddr, "not an address!");
    EXPECT_FALSE(saved->lsServerAddr.contains("not an address!"));
}

// Return, or the keypad's Enter, in a field of the form sends it as Log In does (here the field
// check answers, as it does to the button); with a modifier the key is not the form's.
TEST_F(LoginFormTest, ReturnInAFieldSubmitsTheForm)
{
    ShowWithTestServer();
    SelectMode(0);
    Retype(login.cmb_User(), "");
    Retype(login.edit_Psd(), "secret");
    struct Case
    {
        const char* name;
        QWidget* target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"user name", login.cmb_User()->lineEdit(), Qt::Key_Return, Qt::NoModifier},
        {"password", login.edit_Psd()->psdEdit(), Qt::Key_Return, Qt::NoModifier},
        {"password, keypad", login.edit_Psd()->psdEdit(), Qt::Key_Enter, Qt::KeypadModifier},
        {"remember box", login.btn_RememberPsd(), Qt::Key_Return, Qt::NoModifier},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QTest::keyClick(c.target, c.key, c.modifiers);
        EXPECT_EQ(SheetText(), Text("loginWnd_errorMsg_InputUserName"));
        CloseSheets();
    }
    QTest::keyClick(login.edit_Psd()->psdEdit(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(SheetText(), "");
    // Typed names stay out of the list until a login is accepted.
    Retype(login.cmb_User(), "typed");
    QTest::keyClick(login.cmb_User()->lineEdit(), Qt::Key_Return);
    CloseSheets();
    EXPECT_EQ(login.cmb_User()->findText("typed"), -1);
}

TEST_F(LoginFormTest, ReturnInTheServerSheetSavesIt)
{
    ShowWithTestServer();
    OpenServerSheet();
    ASSERT_TRUE(login.btn_CustomServer()->isChecked());
    Retype(login.cmb_SrvAddress(), "");
    QTest::keyClick(login.edit_Port(), Qt::Key_Return);
    EXPECT_EQ(SheetText(), Text("loginWnd_errorMsg_InputSrvAddres"));
    EXPECT_TRUE(login.wnd_SetLogin()->isVisible());
    CloseSheets();
    Retype(login.cmb_SrvAddress(), "127.0.0.1");
    QTest::keyClick(login.cmb_SrvAddress()->lineEdit(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(SheetText(), "");
    EXPECT_FALSE(login.wnd_SetLogin()->isVisible());
}

// With the box off the product's servers are asked on the product's port, which a run may move
// (KES_LOGIN_PORT): the field shows that port, and the user's own comes back with the box.
TEST_F(LoginFormTest, TheServerSheetShowsThePortTheLoginAsks)
{
    const kes_test::ScopedEnv productsPort(kLoginPortVariable, "4321");
    login.loginParam()->bSetServerAddr = 0;
    login.networkParam()->dwServerPort = 2345;
    ShowWithTestServer();
    OpenServerSheet();
    ASSERT_FALSE(login.btn_CustomServer()->isChecked());
    EXPECT_EQ(login.edit_Port()->text(), "4321");
    Click(login.btn_CustomServer());
    EXPECT_EQ(login.edit_Port()->text(), "2345");
    Click(login.btn_CustomServer());
    EXPECT_EQ(login.edit_Port()->text(), "4321");
    Click(login.btn_Cancel());
    EXPECT_EQ(login.edit_Port()->text(), "4321");
    // A login at the product's servers keeps the user's own port for the next time.
    Click(login.btn_NetSet());
    Click(login.btn_Save());
    auto network = std::make_shared<NetworkParamObj>();
    ConfDataContainerAdaptor::getInstance()->getNetworkParamFromCache(network);
    EXPECT_EQ(network->dwServerPort, 2345u);
}

TEST_F(LoginFormTest, WithoutASecretStoreTheBoxIsOffAndSaysWhy)
{
    // The store runs again whatever the test's outcome: the other tests remember passwords.
    struct StoreBack
    {
        ~StoreBack() { SecretStore().SetAvailable(true); }
    } storeBack;
    SelectMode(0);
    // A profile that asked for its password to be remembered, without the store to keep it.
    SecretStore().SetAvailable(false);
    login.loginParam()->bSaveUserPassword = 1;
    ShowWithTestServer();
    EXPECT_FALSE(login.btn_RememberPsd()->isChecked());
    EXPECT_FALSE(login.btn_RememberPsd()->isEnabled());
    EXPECT_EQ(login.btn_RememberPsd()->toolTip(), Text("loginWnd_RememberPsd_NoSecretStore"));
    EXPECT_EQ(login.edit_Psd()->stringValue(), "");

    // With the store the box takes the profile's choice and the stored password.
    login.window()->hide();
    SecretStore().SetAvailable(true);
    login.loginParam()->strUserPassword = "secret";
    login.showTQWindow();
    EXPECT_TRUE(login.btn_RememberPsd()->isChecked());
    EXPECT_TRUE(login.btn_RememberPsd()->isEnabled());
    EXPECT_EQ(login.btn_RememberPsd()->toolTip(), "");
    EXPECT_EQ(login.edit_Psd()->stringValue(), "secret");
}

TEST_F(LoginFormTest, CancelPutsTheSheetAndTheLoginTypeBack)
{
    login.loginParam()->bSetServerAddr = 0;
    ShowWithTestServer();
    OpenServerSheet();
    ASSERT_FALSE(login.btn_CustomServer()->isChecked());
    Click(login.btn_CustomServer());
    EXPECT_EQ(MeetingFrontManager::instance().loginType(), 1);
    EXPECT_TRUE(login.cmb_SrvAddress()->isEnabled());
    Retype(login.cmb_SrvAddress(), "other.example");
    Retype(login.edit_Port(), "2000");
    Click(login.btn_Cancel());
    EXPECT_FALSE(login.wnd_SetLogin()->isVisible());
    EXPECT_FALSE(login.btn_CustomServer()->isChecked());
    EXPECT_FALSE(login.cmb_SrvAddress()->isEnabled());
    EXPECT_EQ(login.cmb_SrvAddress()->currentText(), "127.0.0.1");
    EXPECT_EQ(login.edit_Port()->text(), ProductsPort());
    EXPECT_EQ(MeetingFrontManager::instance().loginType(), 0);
    EXPECT_EQ(login.loginParam()->bSetServerAddr, 0);
    // The port typed before the cancel is not kept as the user's own either.
    OpenServerSheet();
    Click(login.btn_CustomServer());
    EXPECT_EQ(login.edit_Port()->text(), "1089");
    Click(login.btn_Cancel());
}

TEST_F(LoginFormTest, TheModeSwitchShowsTheFieldsOfItsLogin)
{
    ShowWithTestServer();
    SelectMode(1);
    EXPECT_TRUE(login.edit_RoomID()->isVisible());
    EXPECT_TRUE(login.cmb_NickName()->isVisible());
    EXPECT_FALSE(login.cmb_User()->isVisible());
    EXPECT_FALSE(login.edit_Psd()->isVisible());
    EXPECT_FALSE(login.btn_RememberPsd()->isVisible());
    SelectMode(0);
    EXPECT_FALSE(login.edit_RoomID()->isVisible());
    EXPECT_TRUE(login.cmb_User()->isVisible());
    EXPECT_TRUE(login.btn_RememberPsd()->isVisible());

    // The stored login comes back on showing: guest mode, the room and the name.
    login.window()->hide();
    login.loginParam()->bLoginWithUnRegister = 1;
    login.loginParam()->dwLoginRoomID = 4321;
    login.loginParam()->strLastNickName = "Guest";
    login.showTQWindow();
    EXPECT_EQ(login.switch_Btn()->ActiveIndex(), 1);
    EXPECT_EQ(login.edit_RoomID()->text(), "4321");
    EXPECT_EQ(login.cmb_NickName()->currentText(), "Guest");
    EXPECT_EQ(login.edit_Psd()->stringValue(), ""); // not remembered
}

} // namespace
} // namespace logintest
