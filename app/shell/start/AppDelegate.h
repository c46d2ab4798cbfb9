// The start and the end of the process: the two start options, the launch sequence (the
// configuration, the language, the menus and the login window, with the core started once the
// window is out: shell/start/CoreStartGuard.h), re-opening, termination and help.
// Main thread only.
#pragma once

#include "bridge/states/EntryStateAdaptors.h"
#include "bridge/states/StateDelegates.h"
#include "platform/ISecretStore.h"
#include "platform/ui/NotificationCenter.h"
#include "shell/crash/CrashReportSender.h"
#include "shell/crash/CrashReporter.h"
#include "shell/links/LaunchLinkLogin.h"
#include "shell/start/SingleInstance.h"
#include "shell/start/TQMainMenuController.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace shell {

// The two process-wide start options, set by the entry function and read once at launch.
struct LaunchFlags
{
    bool openConfigDataPath = false;
    bool resetConfigData = false;
};

LaunchFlags& AppLaunchFlags();
// Each whole argument, the program name included, is compared with the two options; every other
// argument is ignored.
void ScanLaunchArguments(int argc, char** argv);
// The launch link the process was started with: its first argument after the program name
// that is not an option (does not begin with "-"); none without one.
std::optional<QString> LaunchUrlArgument(int argc, char** argv);
// Blocks SIGPIPE in the calling thread's mask, before any other thread exists, so that a write on
// a closed socket in any later thread reports an error instead of ending the process.
bool BlockSigpipe();

} // namespace shell

// A QObject: the core's notify objects hold their receivers by a reference that empties itself
// when the QObject goes.
class AppDelegate final : public QObject, public NoneStateDelegate
{
public:
    // The secret store whose passwords the reset option forgets with the user configuration.
    explicit AppDelegate(std::unique_ptr<platform::ISecretStore> secrets);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Registers the URL schemes of launch links (array_UrlSchemes).
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    bool applicationShouldTerminate() { return true; }
    void applicationWillTerminate();
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // A launch link, from the start arguments or from a later process: read at once, acted on
    // at once when the launch has ended, else at its last step.
    void handleURLEvent(const QString& url);
    void startLogin();
    // What later processes send: a link becomes a URL event, a re-open the re-open, told whether
    // a window of the application is on screen.
    void takeLaterStarts(shell::SingleInstance& instance);
    void enterIntoLoginView() override;
    void onLanguageChanged();
    void onHelp();
    bool initLocalDir();
    bool initLanguage();
    void checkLocalConfig();
    // The usage statistics' base address of this build's deployment; empty when none is set.
    static QString analysisUrl();
    // Crash reports: the pending report of a crash becomes a ".crash" file (launch step 14);
    // packing and upload start (step 16); the ".crash" files (none without a data folder).
    void handleCrashReport();
    void crashUpload();
    std::optional<QStringList> crashDir();

    TQMainMenuController* ctrl_MainMenu() { return &m_mainMenu; }
    bool isLaunchFinished() const { return m_isLaunchFinished; }
    bool isHaveUrlLaunchAction() const { return m_urlLogin.isHaveUrlLaunchAction(); }
    NoneStateAdaptor* noneConfStateAdaptor() const { return m_noneConfStateAdaptor.get(); }
    const QStringList& array_UrlSchemes() const { return m_urlSchemes; }
    const QMap<QString, QString>& dic_UrlParam() const { return m_urlLogin.dic_UrlParam(); }
    const QString& zipPath() const { return m_zipPath; }
    void setZipPath(const QString& path) { m_zipPath = path; }
    const QString& crashPath() const { return m_crashPath; }
    void setCrashPath(const QString& path) { m_crashPath = path; }

    // Seams: the user's Documents folder (null: none), told every step of the launch as it
    // begins, and how folders and files are opened.
    void SetDocumentsFolderSource(std::function<QString()> source) { m_documents = std::move(source); }
    void SetLaunchStepObserver(std::function<void(int step)> observer) { m_stepObserver = std::move(observer); }
    void SetOpenPath(std::function<bool(const QString&)> open) { m_openPath = std::move(open); }
    // Seams of the crash reports: whether the signal handler is installed (a test process keeps
    // its sanitizer's) and how the user is asked before a report is sent (the alert by default).
    void SetInstallsCrashHandler(bool installs) { m_installsCrashHandler = installs; }
    void SetCrashConsent(CrashReportSender::Consent consent) { m_crashConsent = std::move(consent); }
    CrashReporter* crashReporter() const { return m_crashReporter.get(); }
    CrashReportSender* crashReportSender() const { return m_crashSender.get(); }

private:
    void Step(int step);
    // Tells the person once, as a sheet of that window, when the settings, logs and crash
    // reports cannot be saved (a read-only home).
    void TellIfNothingCanBeSaved(QWidget* window);

    std::unique_ptr<platform::ISecretStore> m_secrets;
    TQMainMenuController m_mainMenu;
    bool m_isLaunchFinished = false;
    std::unique_ptr<NoneStateAdaptor> m_noneConfStateAdaptor;
    QStringList m_urlSchemes;
    shell::LaunchLinkLogin m_urlLogin;
    QString m_zipPath = QStringLiteral("");
    QString m_crashPath = QStringLiteral("");
    platform::ui::Observation m_languageObservation;
    std::function<QString()> m_documents;
    std::function<void(int)> m_stepObserver;
    std::function<bool(const QString&)> m_openPath;
    std::unique_ptr<CrashReporter> m_crashReporter;
    std::unique_ptr<CrashReportSender> m_crashSender;
    bool m_installsCrashHandler = true;
    CrashReportSender::Consent m_crashConsent;
    bool m_checkedSaveFolders = false;
};
