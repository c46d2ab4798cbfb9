/*
 * Runs the login core once for the whole test program, on fake components and with a login site on
 * a local port. A global environment builds the data container before the first test and releases
 * it after the last; the pointers to the container, its secret store and the fakes are the state
 * the fixtures share. The login, room selection and start-up windows are singletons that outlive a
 * test, so the fixtures put them back to a known state before and after each one. LoginFlowTest
 * adds the login server and must set its port after the base set-up, which resets it. The free
 * functions find, read and press the message boxes below the login window.
 */
#include "LoginTestEnv.h"

#include "HeldLoginPort.h"
#include "LoginInput.h"
#include "TempDir.h"
#include "TestMeetingWindow.h"
#include "bridge/container/BridgeDataContainer.h"
#include "fakes/FakeComponentModule.h"
#include "frameclient/FrameClient.h"
#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "meetingcore/confctrl/messages/MsgMgr.h"
#include "meetingcore/config/IConfConfig.h"
#include "modules/ModuleList.h"
#include "platform/MemorySecretStore.h"
#include "shell/GlobalMethods.h"
#include "shell/ShellDefaults.h"
#include "shell/TQCommonString.h"
#include "shell/login/MeetingFrontManager.h"
#include "shell/rooms/TQWndSelectRoomCtrl.h"
#include "shell/rooms/TQWndStartupRoomCtrl.h"
#include "shell/services/FeatureModel.h"
#include "shell/services/ShellServices.h"
#include "uikit/buttons/TQ4StateButton.h"
#include "uikit/buttons/TQSwitchButtonItem.h"
#include "uikit/lists/TQComboBox.h"
#include "uikit/text/BRNumberField.h"
#include "uikit/text/TQPsdTextEdit.h"
#include "uikit/text/TQTextEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cstdlib>

namespace logintest {

namespace {

// Both ids are given to each login site started here, so a second site from StartAnotherSite()
// carries the same ids as the first.
constexpr uint16_t kEntranceApp = 21;
constexpr uint16_t kFrontApp = 22;

// The product's login servers are asked on a port of this program's own.
const kes_test::HeldLoginPort g_loginPort;

// Null until CoreEnvironment::SetUp() has built the container. Container() and the fixtures use it
// without a check, so nothing may call them during static initialisation.
CConfDataContainer* g_container = nullptr;
platform::MemorySecretStore* g_secretStore = nullptr; // the container's
// The meeting's components are the fakes: a room entered reaches the meeting without devices,
// media or file servers. The file server's login is answered as accepted.
fakes::FakeComponentSet* g_components = nullptr;

// The core, started once before the first test: its entrance request and the login window keep
// what they found of the container when first made.
class CoreEnvironment final : public ::testing::Environment
{
public:
    // A failed assertion here leaves the remaining steps undone, and gtest then runs no test at
    // all, so the tests may rely on the whole set-up.
    void SetUp() override
    {
        // One temporary directory holds both the resources and the core's data; it has to outlive
        // the container that is pointed at it.
        m_dir = std::make_unique<kes_test::TempDir>("kes-login-window");
        const QString resources = QString::fromStdString(m_dir->File("resources"));
        // QFile::copy() does not create directories, so the target folder must exist before the
        // configuration is copied.
        QDir().mkpath(resources);
        // The product configuration as shipped: its default server is the start script's login
        // site (127.0.0.1 on the login port).
        ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(std::getenv("KES_SHIPPED_CONFIG")), resources + "/config.xml"));
        g_components = new fakes::FakeComponentSet;
        g_components->settings.video.cameras = {{10, L"Cam A"}};
        g_components->settings.audio.capNames = {L"Mic 0"};
        g_components->settings.audio.playNames = {L"Speaker 0"};
        g_components->settings.onFileLogin = [](const fakes::FakeFileLogin&) {
            MsgMgr::GetInstance()->PostMsg(CONF_MSG_FILESERVER_LOGIN, 0, 0, 0);
        };
        FrameSetComponentModules(fakes::FakeModuleFirst(ComponentModuleList()));
        auto secrets = std::make_unique<platform::MemorySecretStore>();
        // The pointer is taken before the move, which leaves the unique_ptr empty. From then on
        // the container owns the store, and this pointer must not be deleted.
        g_secretStore = secrets.get();
        g_container = new CConfDataContainer(std::move(secrets));
        m_use = std::make_unique<ScopedBridgeDataContainer>(g_container);
        ConfDataContainerAdaptor* adaptor = ConfDataContainerAdaptor::getInstance();
        // Both paths are set before initDataContainer(), with config.xml already in the resource
        // folder, so that the core starts on this directory.
        adaptor->SetResourceDirPath(resources);
        adaptor->setStr_localDirPath(QString::fromStdString(m_dir->File("data")));
        ASSERT_TRUE(adaptor->initDataContainer());
        // Called only to have the manager exist once the container is initialised, because it
        // keeps what it finds of the container when first made.
        MeetingFrontManager::instance();
        // The feature switches and the device report reach the service back end as the
        // program's do.
        FeatureServices services;
        services.globalMethods = std::make_shared<GlobalMethodsService>();
        // The manager is a singleton, so the shared_ptr gets a deleter that does nothing; the
        // default one would delete it when the services are dropped. The feature model is wrapped
        // the same way.
        services.frontManager = std::shared_ptr<ILoginFrontManager>(&MeetingFrontManager::instance(), [](auto*) {});
        services.localFeatureVersion = std::make_shared<shell::LocalFeatureVersionDefault>();
        services.featureModel = std::shared_ptr<IFeatureModel>(&FeatureModel::instance(), [](auto*) {});
        InstallFeatureServices(std::move(services));
        m_meeting = std::make_unique<ScopedTestMeetingWindowLink>();
    }
    // Goes back through the set-up: the meeting link, the container's contents, the bridge's hold
    // on the container, the directory with its files, and last the fakes that served as its
    // components.
    void TearDown() override
    {
        SetMainThreadDispatcher(nullptr);
        m_meeting.reset();
        ConfDataContainerAdaptor::getInstance()->releaseDataContainer();
        m_use.reset();
        m_dir.reset();
        delete std::exchange(g_components, nullptr);
    }

private:
    std::unique_ptr<kes_test::TempDir> m_dir;
    std::unique_ptr<ScopedBridgeDataContainer> m_use;
    std::unique_ptr<ScopedTestMeetingWindowLink> m_meeting;
};

// The variable exists for its initialiser, which registers the environment before main() runs the
// tests. gtest takes ownership of the object, so it is not deleted here.
[[maybe_unused]] ::testing::Environment* const g_core = ::testing::AddGlobalTestEnvironment(new CoreEnvironment);

} // namespace

CConfDataContainer& Container()
{
    return *g_container;
}

platform::MemorySecretStore& SecretStore()
{
    return *g_secretStore;
}

ClientUpdatePrompt::Store TestStore()
{
    return {QStringLiteral("https://apps.example/"), QStringLiteral("https://apps.example/app/kestrune;")};
}

// The search goes through all descendants, so a box on a nested dialog is found too. Hidden boxes
// are passed over, since a closed one can live on as a child of the window.
std::vector<QMessageBox*> OpenSheets(QWidget* window)
{
    std::vector<QMessageBox*> sheets;
    for (QMessageBox* box : window->findChildren<QMessageBox*>())
    {
        if (box->isVisible())
            sheets.push_back(box);
    }
    return sheets;
}

namespace {

QMessageBox* NewestSheet()
{
    TQWndLoginCtrl& login = TQWndLoginCtrl::instance();
    std::vector<QMessageBox*> sheets = OpenSheets(login.window());
    return sheets.empty() ? nullptr : sheets.back();
}

} // namespace

QString SheetText()
{
    QMessageBox* box = NewestSheet();
    return box ? box->informativeText() : QString();
}

bool PressSheetButton(int returnCode)
{
    QMessageBox* box = NewestSheet();
    if (!box)
        return false;
    for (QAbstractButton* button : box->buttons())
    {
        // A button without this property reads as 0, so the code passed in has to be a nonzero one
        // to identify a button.
        if (button->property("kesAlertCode").toInt() == returnCode)
        {
            // The function returns right after the click and the event run, because either may
            // have closed the box whose buttons are being walked.
            button->click();
            QCoreApplication::processEvents();
            return true;
        }
    }
    return false;
}

// Deletes hidden boxes as well as visible ones and presses no button. The list from findChildren()
// is a copy, so deleting while looping does not disturb it.
void CloseSheets()
{
    for (QMessageBox* box : TQWndLoginCtrl::instance().window()->findChildren<QMessageBox*>())
        delete box;
}

QString Text(const char* key)
{
    return TQCommonString::getCommonStringByKey(QLatin1String(key));
}

// An unreadable table gives an empty list, in which no text would ever be found; callers assert
// that the list is not empty before they rely on it.
QStringList ShippedKeys()
{
    QFile file(QStringLiteral(":/lang/en.lproj/TQCommonString.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().keys();
}

void LoginWindowTest::SetUp()
{
    // Points the shell at a member of this fixture, so TearDown() has to take it back before the
    // fixture is destroyed.
    shell::SetAppUserDefaults(&defaults);
    TQCommonString::instance().onLanguage(QStringLiteral("en"));
    MeetingFrontManager::instance().setLoginType(0);
    // A fixed time keeps whatever the window derives from the clock the same on each run.
    login.SetNow([] { return QDateTime(QDate(2026, 1, 1), QTime(12, 0)); });
    login.SetOpenUrl([this](const QString& url) {
        opened.push_back(url);
        return true;
    });
    // Counts the request instead of ending the test program; both windows add to the same counter.
    login.SetTerminate([this] { ++terminated; });
    login.SetUpdateStore(TestStore());
    TQWndSelectRoomCtrl::instance().window()->hide();
    TQWndStartupRoomCtrl& startup = TQWndStartupRoomCtrl::instance();
    startup.window()->hide();
    startup.SetOpenUrl([this](const QString& url) {
        opened.push_back(url);
        return true;
    });
    startup.SetTerminate([this] { ++terminated; });
    startup.SetUpdateStore(TestStore());
    SetDefaultServers({QStringLiteral("127.0.0.1")});
    ResetForm();
}

void LoginWindowTest::TearDown()
{
    login.quitLogin();
    CloseSheets();
    login.wnd_SetLogin()->hide();
    login.window()->hide();
    TQWndSelectRoomCtrl::instance().window()->hide();
    TQWndStartupRoomCtrl& startup = TQWndStartupRoomCtrl::instance();
    for (QMessageBox* box : startup.window()->findChildren<QMessageBox*>())
        delete box;
    startup.wnd_NeedPsd()->hide();
    // Only a start-up still under way is cancelled; a room already handed over is left through the
    // meeting window below.
    if (startup.isStartingUpRoom() && startup.startupRoomActionAdaptor())
        startup.startupRoomActionAdaptor()->CancelStartup();
    startup.window()->hide();
    if (TestMeetingWindow::bExistInstance())
    {
        TestMeetingWindow::instance().quitMeetingRoom();
        TestMeetingWindow::destroyMainFrame();
    }
    // Queued events are delivered while the test's defaults are still installed; a late handler
    // could otherwise run without them.
    QCoreApplication::processEvents();
    shell::SetAppUserDefaults(nullptr);
}

void LoginWindowTest::SetDefaultServers(const QStringList& servers)
{
    // The core's own record: the bridge's object lacks fields the record keeps (the entrance
    // application id).
    IConfConfig* config = g_container->GetConfConfig();
    ASSERT_TRUE(config);
    ClientConfig record;
    // The record is read, changed and written back as a whole, so only the default server list
    // differs afterwards.
    ASSERT_TRUE(config->ReadClientConfig(record));
    record.lsDefServer.clear();
    for (const QString& server : servers)
        record.lsDefServer.push_back(server.toStdString());
    ASSERT_TRUE(config->WriteClientConfig(record));
}

void LoginWindowTest::ResetForm()
{
    // Called for its effect: the window is loaded before its parameters and controls are touched.
    login.window();
    // This refers to the window's own parameter object, so the assignments take effect directly.
    // The edit fields are cleared separately below, as they hold text of their own.
    const std::shared_ptr<LoginParamObj>& param = login.loginParam();
    param->lsUserName.clear();
    param->lsNickName.clear();
    param->lsServerAddr = {QStringLiteral("127.0.0.1")};
    param->strLastServerAddr = QStringLiteral("127.0.0.1");
    param->bSetServerAddr = 1;
    param->strLastUserName = QStringLiteral("");
    param->strLastNickName = QStringLiteral("");
    param->strUserPassword = QStringLiteral("");
    param->strRoomPassword = QStringLiteral("");
    param->bSaveUserPassword = 0;
    param->bLoginWithUnRegister = 0;
    param->bRunFromCmdLine = 0;
    param->dwLoginRoomID = 0;
    // The plain default port; LoginFlowTest::SetUp() replaces it with the port of the running
    // site.
    login.networkParam()->dwServerPort = 1089;
    login.cmb_User()->setEditText(QStringLiteral(""));
    login.cmb_NickName()->setEditText(QStringLiteral(""));
    login.edit_RoomID()->clear();
    login.edit_Psd()->setStringValue(QStringLiteral(""));
}

void LoginWindowTest::ShowWithTestServer()
{
    login.initAction();
    login.showTQWindow();
    // Simulated clicks and keys need a window that is on screen, so the helper waits for its
    // exposure.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(login.window()));
}

void LoginWindowTest::Click(QWidget* control)
{
    ClickControl(control);
}

void LoginWindowTest::Type(QWidget* field, const QString& text)
{
    TypeInto(field, text);
}

void LoginWindowTest::Retype(QWidget* field, const QString& text)
{
    RetypeInto(field, text);
}

void LoginFlowTest::SetUp()
{
    // The base set-up comes first because ResetForm() writes port 1089; done later, it would
    // overwrite the site's port set at the end of this method.
    LoginWindowTest::SetUp();
    ASSERT_TRUE(backEnd.Started());
    ASSERT_TRUE(site.Start(g_container->m_pComponentFactory, kEntranceApp, kFrontApp));
    testbed::conf::FrontBehaviour front;
    front.accounts["demo"] = {"demo", 7, "node-7"};
    site.SetFront(front);
    MeetingFrontManager& manager = MeetingFrontManager::instance();
    // The clock is a member of the fixture, so TearDown() must detach it from the manager, which
    // lives on.
    manager.SetClockForTesting(&clock);
    manager.initAction();
    manager.setLoginType(0);
    login.networkParam()->dwServerPort = site.Port();
}

void LoginFlowTest::TearDown()
{
    MeetingFrontManager& manager = MeetingFrontManager::instance();
    // Queries still running are waited for first, so that none ends while the windows are being
    // reset or after the site has stopped.
    manager.WaitForQueriesForTesting();
    LoginWindowTest::TearDown();
    manager.initAction();
    manager.SetClockForTesting(nullptr);
    site.Stop();
    QCoreApplication::processEvents();
}

void LoginFlowTest::EntranceNamesBackEnd(const char* platformType)
{
    testbed::conf::EntranceBehaviour entrance;
    entrance.platformType = platformType;
    entrance.configCenterAddr = backEnd.Base().toStdString();
    site.SetEntrance(entrance);
}

bool LoginFlowTest::StartAnotherSite(testbed::conf::LoginTestServer& other)
{
    if (!other.Start(g_container->m_pComponentFactory, kEntranceApp, kFrontApp))
        return false;
    testbed::conf::EntranceBehaviour entrance;
    // The platform type is fixed here, even when the first site was given another one through
    // EntranceNamesBackEnd().
    entrance.platformType = "public";
    entrance.configCenterAddr = backEnd.Base().toStdString();
    other.SetEntrance(entrance);
    return true;
}

// The mode is the index of the switch item and also picks the fields. LoginAs(1, "101", "Ann")
// clicks the second item, types 101 as the room number and Ann as the nickname.
void LoginFlowTest::LoginAs(int mode, const QString& first, const QString& second)
{
    ShowWithTestServer();
    Click(login.switch_Btn()->items()[mode]);
    // The cast gives the two branches a common type; the controls are of different classes, and
    // the conditional operator would not find one by itself.
    Retype(mode == 0 ? static_cast<QWidget*>(login.cmb_User()) : login.edit_RoomID(), first);
    Retype(mode == 0 ? static_cast<QWidget*>(login.edit_Psd()) : login.cmb_NickName(), second);
    Click(login.btn_Login());
}

} // namespace logintest
