// What the login window's tests share: the core started once for the program (the login
// window reads its configuration once, when it is first loaded), the login site and the
// service back end of one test, the window put back to an empty form, the stand-ins' notes
// forgotten, and the sheets the window shows.
#pragma once

#include "ServiceBackEnd.h"
#include "ShellTestEnv.h"
#include "bridge/container/ConfDataContainerAdaptor.h"
#include "platform/defaults/MemoryUserDefaults.h"
#include "platform/ui/UiClock.h"
#include "shell/login/TQWndLoginCtrl.h"
#include "testbed/conf/LoginTestServer.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

class QMessageBox;
class QWidget;

class CConfDataContainer;
namespace platform {
class MemorySecretStore;
}

namespace logintest {

// The core the windows run on.
CConfDataContainer& Container();
// The core's secret store, which a test may make absent.
platform::MemorySecretStore& SecretStore();

// The store prefix and page the update tests use in place of the deployment's (empty) ones.
ClientUpdatePrompt::Store TestStore();

using shelltest::RunUntil;
// The sheets open on that window (and on its own sheets), oldest first.
std::vector<QMessageBox*> OpenSheets(QWidget* window);
// The informative text of the newest open sheet of the login window or its server sheet; empty
// when none is open.
QString SheetText();
// Presses the button of that return code on the newest open sheet; false when there is none.
bool PressSheetButton(int returnCode);
void CloseSheets();
QString Text(const char* key);
// The keys of the shipped English table.
QStringList ShippedKeys();

class LoginWindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The form as a fresh profile has it, except for the fields set here.
    void ResetForm();
    // The product's default servers (the configuration's; 127.0.0.1 unless a test says).
    static void SetDefaultServers(const QStringList& servers);
    // The login window shown with the login site as the user's own server.
    void ShowWithTestServer();
    // Clicks on a control with the mouse, and types into a field.
    static void Click(QWidget* control);
    static void Type(QWidget* field, const QString& text);
    // Empties a field and types the text.
    static void Retype(QWidget* field, const QString& text);

    platform::MemoryUserDefaults defaults;
    TQWndLoginCtrl& login = TQWndLoginCtrl::instance();
    std::vector<QString> opened;
    int terminated = 0;
};

// A login window test with the login site and the service back end running.
class LoginFlowTest : public LoginWindowTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The login site answers the entrance with the back end as its configuration server.
    void EntranceNamesBackEnd(const char* platformType = "public");
    // Starts another login site on a port of its own, answering the entrance as the first does.
    bool StartAnotherSite(testbed::conf::LoginTestServer& other);
    // Shows the window, picks the mode (0 account: user name and password; 1 guest: room number
    // and nickname), types both fields and clicks the login button.
    void LoginAs(int mode, const QString& first, const QString& second);
    void AccountLogin(const QString& user, const QString& password) { LoginAs(0, user, password); }
    void GuestLogin(const QString& room, const QString& nickName) { LoginAs(1, room, nickName); }

    servicetest::ServiceBackEnd backEnd;
    testbed::conf::LoginTestServer site;
    platform::ui::ManualUiClock clock;
};

} // namespace logintest
