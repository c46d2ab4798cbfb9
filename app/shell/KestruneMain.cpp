#include "shell/KestruneMain.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "platform/ISecretStore.h"
#include "platform/ui/WindowTitleFallback.h"
#include "shell/AppDelegate.h"
#include "shell/ShellServices.h"
#include "shell/SingleInstance.h"
#include "shell/TQCommonString.h"

#include <QApplication>
#include <QTimer>

#include <optional>

int KestruneMain(int argc, char** argv, const std::function<void()>& beforeEventLoop)
{
    shell::BlockSigpipe();
    shell::ScanLaunchArguments(argc, argv);
    QApplication application(argc, argv);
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
    shell::InstallShellServices();
    AppDelegate delegate(platform::CreateDesktopSecretStore());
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
    instance.setHandlers({}, {});
    ConfDataContainerAdaptor::getInstance()->releaseDataContainer();
    return result;
}
