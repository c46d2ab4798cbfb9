// The owner of all key-equivalent scenarios: loads them from the user defaults or the
// application's "KeyEquivalentScenarios" resource, saves them, writes the current one into the
// menus as the key window changes, and performs a bound menu action for a key press. Main
// thread only.
#pragma once

#include "viewerprefs/KeyEquivalentScenario.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform
{
class UserDefaults;
}

namespace viewerprefs
{

struct MainMenu;

inline constexpr const char* kConnectionWindowFrontmostScenario =
    "ConnectionWindowFrontmostScenario";
inline constexpr const char* kConnectionFullscreenScenario = "ConnectionFullscreenScenario";
inline constexpr const char* kNonConnectionWindowFrontmostScenario =
    "NonConnectionWindowFrontmostScenario";

// A viewer view as the manager sees it: whether its connection is full screen; none while the
// view has no connection.
class IViewerView
{
public:
    virtual ~IViewerView() = default;
    virtual std::optional<bool> ConnectionIsFullscreen() const = 0;
};

// What a window that became key holds: the first viewer view in its content (the window side
// looks through the content view, a scroll view's document and the direct subviews).
struct KeyWindowInfo
{
    bool hasWindow = true;
    IViewerView* viewerView = nullptr;
};

class KeyEquivalentManager
{
public:
    // resourcePath: the JSON form of the bundled scenarios.
    KeyEquivalentManager(platform::UserDefaults& defaults, MainMenu& mainMenu,
                         std::string resourcePath);

    void LoadScenarios();
    void LoadScenariosFromPreferences();
    void LoadScenariosFromDefaults();
    void TakeScenariosFromPropertyList(const platform::PlistValue& scenarios);
    platform::PlistValue PropertyList() const;
    void MakeScenariosPersistant();
    // Forgets the user's bindings and loads the bundled ones; the current scenario's name stays
    // current, with the new bindings in the menus.
    void RestoreDefaults();
    void LoadFromMainMenuIntoScenarioNamed(const std::string& name);
    void LoadKeyEquivalentsFromMenu(const Menu& menu, KeyEquivalentScenario& scenario) const;

    // None clears every bound key equivalent from the menus.
    void SetCurrentScenarioToName(const std::optional<std::string>& name);
    const std::optional<std::string>& CurrentScenarioName() const { return m_currentName; }
    KeyEquivalentScenario* KeyEquivalentsForScenarioName(const std::string& name);
    void MakeAllScenariosInactive();
    bool HasScenarioTable() const { return m_scenarios.has_value(); }

    // Runs the action of the menu item bound to the key in the current scenario; false when
    // none is. The device-dependent modifier bits of the event are ignored.
    bool PerformEquivalentWithCharacters(const std::string& characters, uint32_t modifiers);

    void SetView(IViewerView* view) { m_keyView = view; }
    IViewerView* KeyRfbView() const { return m_keyView; }
    void WindowDidBecomeKey(const KeyWindowInfo& window);
    // otherWindowVisible: whether another window of the application stays visible.
    void WindowWillClose(bool otherWindowVisible);
    void RfbViewDidBecomeKey(IViewerView* view);

    std::string Description() const;

private:
    void ReplaceScenario(const std::string& name, KeyEquivalentScenario scenario);

    platform::UserDefaults& m_defaults;
    MainMenu& m_mainMenu;
    std::string m_resourcePath;
    std::optional<std::map<std::string, KeyEquivalentScenario>> m_scenarios;
    std::optional<std::string> m_currentName;
    KeyEquivalentScenario* m_current = nullptr;
    IViewerView* m_keyView = nullptr;
};

} // namespace viewerprefs
