// The client of the end-to-end tests: the program as it ships (the shell, the meeting window
// and every component module over the core, with the desktop's secret store), driven by the
// line script on standard input (ClientScript.h) instead of a person. Its home and runtime
// folder come from its environment, so each client process has a data folder, secret store
// and single-instance socket of its own.
#include "ClientScript.h"

#include "frameclient/FrameClient.h"
#include "meeting/desktopshare/VncViewParent.h"
#include "meeting/window/MainFrameLink.h"
#include "meeting/window/TQWndMainFrameCtrl.h"
#include "modules/ModuleList.h"
#include "platform/ui/UiClock.h"
#include "shell/login/MeetingFrontManager.h"
#include "shell/start/KestruneMain.h"
#include "whiteboard/controller/WhiteBoardControllerFactory.h"

#include <QCoreApplication>
#include <QJsonObject>

int main(int argc, char** argv)
{
    // Made before the front manager, so that it outlives it.
    static platform::ui::ManualUiClock clock;
    FrameSetComponentModules(ComponentModuleList());
    InstallMainFrameLink();
    InstallQtVncViewFactory();
    whiteboard::InstallWhiteBoardController();
    return KestruneMain(argc, argv, [] {
        MeetingFrontManager::instance().SetClockForTesting(&clock);
        TQWndMainFrameCtrl::setClock(&clock);
        // The program's own way to its end, whatever started it, is told to the script's reader.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         [] { e2e::ClientScript::Answer(QJsonObject{{"event", "exit"}}); });
        // Goes with the application.
        (new e2e::ClientScript(clock, QCoreApplication::instance()))->Start();
    });
}
