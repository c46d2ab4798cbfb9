#include "meeting/desktopshare/VncKeyEquivalents.h"

#include "meeting/desktopshare/VncViewParent.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "platform/ui/QueuedCall.h"
#include "shell/ShellDefaults.h"
#include "shell/start/TQMainMenuController.h"

#include "viewerprefs/KeyEquivalentManager.h"
#include "viewerprefs/MenuModel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QWidget>
#include <QWindow>

namespace meeting::vncqt {

namespace {

namespace vp = ::viewerprefs;

// The defaults the application uses at the moment of each call, not those of the first call.
class AppDefaults final : public platform::UserDefaults
{
public:
    std::optional<platform::PlistValue> UserObject(const std::string& key) const override
    {
        return shell::AppUserDefaults().UserObject(key);
    }
    void SetObject(const std::string& key, const platform::PlistValue& value) override
    {
        shell::AppUserDefaults().SetObject(key, value);
    }
    void RemoveObject(const std::string& key) override { shell::AppUserDefaults().RemoveObject(key); }
    bool Synchronize() override { return shell::AppUserDefaults().Synchronize(); }
};

using MenuOutlet = QAction* TQMainMenuController::*;

struct NamedItem
{
    const char* name;
    MenuOutlet outlet;
};

// The main menu's items by the names the bindings give them.
constexpr NamedItem kApplicationItems[] = {
    {"About", &TQMainMenuController::menuItem_About},
    {"Preferences…", &TQMainMenuController::menuItem_SystemSet},
    {"Hide", &TQMainMenuController::menuItem_Hide},
    {"Quit", &TQMainMenuController::menuItem_Quit},
};
constexpr NamedItem kShareItems[] = {
    {"Share", &TQMainMenuController::menuItem_Share},
    {"Whiteboard", &TQMainMenuController::menuItem_WhiteBoard},
};
constexpr NamedItem kWindowItems[] = {
    {"Minimize", &TQMainMenuController::menuItem_Min},
    {"Zoom", &TQMainMenuController::menuItem_Zoom},
    {"Bring All to Front", &TQMainMenuController::menuItem_Bring},
};

template <size_t N> void AddItems(vp::Menu& menu, const NamedItem (&items)[N])
{
    for (const NamedItem& named : items)
    {
        const MenuOutlet outlet = named.outlet;
        menu.AddItem(named.name).SetAction([outlet](vp::MenuItem&) {
            // After the key's handling: the item may close the very window, and with it the view
            // and the filter, that are handling it.
            platform::ui::QueueCall(QCoreApplication::instance(), [outlet] {
                TQMainMenuController* menus = TQMainMenuController::instance();
                if (QAction* action = menus ? menus->*outlet : nullptr)
                    action->trigger();
            });
        });
    }
}

vp::MainMenu& Menus()
{
    // The items stay as long as the bindings that point to them; the actions are found when
    // chosen, as the main menu's controller comes and goes.
    static vp::MainMenu* const menus = [] {
        auto* made = new vp::MainMenu;
        made->processName = QCoreApplication::applicationName().toStdString();
        AddItems(made->menu.AddSubmenu("Apple"), kApplicationItems);
        AddItems(made->menu.AddSubmenu("Share"), kShareItems);
        AddItems(made->menu.AddSubmenu("Window"), kWindowItems);
        return made;
    }();
    return *menus;
}

QWidget* WidgetOf(QWindow* window)
{
    if (!window)
        return nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window)
            return top;
    return nullptr;
}

} // namespace

viewerprefs::KeyEquivalentManager& ViewerKeyEquivalents()
{
    // Never freed: a viewer's filter may still ask while the process ends.
    static vp::KeyEquivalentManager* const manager = [] {
        static AppDefaults defaults;
        const QString bundled = QDir(ConfDataContainerAdaptor::getInstance()->ResourceDirPath())
                                    .filePath(QStringLiteral("KeyEquivalentScenarios.json"));
        auto* made = new vp::KeyEquivalentManager(defaults, Menus(), bundled.toStdString());
        if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QObject::connect(application, &QGuiApplication::focusWindowChanged, application,
                             [](QWindow*) { KeyWindowChanged(); });
        return made;
    }();
    return *manager;
}

void KeyWindowChanged()
{
    // While no window of the program has the keyboard, no key reaches a filter: the bindings
    // stay as they were.
    QWidget* window = WidgetOf(QGuiApplication::focusWindow());
    if (!window)
        return;
    ViewerKeyEquivalents().WindowDidBecomeKey({true, KeyViewerViewIn(*window)});
}

} // namespace meeting::vncqt
