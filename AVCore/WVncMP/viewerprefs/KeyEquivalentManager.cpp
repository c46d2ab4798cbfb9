/*
 * Holds the table of named scenarios and keeps the menus in step with the current one. The table
 * is filled from the stored defaults, or from the bundled file when that leaves it missing or
 * empty. Window changes then select a scenario by name, and key presses are looked up in it.
 * m_current points into the table, so the current scenario has to be cleared before the table is
 * dropped. A name can be current with no scenario behind it; m_current is then null and no key
 * matches.
 */
#include "viewerprefs/KeyEquivalentManager.h"

#include "viewerprefs/MenuModel.h"
#include "viewerprefs/ProfileKeys.h"

#include "platform/defaults/PlistJson.h"
#include "platform/defaults/UserDefaults.h"

#include "log/Log.h"

namespace viewerprefs
{

using platform::PlistValue;

KeyEquivalentManager::KeyEquivalentManager(platform::UserDefaults& defaults, MainMenu& mainMenu,
                                           std::string resourcePath)
    : m_defaults(defaults), m_mainMenu(mainMenu), m_resourcePath(std::move(resourcePath))
{
}

void KeyEquivalentManager::LoadScenarios()
{
    LoadScenariosFromPreferences();
    // A stored dictionary with no scenarios creates an empty table, so it leads to the bundled
    // scenarios just as a missing one does.
    if (!m_scenarios || m_scenarios->empty())
        LoadScenariosFromDefaults();
}

void KeyEquivalentManager::LoadScenariosFromPreferences()
{
    m_defaults.Synchronize();
    if (auto stored = m_defaults.Object(keys::kKeyEquivalentScenarios))
        TakeScenariosFromPropertyList(*stored);
}

void KeyEquivalentManager::LoadScenariosFromDefaults()
{
    std::string error;
    auto bundled = platform::ReadPlistJsonFile(m_resourcePath, &error);
    if (bundled && bundled->IsDictionary())
        TakeScenariosFromPropertyList(*bundled);
    else
        KES_LOGW("KeyEquivalentManager: no bundled scenarios (%s)\n",
                 bundled ? "not a dictionary" : error.c_str());
    // The table exists after this even when the file could not be read, so a failed load leaves no
    // bindings rather than no table.
    if (!m_scenarios)
        m_scenarios.emplace();
}

void KeyEquivalentManager::TakeScenariosFromPropertyList(const PlistValue& scenarios)
{
    if (!m_scenarios)
        m_scenarios.emplace();
    // Scenarios are merged by name: those not listed here keep their bindings. Titles are looked
    // up in the menu at this point, so the menu has to be filled before loading.
    for (const auto& [name, bindings] : scenarios.DictionaryValue())
        ReplaceScenario(name, KeyEquivalentScenario(bindings, m_mainMenu.menu));
}

void KeyEquivalentManager::ReplaceScenario(const std::string& name, KeyEquivalentScenario scenario)
{
    if (!m_scenarios)
        m_scenarios.emplace();
    auto it = m_scenarios->try_emplace(name).first;
    // Replacing the current scenario swaps its bindings in the menus too; the map's node, and
    // with it m_current, stays where it is.
    const bool current = &it->second == m_current;
    // The old keys have to leave the menus while the scenario still lists them; after the
    // assignment nothing would know which items to clear.
    if (current)
        m_current->MakeActive(false);
    // The new scenario arrives inactive and brings that flag along, so the activation below is not
    // skipped as already done.
    it->second = std::move(scenario);
    if (current)
        m_current->MakeActive(true);
}

PlistValue KeyEquivalentManager::PropertyList() const
{
    PlistValue::Dictionary scenarios;
    if (m_scenarios)
        for (const auto& [name, scenario] : *m_scenarios)
            scenarios[name] = scenario.PropertyList();
    return PlistValue(std::move(scenarios));
}

void KeyEquivalentManager::MakeScenariosPersistant()
{
    m_defaults.SetObject(keys::kKeyEquivalentScenarios, PropertyList());
    m_defaults.Synchronize();
}

void KeyEquivalentManager::RestoreDefaults()
{
    const std::optional<std::string> current = m_currentName;
    // Clears the menus and m_current while the table still exists; the reset below destroys the
    // scenarios m_current could point to.
    SetCurrentScenarioToName(std::nullopt);
    m_defaults.RemoveObject(keys::kKeyEquivalentScenarios);
    m_defaults.Synchronize();
    m_scenarios.reset();
    LoadScenarios();
    SetCurrentScenarioToName(current);
}

void KeyEquivalentManager::LoadFromMainMenuIntoScenarioNamed(const std::string& name)
{
    KeyEquivalentScenario scenario;
    LoadKeyEquivalentsFromMenu(m_mainMenu.menu, scenario);
    ReplaceScenario(name, std::move(scenario));
}

// Walks the submenus depth first. When two items share a key and modifiers, the one visited later
// keeps the binding, because SetEntry overwrites.
void KeyEquivalentManager::LoadKeyEquivalentsFromMenu(const Menu& menu,
                                                      KeyEquivalentScenario& scenario) const
{
    for (const auto& item : menu.Items())
    {
        if (!item->KeyEquivalent().empty())
            scenario.SetEntry(
                KeyEquivalentEntry(item.get()),
                KeyEquivalent(item->KeyEquivalent(), item->KeyEquivalentModifierMask()));
        if (item->Submenu())
            LoadKeyEquivalentsFromMenu(*item->Submenu(), scenario);
    }
}

KeyEquivalentScenario* KeyEquivalentManager::KeyEquivalentsForScenarioName(const std::string& name)
{
    if (!m_scenarios)
        return nullptr;
    auto it = m_scenarios->find(name);
    return it == m_scenarios->end() ? nullptr : &it->second;
}

void KeyEquivalentManager::MakeAllScenariosInactive()
{
    if (m_scenarios)
        for (auto& [name, scenario] : *m_scenarios)
            scenario.MakeActive(false);
}

void KeyEquivalentManager::SetCurrentScenarioToName(const std::optional<std::string>& name)
{
    KeyEquivalentScenario* scenario = name ? KeyEquivalentsForScenarioName(*name) : nullptr;
    // Comparing the name alone is not enough: after a reload or an import the same name may have
    // gained a scenario it lacked before.
    if (name == m_currentName && scenario == m_current)
        return;
    m_current = scenario;
    // Every old key leaves before a new one is written. Two scenarios may bind the same item, and
    // clearing afterwards would wipe the key just set.
    MakeAllScenariosInactive();
    if (m_current)
        m_current->MakeActive(true);
    m_currentName = name;
}

bool KeyEquivalentManager::PerformEquivalentWithCharacters(const std::string& characters,
                                                           uint32_t modifiers)
{
    if (!m_current)
        return false;
    MenuItem* item = m_current->MenuItemForKeyEquivalent(
        KeyEquivalent(characters, modifiers & kDeviceIndependentModifierMask));
    if (!item)
        return false;
    // The result of the action is not used: a bound item without an action still counts as
    // handling the key.
    item->PerformAction();
    return true;
}

void KeyEquivalentManager::WindowDidBecomeKey(const KeyWindowInfo& window)
{
    if (window.viewerView)
    {
        RfbViewDidBecomeKey(window.viewerView);
        return;
    }
    // A window without a viewer ends the key view. When there is no window at all, the current
    // scenario stays as it was.
    m_keyView = nullptr;
    if (window.hasWindow)
        SetCurrentScenarioToName(std::string(kNonConnectionWindowFrontmostScenario));
}

void KeyEquivalentManager::WindowWillClose(bool otherWindowVisible)
{
    if (!otherWindowVisible)
        SetCurrentScenarioToName(std::string(kNonConnectionWindowFrontmostScenario));
}

void KeyEquivalentManager::RfbViewDidBecomeKey(IViewerView* view)
{
    m_keyView = view;
    if (!view)
        return;
    // A view that has no connection yet becomes the key view but leaves the current scenario
    // unchanged.
    if (auto fullscreen = view->ConnectionIsFullscreen())
        SetCurrentScenarioToName(std::string(*fullscreen ? kConnectionFullscreenScenario
                                                         : kConnectionWindowFrontmostScenario));
}

std::string KeyEquivalentManager::Description() const
{
    std::string text = "current: " + m_currentName.value_or("(none)");
    if (m_scenarios)
        for (const auto& [name, scenario] : *m_scenarios)
            text += "\n" + name + " = " + scenario.Description();
    return text;
}

} // namespace viewerprefs
