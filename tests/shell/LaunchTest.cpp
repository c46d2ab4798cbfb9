// The launch against the real core in a temporary home: the start options, the eighteen steps in
// their order, the language, the OEM texts, the user defaults and the login window. The core's
// container lives for the whole program (the container adaptor keeps its configuration facade
// once made), with its passwords in an in-memory secret store that the reset option must empty.
#include "shell/start/AppDelegate.h"

#include "bridge/container/BridgeDataContainer.h"
#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/objects/SettingsParamObjects.h"
#include "frameclient/FrameClient.h"
#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "modules/ModuleList.h"
#include "platform/ISecretStore.h"
#include "platform/MemorySecretStore.h"
#include "platform/defaults/MemoryUserDefaults.h"
#include "platform/ui/NotificationCenter.h"
#include "shell/ShellDefaults.h"
#include "shell/TQCommonString.h"
#include "shell/UsageStatistics.h"
#include "shell/login/TQWndLoginCtrl.h"
#include "shell/rooms/TQWndStartupRoomCtrl.h"

#include "CrashTestSupport.h"
#include "HeldLoginPort.h"
#include "ReadOnlyFolder.h"
#include "ShellTestEnv.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

#include <csignal>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace {

// The delegate's secret store is the container's: what the core stored, the reset forgets.
class SharedSecretStore final : public platform::ISecretStore
{
public:
    explicit SharedSecretStore(platform::ISecretStore* store) : m_store(store) {}
    bool Store(const std::string& name, const std::string& secret) override { return m_store->Store(name, secret); }
    bool Lookup(const std::string& name, std::string& secret) override { return m_store->Lookup(name, secret); }
    bool Forget(const std::string& name) override { return m_store->Forget(name); }
    bool ForgetAll() override { return m_store->ForgetAll(); }
    bool IsAvailable() override { return m_store->IsAvailable(); }

private:
    platform::ISecretStore* m_store;
};

// The launch's configuration names 127.0.0.1 without a port: the product's login port, which
// is this program's own, so that the launch's requests never reach a server running on the
// machine and no answer of one stays in the shared objects for the tests after this one.
const kes_test::HeldLoginPort g_loginPort;

platform::MemorySecretStore* g_secrets = nullptr;

CConfDataContainer& SharedContainer()
{
    static CConfDataContainer* container = [] {
        g_secrets = new platform::MemorySecretStore;
        return new CConfDataContainer(std::unique_ptr<platform::ISecretStore>(g_secrets));
    }();
    return *container;
}

using shelltest::RunUntil;

void WriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

class LaunchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shell::SetAppUserDefaults(&defaults);
        shell::AppLaunchFlags() = {};
        UsageStatistics::instance().ResetForTesting();
        resources = QString::fromStdString(m_dir.File("resources"));
        documents = QString::fromStdString(m_dir.File("home")) + "/Documents";
        QDir().mkpath(resources);
        WriteText(resources + "/config.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><Version>3.2.1.0</Version>"
                  "<ProductName>Kestrune</ProductName><ClientEdition>1</ClientEdition>"
                  "<EntranceSrvAppID>21</EntranceSrvAppID><FrontSrvAppID>22</FrontSrvAppID><RoomAppID>12</RoomAppID>"
                  "<DefaultServerList><Server>127.0.0.1</Server></DefaultServerList></root>");
        FrameSetComponentModules(ComponentModuleList());
        m_useContainer.emplace(&SharedContainer());
        adaptor->SetResourceDirPath(resources);
    }
    void TearDown() override
    {
        SetMainThreadDispatcher(nullptr);
        adaptor->releaseDataContainer();
        if (TQWndLoginCtrl* login = TQWndLoginCtrl::existing())
            login->releaseActions();
        m_useContainer.reset();
        shell::SetAppUserDefaults(nullptr);
        shell::AppLaunchFlags() = {};
    }

    std::unique_ptr<AppDelegate> MakeDelegate()
    {
        auto delegate = std::make_unique<AppDelegate>(std::make_unique<SharedSecretStore>(g_secrets));
        delegate->SetInstallsCrashHandler(false);
        delegate->SetOpenPath([this](const QString& path) {
            opened.push_back(path);
            return true;
        });
        return delegate;
    }

    kes_test::TempDir m_dir{"kes-shell-launch"};
    shelltest::ScopedEnv m_home{"HOME", m_dir.File("home").c_str()};
    QString resources;
    QString documents;
    platform::MemoryUserDefaults defaults;
    ConfDataContainerAdaptor* adaptor = ConfDataContainerAdaptor::getInstance();
    std::vector<QString> opened;

private:
    std::optional<ScopedBridgeDataContainer> m_useContainer;
};

TEST(LaunchArgumentsTest, OnlyWholeArgumentsSetTheOptions)
{
    struct Case
    {
        std::vector<const char*> args;
        bool open;
        bool reset;
    };
    const Case cases[] = {
        {{"kestrune"}, false, false},
        {{"kestrune", "-openConfigDataPath"}, true, false},
        {{"kestrune", "-resetConfigData", "other"}, false, true},
        {{"-resetConfigData"}, false, true}, // the program name counts too
        {{"kestrune", "--resetConfigData", "-openConfigDataPathX", "x-resetConfigData"}, false, false},
    };
    for (const Case& c : cases)
    {
        shell::AppLaunchFlags() = {};
        std::vector<char*> argv;
        for (const char* arg : c.args)
            argv.push_back(const_cast<char*>(arg));
        shell::ScanLaunchArguments(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(shell::AppLaunchFlags().openConfigDataPath, c.open) << c.args.back();
        EXPECT_EQ(shell::AppLaunchFlags().resetConfigData, c.reset) << c.args.back();
    }
    shell::AppLaunchFlags() = {};
}

TEST_F(LaunchTest, TheDataFolderAndTheTwoOptions)
{
    auto delegate = MakeDelegate();
    // No file to reset: "remove configData:0", and the launch goes on.
    shell::AppLaunchFlags().resetConfigData = true;
    shell::AppLaunchFlags().openConfigDataPath = true;
    g_secrets->Store("login", "secret");
    ASSERT_TRUE(delegate->initLocalDir());
    EXPECT_EQ(adaptor->str_localDirPath(), documents + "/");
    EXPECT_EQ(opened, (std::vector<QString>{documents + "/"}));
    std::string secret;
    EXPECT_FALSE(g_secrets->Lookup("login", secret));

    // Without a Documents folder nothing is set and neither option acts.
    adaptor->setStr_localDirPath(QString());
    delegate->SetDocumentsFolderSource([] { return QString(); });
    EXPECT_FALSE(delegate->initLocalDir());
    EXPECT_TRUE(adaptor->str_localDirPath().isNull());
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(LaunchTest, BeforeTheLaunchEndsTheLinkSchemesAreRegisteredInTheirOrder)
{
    auto delegate = MakeDelegate();
    EXPECT_TRUE(delegate->array_UrlSchemes().isEmpty());
    delegate->applicationWillFinishLaunching();
    delegate->applicationWillFinishLaunching();
    ASSERT_FALSE(delegate->array_UrlSchemes().isEmpty());
    EXPECT_EQ(delegate->array_UrlSchemes().front(), "launcher.tqent://");
    for (const QString& scheme : delegate->array_UrlSchemes())
        EXPECT_TRUE(scheme.endsWith("://")) << scheme.toStdString();
    EXPECT_EQ(delegate->array_UrlSchemes().count("launcher.tqent://"), 1);
}

TEST_F(LaunchTest, TheLaunchRunsItsStepsInOrderAndEndsInTheLoginWindow)
{
    // A user file and a stored password from an earlier run, and the reset option.
    QDir().mkpath(documents);
    WriteText(documents + "/configData.xml", "<?xml version=\"1.0\"?><Root/>");
    g_secrets->Store("user password", "old");
    shell::AppLaunchFlags().resetConfigData = true;
    defaults.SetObject(shell::kOpenByLink, true);

    auto delegate = MakeDelegate();
    std::vector<int> steps;
    bool fileGoneBeforeCore = false;
    bool openByLinkResetBeforeDefaults = false;
    delegate->SetLaunchStepObserver([&](int step) {
        steps.push_back(step);
        if (step == 2)
            fileGoneBeforeCore = !QFile::exists(documents + "/configData.xml");
        if (step == 12)
            openByLinkResetBeforeDefaults = defaults.UserObject(shell::kOpenByLink) &&
                                            !defaults.Bool(shell::kOpenByLink);
    });
    delegate->applicationDidFinishLaunching();

    std::vector<int> expected;
    for (int i = 1; i <= 18; ++i)
        expected.push_back(i);
    EXPECT_EQ(steps, expected);
    EXPECT_TRUE(fileGoneBeforeCore);
    EXPECT_TRUE(openByLinkResetBeforeDefaults);
    std::string secret;
    EXPECT_FALSE(g_secrets->Lookup("user password", secret));
    EXPECT_TRUE(delegate->isLaunchFinished());
    ASSERT_NE(adaptor->config(), nullptr);

    // The language: none stored, so the start language of the English table.
    EXPECT_EQ(adaptor->str_appLanCodeString(), QStringLiteral("en"));
    // The OEM texts are stored as the table has them.
    auto oem = std::make_shared<tagOEMInfoObj>();
    TQCommonString::readOemInfo(oem);
    EXPECT_TRUE(adaptor->config()->IsEqualOEMInfo(oem));
    // The menus are ready and disabled outside a meeting.
    EXPECT_EQ(TQMainMenuController::instance(), delegate->ctrl_MainMenu());
    EXPECT_FALSE(delegate->ctrl_MainMenu()->menuItem_ApplyChair->isEnabled());
    // The defaults and the usage statistics.
    EXPECT_EQ(defaults.String(shell::kConfigRoomSrvAddr), ";");
    EXPECT_TRUE(UsageStatistics::instance().started());
    EXPECT_EQ(UsageStatistics::instance().events(), QStringList{QStringLiteral("launch_Mac")});

    // The none state answers through the main thread: the login window, once.
    ASSERT_TRUE(RunUntil([] { return TQWndLoginCtrl::existing() && TQWndLoginCtrl::existing()->window()->isVisible(); }));
    QWidget* login = TQWndLoginCtrl::existing()->window();
    EXPECT_EQ(login->windowTitle(), TQCommonString::getCommonStringByKey(QStringLiteral("loginWnd_Title")));

    // A stored language number is looked up in the language list; an unknown one gives the start
    // language.
    auto sys = std::make_shared<SysParamObj>();
    adaptor->config()->ReadSysParam(sys);
    sys->wLanguage = 99;
    adaptor->config()->WriteSysParam(sys);
    adaptor->setStr_appLanCodeString(QStringLiteral("xx"));
    delegate->initLanguage();
    EXPECT_EQ(adaptor->str_appLanCodeString(), QStringLiteral("en"));
    sys->wLanguage = 2;
    adaptor->config()->WriteSysParam(sys);
    adaptor->setStr_appLanCodeString(QStringLiteral("xx"));
    delegate->initLanguage();
    EXPECT_EQ(adaptor->str_appLanCodeString(), QStringLiteral("en"));

    // A language change reaches the string table, the menu and the login window that exist.
    login->setWindowTitle(QString());
    delegate->ctrl_MainMenu()->menuItem_Quit->setText(QString());
    platform::ui::NotificationCenter::Default().Post(QStringLiteral("AppLanguageChanged"));
    EXPECT_EQ(login->windowTitle(), TQCommonString::getCommonStringByKey(QStringLiteral("loginWnd_Title")));
    EXPECT_EQ(delegate->ctrl_MainMenu()->menuItem_Quit->text(), QStringLiteral("Quit Kestrune"));
    login->close();
}

// The core's log, "TQDeskTop-<time>.log" in a day folder under the data folder: all its files
// in the order of their names.
QByteArray CoreLog(const QString& dataFolder)
{
    QByteArray text;
    QDirIterator days(dataFolder, {QStringLiteral("TQDeskTop-*.log")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList files;
    while (days.hasNext())
        files.push_back(days.next());
    files.sort();
    for (const QString& path : files)
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            text += file.readAll();
    }
    return text;
}

// The login window comes first: the launch reads the configuration only, and the core (its
// threads, log files and sockets) starts once the window's first frame is out. What the launch
// logged before is at the head of the core's log, in its order.
TEST_F(LaunchTest, TheCoreStartsOnceTheLoginWindowHasPaintedAndLogsTheLaunchFirst)
{
    auto delegate = MakeDelegate();
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    EXPECT_NE(adaptor->config(), nullptr);
    EXPECT_FALSE(adaptor->coreStarted());
    ASSERT_TRUE(RunUntil([] { return TQWndLoginCtrl::existing() && TQWndLoginCtrl::existing()->window()->isVisible(); }));
    EXPECT_TRUE(RunUntil([this] { return adaptor->coreStarted(); }));

    // This test's launch, whose data path is its own: a test before it may have left lines too.
    const QByteArray log = CoreLog(documents);
    const qsizetype dataPath = log.indexOf("TQDeskTop  :  dataPath:" + documents.toUtf8() + "/\r\n");
    const qsizetype scheme = log.lastIndexOf("TQDeskTop  :  launcher.tqent\r\n", dataPath);
    const qsizetype appKey = log.indexOf("TQDeskTop  :  appkey = ", dataPath);
    const qsizetype coreStart = log.indexOf("CConfDataContainer::Init");
    ASSERT_NE(dataPath, -1) << log.constData();
    EXPECT_NE(scheme, -1);
    EXPECT_LT(dataPath, appKey);
    EXPECT_LT(appKey, coreStart);
    TQWndLoginCtrl::existing()->window()->close();
}

// Tells when the watched widget itself gets a press, a key or its closing: after the
// application's own filters.
class ActionProbe final : public QObject
{
public:
    ActionProbe(QWidget* widget, std::function<void()> seen) : m_seen(std::move(seen)) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::Close)
            m_seen();
        return false;
    }

private:
    std::function<void()> m_seen;
};

// Whatever a person does at once in the login window reaches it only after the core has started,
// be it before the window's first frame: the window's own filter sees the core running.
TEST_F(LaunchTest, AnActionBeforeTheFirstFrameStartsTheCoreFirst)
{
    struct Case
    {
        const char* what;
        const char* target; // object name in the login window; null: the window itself
        std::function<void(QWidget*)> act;
    };
    const auto click = [](QWidget* widget) {
        QTest::mousePress(widget, Qt::LeftButton);
        QTest::mouseRelease(widget, Qt::LeftButton);
    };
    const Case cases[] = {
        {"the server settings", "btn_NetSet", click},
        {"a key in the user name", "cmb_User", [](QWidget* widget) { QTest::keyClick(widget, Qt::Key_A); }},
        {"closing the window", nullptr, [](QWidget* window) { window->close(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto delegate = MakeDelegate();
        delegate->applicationDidFinishLaunching();
        // Shown before the launch's own call does it, and no event has been handled since.
        delegate->enterIntoLoginView();
        QWidget* window = TQWndLoginCtrl::existing()->window();
        ASSERT_TRUE(window->isVisible());
        ASSERT_FALSE(adaptor->coreStarted());
        QWidget* target = c.target ? window->findChild<QWidget*>(QLatin1String(c.target)) : window;
        ASSERT_NE(target, nullptr);
        std::vector<bool> startedWhenSeen;
        ActionProbe probe(target, [&] { startedWhenSeen.push_back(adaptor->coreStarted()); });
        c.act(target);
        ASSERT_FALSE(startedWhenSeen.empty());
        EXPECT_TRUE(startedWhenSeen.front());
        // The launch's own call to show the window comes and goes before the next case.
        shelltest::RunFor(200);
        if (window->isVisible())
            window->close();
        adaptor->releaseDataContainer();
    }
}

// The usual case of a link: it starts the program. It is read at once and waits; the launch
// runs all its steps without a login window; at its last step the login window is shown once,
// filled from the link, instead of the ordinary login.
TEST_F(LaunchTest, ALinkThatArrivesDuringTheLaunchWaitsForItsLastStep)
{
    defaults.SetObject(shell::kLocalFeatureVersion, 7);
    auto delegate = MakeDelegate();
    delegate->applicationWillFinishLaunching();
    // Unreadable links change nothing.
    delegate->handleURLEvent(QStringLiteral("launcher.tqent://"));
    delegate->handleURLEvent(QStringLiteral("launcher.tqent://nickName(%FF)"));
    EXPECT_FALSE(delegate->isHaveUrlLaunchAction());
    EXPECT_EQ(defaults.Integer(shell::kLocalFeatureVersion), 7);

    delegate->handleURLEvent(QStringLiteral("launcher.tqent://roomID(777)nickName(Visitor)sType(0)"));
    EXPECT_TRUE(delegate->isHaveUrlLaunchAction());
    EXPECT_EQ(delegate->dic_UrlParam().value("sType"), "1");
    EXPECT_EQ(delegate->dic_UrlParam().value("nickName"), "Visitor");
    EXPECT_EQ(defaults.Integer(shell::kLocalFeatureVersion), 0);

    shelltest::ShowCounter shown;
    bool waitedEveryStep = true;
    delegate->SetLaunchStepObserver([&](int step) {
        waitedEveryStep = waitedEveryStep && delegate->isHaveUrlLaunchAction() &&
                          !(TQWndLoginCtrl::existing() && TQWndLoginCtrl::existing()->window()->isVisible());
        if (step == 18)
            shown.Watch(TQWndLoginCtrl::instance().window());
    });
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(waitedEveryStep);
    EXPECT_FALSE(delegate->isHaveUrlLaunchAction());
    EXPECT_TRUE(defaults.Bool(shell::kOpenByLink));
    EXPECT_EQ(shown.shows, 1);
    TQWndLoginCtrl& login = TQWndLoginCtrl::instance();
    EXPECT_TRUE(login.isLoginWithParam());
    EXPECT_EQ(login.loginParam()->dwLoginRoomID, 777u);
    EXPECT_EQ(login.loginParam()->strLastNickName, "Visitor");
    // No ordinary login follows: the none state does not show the window a second time.
    shelltest::RunFor(300);
    EXPECT_EQ(shown.shows, 1);
    if (TQWndStartupRoomCtrl* startup = TQWndStartupRoomCtrl::existing())
    {
        if (startup->isStartingUpRoom() && startup->startupRoomActionAdaptor())
            startup->startupRoomActionAdaptor()->CancelStartup();
        startup->window()->hide();
    }
    login.window()->hide();
}

TEST_F(LaunchTest, QuittingRemovesThisRunsCrashFiles)
{
    auto delegate = MakeDelegate();
    const QString folder = QString::fromStdString(m_dir.File("logDoc"));
    const QString archive = QString::fromStdString(m_dir.File("report.zip"));
    QDir().mkpath(folder + "/inner");
    WriteText(archive, "zip");
    delegate->setCrashPath(folder);
    delegate->setZipPath(archive);
    EXPECT_TRUE(delegate->applicationShouldTerminate());
    delegate->applicationWillTerminate();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(QFileInfo::exists(archive));
}

TEST_F(LaunchTest, ACrashIsConvertedAtTheNextLaunchAndOfferedOnce)
{
    // The deployment names a crash server; the user declines, so nothing is sent.
    const QString xdg = QString::fromStdString(m_dir.File("xdg"));
    QDir().mkpath(xdg + "/" + QString::fromUtf8(platform::GetAppId()));
    WriteText(xdg + "/" + QString::fromUtf8(platform::GetAppId()) + "/deployment.conf", "[Crash]\nHost=crash.invalid\n");
    shelltest::ScopedEnv configDirs("XDG_CONFIG_DIRS", xdg.toLocal8Bit().constData());
    QDir().mkpath(CrashReporter::PendingFolderIn(documents));
    const QString pending = CrashReporter(CrashReporter::PendingFolderIn(documents)).pendingReportPath();
    ASSERT_EQ(shelltest::RunCrashChild(pending, "abort"), 128 + SIGABRT);
    QDir().mkpath(documents + "/CrashReporter/unsent");
    WriteText(documents + "/CrashReporter/unsent/2026-12-01-10-00-00-{11111111}.zip", "zip");

    auto delegate = MakeDelegate();
    QStringList asked;
    delegate->SetCrashConsent([&asked](const QString& host) {
        asked.append(host);
        // Declined: each archive is deleted unsent.
        return false;
    });
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(RunUntil([&] { return delegate->crashReportSender() && !delegate->crashReportSender()->busy(); }));

    const std::optional<QStringList> crashes = delegate->crashDir();
    ASSERT_TRUE(crashes);
    ASSERT_EQ(crashes->size(), 1);
    EXPECT_TRUE(crashes->first().endsWith(".crash"));
    EXPECT_FALSE(QFileInfo::exists(pending));
    // First the unsent archive, then the new one, each asked about once, naming the server.
    EXPECT_EQ(asked, QStringList({"crash.invalid", "crash.invalid"}));
    EXPECT_FALSE(delegate->zipPath().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(delegate->zipPath()));
    EXPECT_FALSE(QFileInfo::exists(documents + "/CrashReporter/unsent/2026-12-01-10-00-00-{11111111}.zip"));
    EXPECT_FALSE(defaults.String(shell::kSaveLastCrash).empty());

    // The same crash at the next start: nothing is packed or asked.
    asked.clear();
    delegate->crashUpload();
    ASSERT_TRUE(RunUntil([&] { return !delegate->crashReportSender()->busy(); }));
    EXPECT_TRUE(asked.isEmpty());

    // Quitting leaves what waits in "unsent/".
    WriteText(documents + "/CrashReporter/unsent/2026-12-02-10-00-00-{22222222}.zip", "zip");
    delegate->applicationWillTerminate();
    EXPECT_TRUE(QFileInfo::exists(documents + "/CrashReporter/unsent/2026-12-02-10-00-00-{22222222}.zip"));
    if (TQWndLoginCtrl* login = TQWndLoginCtrl::existing())
        login->window()->close();
}

// A home that cannot be written: the program runs on, and tells the person once, on the login
// window, that its settings, logs and crash reports cannot be saved, naming the folder.
TEST_F(LaunchTest, AHomeThatCannotBeWrittenIsToldOnceOnTheLoginWindow)
{
    // The data folder too: the core's threads, made by earlier tests, may have made it already.
    const std::string home = m_dir.File("home");
    std::filesystem::create_directories(documents.toStdString());
    const kes_test::ReadOnlyFolder readOnlyHome(home);
    const kes_test::ReadOnlyFolder readOnlyData(documents.toStdString());
    auto delegate = MakeDelegate();
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(RunUntil([] { return TQWndLoginCtrl::existing() && TQWndLoginCtrl::existing()->window()->isVisible(); }));
    QWidget* login = TQWndLoginCtrl::existing()->window();
    const auto sheets = [login] { return login->findChildren<QMessageBox*>(); };
    ASSERT_EQ(sheets().size(), 1);
    const QString told = sheets().first()->informativeText();
    EXPECT_TRUE(told.contains(documents)) << told.toStdString();
    EXPECT_TRUE(told.contains(QString::fromStdString(home) + "/.config")) << told.toStdString();
    // The login window shown again (a logout, a failed login): no second sheet.
    delegate->enterIntoLoginView();
    EXPECT_EQ(sheets().size(), 1);
    for (QMessageBox* sheet : sheets())
        delete sheet;
    login->close();
}

TEST_F(LaunchTest, ReopeningAnswersTheVisibleWindowsFlag)
{
    auto delegate = MakeDelegate();
    EXPECT_FALSE(delegate->applicationShouldHandleReopen(false));
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(true));
}

} // namespace

namespace {

TEST_F(LaunchTest, ALanguageChangeSwitchesTheTableBeforeTheMenuAndTheLoginWindowReadIt)
{
    auto delegate = MakeDelegate();
    delegate->ctrl_MainMenu()->initInstance();
    auto* banner = TQWndLoginCtrl::instance().window()->findChild<QLabel*>(QStringLiteral("imgView_Image"));
    ASSERT_TRUE(banner);
    const qint64 namedBanner = banner->pixmap().cacheKey();
    const QString before = adaptor->str_appLanCodeString();
    // A table without the menu's and the window's keys: whoever reads after the switch shows keys.
    TQCommonString::SetTableFolderForTesting(shelltest::TestTables());
    adaptor->setStr_appLanCodeString(QStringLiteral("repeat"));
    delegate->onLanguageChanged();
    EXPECT_EQ(delegate->ctrl_MainMenu()->menuItem_Quit->text(), QStringLiteral("mainmenu_MenuItem_QuitProductName"));
    EXPECT_EQ(TQWndLoginCtrl::instance().window()->windowTitle(), QStringLiteral("loginWnd_Title"));
    EXPECT_NE(banner->pixmap().cacheKey(), namedBanner) << "the banner shows the new table's product name";

    TQCommonString::SetTableFolderForTesting(QString());
    adaptor->setStr_appLanCodeString(QStringLiteral("en"));
    delegate->onLanguageChanged();
    EXPECT_EQ(delegate->ctrl_MainMenu()->menuItem_Quit->text(), QStringLiteral("Quit Kestrune"));
    const qint64 englishBanner = banner->pixmap().cacheKey();
    // The same language again: the banner is left as drawn.
    delegate->onLanguageChanged();
    EXPECT_EQ(banner->pixmap().cacheKey(), englishBanner);
    adaptor->setStr_appLanCodeString(before);
}

} // namespace
