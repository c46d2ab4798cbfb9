// The desktop client: the application shell over the core with every component module linked in.
#include "frameclient/FrameClient.h"
#include "meeting/desktopshare/VncViewParent.h"
#include "meeting/window/MainFrameLink.h"
#include "modules/ModuleList.h"
#include "shell/start/KestruneMain.h"
#include "whiteboard/controller/WhiteBoardControllerFactory.h"

int main(int argc, char** argv)
{
    FrameSetComponentModules(ComponentModuleList());
    InstallMainFrameLink();
    InstallQtVncViewFactory();
    whiteboard::InstallWhiteBoardController();
    return KestruneMain(argc, argv);
}
