#include "shell/start/KestruneMain.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "meetingcore/config/IConfConfig.h"
#include "platform/ISecretStore.h"
#include "platform/SecretPrefetch.h"
#include "platform/ui/FontConfigWarmUp.h"
#include "platform/ui/PictureStore.h"
#include "platform/ui/WindowTitleFallback.h"
#include "shell/DeploymentSettings.h"
#include "shell/TQCommonString.h"
#include "shell/TQLogAdaptor.h"
#include "shell/login/TQWndLoginCtrl.h"
#include "shell/services/ShellServices.h"
#include "shell/start/AppDelegate.h"
#include "shell/start/ProcessWindows.h"
#include "shell/start/QuitSignals.h"
#include "shell/start/QuitTimeLimit.h"
#include "shell/start/QuitWithoutAsking.h"
#include "shell/start/SingleInstance.h"
#include "uikit/DeferredIconStyle.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <optional>
#include <unistd.h>

namespace {

// The status of a process whose quit outran its time limit.
constexpr int kQuitOverdueStatus = 1;

// A quit asked for by a signal: as the menu's, without a question, and bounded in time. The
// limit is kept to the process's end, since the destruction of the static objects after the
// event loop is part of the quit it bounds.
void QuitOnSignal(int signal)
{
    TQLogAdaptor::Log(QStringLiteral("quit on signal %1").arg(signal));
    static shell::QuitTimeLimit* const limit =
        new shell::QuitTimeLimit(std::chrono::seconds(shell::DeploymentSettings::Read().quitTimeLimitSeconds),
                                 [] { _exit(kQuitOverdueStatus); });
    limit->Start();
    shell::QuitWithoutAsking();
}

} // namespace

int KestruneMain(int argc, char** argv, const std::function<void()>& beforeEventLoop)
{
    shell::BlockSigpipe();
    shell::ScanLaunchArguments(argc, argv);
    // Before the application, so the read has the whole launch to run beside it; after the
    // SIGPIPE block, which its thread inherits.
    const platform::ui::FontConfigWarmUp fonts;
    // The settings' passwords and whether a secret store runs, asked for beside the launch; the
    // settings and the login window take the answers where they asked for them before.
    const platform::DesktopSecretPrefetch secrets(ConfConfigSecretNames());
    QApplication application(argc, argv);
    // Before any window: a menu bar would otherwise read its seldom-shown icon at once.
    uikit::InstallDeferredIconStyle();
    QApplication::setApplicationName(QString::fromUtf8(platform::GetAppId()));
    QApplication::setDesktopFileName(QString::fromUtf8(platform::GetAppId()));
    // Message boxes and sheets have no title of their own: they carry the product's name, never
    // the application id the desktop would show instead.
    platform::ui::InstallWindowTitleFallback([] { return CommonText("ProductName"); });
    const std::optional<QString> url = shell::LaunchUrlArgument(argc, argv);
    // A running client takes the link, or re-opens, before this process starts anything.
    shell::SingleInstance instance;
    if (shell::HandedToRunningInstance(instance, QString::fromUtf8(platform::GetAppId()), url))
        return 0;
    // The launch comes to the login window last: its pictures are rendered beside it meanwhile.
    platform::ui::PictureStore::Default().Prefetch(TQWndLoginCtrl::PictureNames());
    shell::InstallShellServices();
    // Every window ends through this owner, after the event loop and before the application.
    shell::ProcessWindows windows;
    AppDelegate delegate(platform::CreateDesktopSecretStore());
    const shell::QuitSignals quitSignals(&QuitOnSignal);
    if (!quitSignals.installed())
        TQLogAdaptor::Log(QStringLiteral("quit signals not handled"));
    delegate.takeLaterStarts(instance);
    delegate.applicationWillFinishLaunching();
    // The link of this process's own start is its first link event; it waits for the launch.
    if (url)
        delegate.handleURLEvent(*url);
    QTimer::singleShot(0, &application, [&delegate] { delegate.applicationDidFinishLaunching(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&delegate] { delegate.applicationWillTerminate(); });
    if (beforeEventLoop)
        beforeEventLoop();
    const int result = QApplication::exec();
    // The mark of an orderly end: a log without it ended in a crash or a kill.
    TQLogAdaptor::Log(QStringLiteral("the event loop ended with status %1").arg(result));
    instance.setHandlers({}, {});
    // The windows first: their adaptors let the core go while it still runs.
    windows.ReleaseAll();
    ConfDataContainerAdaptor::getInstance()->releaseDataContainer();
    return result;
}
