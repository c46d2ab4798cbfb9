#include "shell/KestruneMain.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "platform/ISecretStore.h"
#include "shell/AppDelegate.h"
#include "shell/ShellServices.h"

#include <QApplication>
#include <QTimer>

int KestruneMain(int argc, char** argv, const std::function<void()>& beforeEventLoop)
{
    shell::BlockSigpipe();
    shell::ScanLaunchArguments(argc, argv);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(platform::GetAppId()));
    QApplication::setDesktopFileName(QString::fromUtf8(platform::GetAppId()));
    shell::InstallShellServices();
    AppDelegate delegate(platform::CreateDesktopSecretStore());
    delegate.applicationWillFinishLaunching();
    QTimer::singleShot(0, &application, [&delegate] { delegate.applicationDidFinishLaunching(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&delegate] { delegate.applicationWillTerminate(); });
    if (beforeEventLoop)
        beforeEventLoop();
    const int result = QApplication::exec();
    ConfDataContainerAdaptor::getInstance()->releaseDataContainer();
    return result;
}
