/*
 * Runs the launch as eighteen numbered steps and afterwards answers links, re-opens, language
 * changes, help and the quit. initLocalDir puts the data folder into the configuration container,
 * from which the crash steps and the save check read it back through DataFolder. A link may come
 * at any time: handleURLEvent keeps it in m_urlLogin, and startLogin acts on it only once
 * m_isLaunchFinished is set. enterIntoLoginView shows the login window and leaves a core that is
 * not yet running to a CoreStartGuard. applicationWillFinishLaunching has to run before the first
 * link, which is checked against the schemes it collects.
 */
#include "shell/start/AppDelegate.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/objects/SettingsParamObjects.h"
#include "platform/ui/Opener.h"
#include "shell/DeploymentSettings.h"
#include "shell/EntryWindowKit.h"
#include "shell/GlobalMethods.h"
#include "shell/ShellDefaults.h"
#include "shell/TQCommonString.h"
#include "shell/TQLogAdaptor.h"
#include "shell/UsageStatistics.h"
#include "shell/crash/CrashConversion.h"
#include "shell/crash/CrashFiles.h"
#include "shell/crash/CrashUpload.h"
#include "shell/links/UrlSchemes.h"
#include "shell/login/MeetingFrontManager.h"
#include "shell/login/TQWndLoginCtrl.h"
#include "shell/rooms/MeetingWindowLink.h"
#include "shell/rooms/TQWndSelectRoomCtrl.h"
#include "shell/rooms/TQWndStartupRoomCtrl.h"
#include "shell/start/CoreStartGuard.h"
#include "shell/start/SaveFolders.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace shell {

// One object for the whole process, handed out by reference: ScanLaunchArguments writes into it
// and initLocalDir later reads it.
LaunchFlags& AppLaunchFlags()
{
    static LaunchFlags flags;
    return flags;
}

void ScanLaunchArguments(int argc, char** argv)
{
    // The scan goes on after a match, so both options can be given together and in either order; a
    // flag is set here but not cleared.
    for (int i = 0; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "-openConfigDataPath") == 0)
            AppLaunchFlags().openConfigDataPath = true;
        else if (std::strcmp(argv[i], "-resetConfigData") == 0)
            AppLaunchFlags().resetConfigData = true;
    }
}

std::optional<QString> LaunchUrlArgument(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (argv[i][0] != '-')
            return QString::fromLocal8Bit(argv[i]);
    }
    return std::nullopt;
}

bool BlockSigpipe()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    // SIG_BLOCK adds to the thread's mask and leaves other blocked signals as they are. The call
    // returns its error number directly, so anything but 0 is a failure.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
    {
        std::printf("block sigpipe error\n");
        return false;
    }
    return true;
}

} // namespace shell

namespace {

// $HOME, else the password database's home; made when missing, as the desktop's own folder.
QString DefaultDocumentsFolder()
{
    QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    if (home.isEmpty())
    {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        // A user without an entry gives 0 with `found` null, so both are tested. pw_dir points
        // into `buffer`, so its text is copied into `home` before the buffer goes.
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
            home = QString::fromLocal8Bit(found->pw_dir);
    }
    // Without this return the path would be the relative "Documents", made in whatever working
    // directory the process has.
    if (home.isEmpty())
        return QString();
    const QString documents = QDir(home).filePath(QStringLiteral("Documents"));
    // mkpath also succeeds when the folder is already there; an empty result therefore means that
    // it could not be made.
    if (!QDir().mkpath(documents))
        return QString();
    return documents;
}

} // namespace

AppDelegate::AppDelegate(std::unique_ptr<platform::ISecretStore> secrets)
    : m_secrets(std::move(secrets)),
      m_documents(&DefaultDocumentsFolder),
      m_openPath([](const QString& path) { return platform::ui::OpenPath(path); })
{
    QObject::connect(m_mainMenu.menuItem_TQHelp, &QAction::triggered, [this] { onHelp(); });
}

AppDelegate::~AppDelegate() = default;

// Called before the work of a step, so an observer that last heard 7 knows that step 6 has
// returned.
void AppDelegate::Step(int step)
{
    if (m_stepObserver)
        m_stepObserver(step);
}

void AppDelegate::applicationDidFinishLaunching()
{
    ConfDataContainerAdaptor* container = ConfDataContainerAdaptor::getInstance();
    Step(1);
    // Comes before loadConfig: it sets the data folder and, with the reset option, deletes
    // configData.xml, which must be gone before the configuration is read.
    initLocalDir();
    Step(2);
    // The configuration only: the core starts after the login window's first frame.
    container->loadConfig();
    Step(3);
    initLanguage();
    Step(4);
    MeetingFrontManager::instance().recoveryUrlLoginType();
    Step(5);
    if (auto config = container->config())
        config->SetDeviceID(UsageStatistics::instance().deviceID());
    Step(6);
    if (auto config = container->config())
    {
        auto oem = std::make_shared<tagOEMInfoObj>();
        TQCommonString::readOemInfo(oem);
        // Written only when the stored values differ, so an ordinary launch does not write them
        // again.
        if (!config->IsEqualOEMInfo(oem))
            config->WriteOEMInfoParam(oem);
    }
    Step(7);
    m_noneConfStateAdaptor = std::make_unique<NoneStateAdaptor>(this);
    Step(8);
    m_languageObservation = platform::ui::NotificationCenter::Default().Observe(
        QStringLiteral("AppLanguageChanged"), nullptr, [this](const platform::ui::Notification&) { onLanguageChanged(); });
    Step(9);
    m_mainMenu.initInstance();
    m_mainMenu.initAction();
    m_mainMenu.languageChanged();
    m_mainMenu.setEnabledMeetingMenu(false);
    m_mainMenu.setEnabledLayoutMenu(false);
    Step(10);
    // Has to be set before step 18, since startLogin would otherwise ignore a waiting link and
    // take the ordinary way.
    m_isLaunchFinished = true;
    Step(11);
    shell::AppUserDefaults().SetObject(shell::kOpenByLink, false);
    shell::AppUserDefaults().Synchronize();
    Step(12);
    // Works on the same user defaults from which the next step reads the statistics' homepage, so
    // it keeps its place before it.
    checkLocalConfig();
    Step(13);
    const QString key = GlobalMethods::appKey(true);
    UsageStatistics::instance().startWithAppkey(
        key, 0, QString::fromStdString(shell::AppUserDefaults().String(shell::kAnalysisHomepage)),
        GlobalMethods::productVersion(), false);
    TQLogAdaptor::Log(QStringLiteral("appkey = %1").arg(key));
    Step(14);
    // Creates the m_crashReporter that step 15 enables, and converts the last run's report before
    // this run's handler is installed.
    handleCrashReport();
    Step(15);
    // The text for a null m_crashReporter, which handleCrashReport leaves when there is no data
    // folder. A failing enable call can put its own reason here, and a handler that is switched
    // off replaces it below.
    QString error = QStringLiteral("no data folder");
    if (!m_crashReporter || !m_installsCrashHandler || !m_crashReporter->enableCrashReporterAndReturnError(&error))
    {
        if (!m_installsCrashHandler)
            error = QStringLiteral("left to the test's sanitizer");
        TQLogAdaptor::Log(QStringLiteral("Warning: Could not enable crash reporter: %1").arg(error));
    }
    Step(16);
    // After step 14, so that a report converted in this launch is already in the folder when the
    // sender starts.
    crashUpload();
    Step(17);
    UsageStatistics::instance().event(QStringLiteral("launch_Mac"));
    Step(18);
    startLogin();
}

namespace {

// The data folder D without its trailing "/"; empty when the launch found none.
QString DataFolder()
{
    const QString path = ConfDataContainerAdaptor::getInstance()->str_localDirPath();
    // "/home/user/Documents/" becomes "/home/user/Documents". The empty case is kept apart because
    // QDir takes an empty path for the working directory.
    return path.isEmpty() ? QString() : QDir(path).absolutePath();
}

} // namespace

void AppDelegate::TellIfNothingCanBeSaved(QWidget* window)
{
    // Once a run: the folders do not become writable while the program runs, and the person
    // needs to read it once only.
    if (m_checkedSaveFolders || !window)
        return;
    // Set before the check, so a run whose folders are all writable is not checked again either. A
    // call without a window returns earlier and does not use up the one chance.
    m_checkedSaveFolders = true;
    const QStringList unwritable = shell::UnwritableFolders(shell::SaveFolders(DataFolder()));
    if (unwritable.isEmpty())
        return;
    TQLogAdaptor::Log(
        QStringLiteral("nothing can be saved in %1").arg(unwritable.join(QStringLiteral(", "))));
    shell::ShowOkSheet(
        TQCommonString::getCommonStringByKey(QStringLiteral("Launch_NothingSaved_Info"))
            .arg(unwritable.join('\n')),
        window);
}

void AppDelegate::handleCrashReport()
{
    const QString documents = DataFolder();
    if (documents.isEmpty())
        return;
    m_crashReporter = std::make_unique<CrashReporter>(CrashReporter::PendingFolderIn(documents));
    const QString crashFolder = QDir(documents).filePath(QStringLiteral("CrashReporter"));
    // Told on every launch with a data folder, whether or not a report is pending.
    UsageStatistics::instance().setCrashLogFolder(crashFolder);
    if (m_crashReporter->hasPendingCrashReport())
        ConvertPendingCrashReport(*m_crashReporter, crashFolder, QDateTime::currentDateTime());
}

void AppDelegate::crashUpload()
{
    const QString documents = DataFolder();
    if (documents.isEmpty())
        return;
    m_crashSender = std::make_unique<CrashReportSender>(documents, CrashServer::FromDeployment());
    if (m_crashConsent)
        m_crashSender->SetConsent(m_crashConsent);
    // Set before Start, so no archive can be missed. The paths are kept for
    // applicationWillTerminate, which removes both files. The sender is declared after the two
    // strings and so is destroyed before them.
    m_crashSender->SetArchiveObserver([this](const CrashArchive& archive) {
        m_zipPath = archive.archivePath;
        m_crashPath = archive.logDocPath;
    });
    m_crashSender->Start();
}

std::optional<QStringList> AppDelegate::crashDir()
{
    return CrashFilesIn(DataFolder());
}

void AppDelegate::handleURLEvent(const QString& url)
{
    if (!m_urlLogin.receive(url, m_urlSchemes))
        return;
    // During the launch the link only waits in m_urlLogin; step 18 calls startLogin, which finds
    // it there.
    if (m_isLaunchFinished)
        startLogin();
}

void AppDelegate::takeLaterStarts(shell::SingleInstance& instance)
{
    // Both handlers capture this delegate, while the instance outlives it in KestruneMain; they
    // are therefore replaced by empty ones there once the event loop has ended.
    instance.setHandlers([this](const QString& url) { handleURLEvent(url); },
                         [this] {
                             const QWidgetList windows = QApplication::topLevelWidgets();
                             applicationShouldHandleReopen(std::any_of(windows.begin(), windows.end(), [](const QWidget* widget) {
                                 return widget->isVisible();
                             }));
                         });
}

void AppDelegate::startLogin()
{
    // Either condition leads to the ordinary login. Before step 7 there is no adaptor yet, and the
    // call then does nothing.
    if (!m_isLaunchFinished || !m_urlLogin.isHaveUrlLaunchAction())
    {
        if (m_noneConfStateAdaptor)
            m_noneConfStateAdaptor->StartLoginServer();
        return;
    }
    // A link logs in at once, with the core.
    ConfDataContainerAdaptor::getInstance()->startCore();
    m_urlLogin.start([this] { enterIntoLoginView(); });
}

bool AppDelegate::initLocalDir()
{
    const QString documents = m_documents ? m_documents() : QString();
    if (documents.isEmpty())
        return false;
    ConfDataContainerAdaptor* container = ConfDataContainerAdaptor::getInstance();
    // The trailing "/" is part of the stored path, since file names are appended to it directly,
    // as with "configData.xml" below.
    const QString dataPath = documents + "/";
    TQLogAdaptor::Log(QStringLiteral("dataPath:%1").arg(dataPath));
    container->setStr_localDirPath(dataPath);
    const shell::LaunchFlags flags = shell::AppLaunchFlags();
    if (flags.resetConfigData)
    {
        const QString path = dataPath + QStringLiteral("configData.xml");
        TQLogAdaptor::Log(QStringLiteral("configData path:%1").arg(path));
        // The result is only logged: a missing file gives 0, and the passwords are forgotten all
        // the same.
        const bool removed = QFile::remove(path);
        TQLogAdaptor::Log(QStringLiteral("remove configData:%1").arg(removed ? 1 : 0));
        // The passwords of that configuration live in the secret store: forget them with it.
        if (m_secrets)
            m_secrets->ForgetAll();
    }
    if (flags.openConfigDataPath)
        m_openPath(container->str_localDirPath());
    return true;
}

bool AppDelegate::initLanguage()
{
    ConfDataContainerAdaptor* container = ConfDataContainerAdaptor::getInstance();
    TQCommonString& strings = TQCommonString::instance();
    auto sys = std::make_shared<SysParamObj>();
    if (auto config = container->config())
        config->ReadSysParam(sys);
    QString code;
    // 0 stands for no stored language. An id that the dictionary lacks leaves `code` empty too, so
    // both cases end at the default language below.
    if (sys->wLanguage != 0)
    {
        const auto entry = strings.languageDictionary().constFind(sys->wLanguage);
        if (entry != strings.languageDictionary().constEnd())
            code = entry->value(QStringLiteral("lanCodeString"));
    }
    if (code.isEmpty())
        code = strings.getDefaultLanguage();
    // Stored before the strings are told of the change, so that the container already holds the
    // new code by then.
    container->setStr_appLanCodeString(code);
    strings.languageChanged();
    return true;
}

void AppDelegate::applicationWillFinishLaunching()
{
    m_urlSchemes.clear();
    for (const char* scheme : shell::kUrlSchemes)
    {
        m_urlSchemes.push_back(QStringLiteral("%1://").arg(QLatin1String(scheme)));
        TQLogAdaptor::Log(QLatin1String(scheme));
    }
}

void AppDelegate::checkLocalConfig()
{
    // The shell:: prefix is needed: without it the name would find this method itself, which takes
    // no arguments.
    shell::checkLocalConfig(shell::AppUserDefaults(), analysisUrl());
}

QString AppDelegate::analysisUrl()
{
    const shell::DeploymentSettings settings = shell::DeploymentSettings::Read();
    return GlobalMethods::isTestApp() ? settings.analysisTestUrl : settings.analysisReleaseUrl;
}

void AppDelegate::enterIntoLoginView()
{
    TQWndLoginCtrl& login = TQWndLoginCtrl::instance();
    login.initAction();
    login.showTQWindow();
    QWidget* window = login.window();
    TellIfNothingCanBeSaved(window);
    // The window can be shown again before the core has started, and a second guard would then
    // wait beside the first. A guard that has fired leaves the window at once, so only a waiting
    // one is found. The window owns the new guard.
    if (!ConfDataContainerAdaptor::getInstance()->coreStarted() &&
        !window->findChild<CoreStartGuard*>(QString(), Qt::FindDirectChildrenOnly))
        new CoreStartGuard(window, [] { ConfDataContainerAdaptor::getInstance()->startCore(); });
}

void AppDelegate::onLanguageChanged()
{
    // The strings change first, because the menu and the login window take their texts anew in the
    // calls that follow.
    TQCommonString::instance().languageChanged();
    if (TQMainMenuController* menu = TQMainMenuController::instance())
        menu->languageChanged();
    // Windows that do not exist yet set their texts when first shown.
    if (TQWndLoginCtrl* login = TQWndLoginCtrl::existing())
        login->languageChanged();
}

namespace {

// Does nothing for a controller or window that does not exist. raise changes the stacking and
// activateWindow asks for the keyboard focus; neither shows a hidden window.
void BringToFront(TQWindowController* controller)
{
    if (!controller || !controller->window())
        return;
    controller->window()->raise();
    controller->window()->activateWindow();
}

} // namespace

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows)
        return hasVisibleWindows;
    // The application's step tells which window the person is working in: login, room selection,
    // room start or meeting. In any other step nothing is moved, and the caller gets its own
    // argument back in every case.
    switch (ConfDataContainerAdaptor::getInstance()->getAppStep())
    {
    case 1:
        BringToFront(TQWndLoginCtrl::existing());
        break;
    case 2:
        BringToFront(TQWndSelectRoomCtrl::existing());
        break;
    case 3:
        BringToFront(TQWndStartupRoomCtrl::existing());
        break;
    case 4:
        // The meeting window is on screen in this step: showing it only brings it forward.
        if (MeetingWindowLink* link = meetingWindowLink(); link && link->bExistInstance())
            link->showTQWindow();
        break;
    default:
        break;
    }
    return hasVisibleWindows;
}

// Runs on aboutToQuit, when the delegate still exists, and removes what the archive observer noted
// in crashUpload.
void AppDelegate::applicationWillTerminate()
{
    // An archive that waits in "unsent/" was moved there: its old path names nothing.
    RemoveItem(m_crashPath);
    RemoveItem(m_zipPath);
}

void AppDelegate::onHelp()
{
    auto oem = std::make_shared<tagOEMInfoObj>();
    TQCommonString::readOemInfo(oem);
    // A product without a manual names no file, and the help entry then opens nothing.
    if (oem->sManualFile.isEmpty())
        return;
    m_openPath(QStringLiteral("%1/%2").arg(ConfDataContainerAdaptor::getInstance()->ResourceDirPath(), oem->sManualFile));
}
