/*
 * Builds the login window's controller once per process and gives it an empty 420 by 560 widget
 * with the application's menus and a title from the string table.
 */
#include "shell/TQWndLoginCtrl.h"

#include "shell/TQCommonString.h"
#include "shell/TQMainMenuController.h"

#include <QWidget>

namespace {

TQWndLoginCtrl* g_login = nullptr;

} // namespace

TQWndLoginCtrl& TQWndLoginCtrl::instance()
{
    // The lambda runs once, on the first call, and fills g_login too, so existing() can answer
    // without making the controller.
    static TQWndLoginCtrl* login = [] {
        g_login = new TQWndLoginCtrl; // lives until the process ends, as the window does
        return g_login;
    }();
    return *login;
}

TQWndLoginCtrl* TQWndLoginCtrl::existing()
{
    return g_login;
}

QWidget* TQWndLoginCtrl::loadWindow()
{
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("TQWndLogin"));
    window->resize(420, 560);
    if (TQMainMenuController* menu = TQMainMenuController::instance())
        menu->AttachMenuBar(window);
    return window;
}

void TQWndLoginCtrl::initAction()
{
    window();
}

void TQWndLoginCtrl::languageChanged()
{
    window()->setWindowTitle(TQCommonString::getCommonStringByKey(QStringLiteral("ProductName")));
}
