/*
 * Builds the rows of the pane by walking the main menu alongside the selected scenario, and turns
 * a recorded key into a changed binding that is saved at once. Rows point at menu items they do
 * not own, and the scenarios belong to the manager. An edit takes the scenario's keys out of the
 * menus, changes the bindings and puts the keys back if they were there. When the scenario for
 * other windows is selected, the manager's current scenario is also switched off during the edit
 * and set again at the end.
 */
#include "viewerprefs/KeyEquivalentPrefsController.h"

#include "viewerprefs/KeyEquivalentManager.h"
#include "viewerprefs/MenuModel.h"

#include "log/Log.h"

namespace viewerprefs
{

KeyEquivalentPrefsController::KeyEquivalentPrefsController(KeyEquivalentManager& manager,
                                                           MainMenu& mainMenu)
    : m_manager(manager), m_mainMenu(mainMenu)
{
    LoadSelectedScenario();
}

std::optional<std::string> KeyEquivalentPrefsController::SelectedScenarioName() const
{
    switch (m_selectedTag)
    {
    case 0:
        return std::string(kConnectionWindowFrontmostScenario);
    case 1:
        return std::string(kConnectionFullscreenScenario);
    case 2:
        return std::string(kNonConnectionWindowFrontmostScenario);
    default:
        KES_LOGW("unsupported tag\n");
        return std::nullopt;
    }
}

bool KeyEquivalentPrefsController::SelectedIsNonConnection() const
{
    return m_selectedTag == 2;
}

void KeyEquivalentPrefsController::ChangeSelectedScenario(int tag)
{
    m_selectedTag = tag;
    LoadSelectedScenario();
}

void KeyEquivalentPrefsController::LoadSelectedScenario()
{
    m_rows.clear();
    const auto name = SelectedScenarioName();
    // Without a scenario the rows are still built from the menu, just with no keys in them.
    const KeyEquivalentScenario* scenario =
        name ? m_manager.KeyEquivalentsForScenarioName(*name) : nullptr;
    AddEntriesInMenu(m_mainMenu.menu, m_rows, scenario);
}

void KeyEquivalentPrefsController::AddEntriesInMenu(const Menu& menu,
                                                    std::vector<KeyEquivalentRow>& rows,
                                                    const KeyEquivalentScenario* scenario) const
{
    for (const auto& item : menu.Items())
    {
        if (item->IsSeparator())
            continue;
        KeyEquivalentRow row;
        if (const Menu* submenu = item->Submenu())
        {
            // Compared by address, not by title. A null Services pointer matches no submenu, so
            // nothing is left out then.
            if (submenu == m_mainMenu.servicesMenu)
                continue;
            row.isGroup = true;
            row.title = submenu->Title() == "Apple" ? m_mainMenu.processName : submenu->Title();
            AddEntriesInMenu(*submenu, row.items, scenario);
        }
        else
        {
            row.menuItem = item.get();
            row.title = item->Title();
            if (scenario)
                if (auto key = scenario->KeyEquivalentForMenuItem(*item))
                {
                    row.keyEquivalent = key->UserString();
                    if (const KeyEquivalentEntry* entry = scenario->EntryForKeyEquivalent(*key))
                        row.entry = *entry;
                }
        }
        rows.push_back(std::move(row));
    }
}

std::string KeyEquivalentPrefsController::ObjectValue(const KeyEquivalentRow& row,
                                                      const std::string& column) const
{
    if (column == "title")
        return row.title;
    if (column == "keyEquivalent")
        return row.keyEquivalent.value_or(std::string());
    KES_LOGW("unknown identifier\n");
    return std::string();
}

bool KeyEquivalentPrefsController::ShouldEdit(const KeyEquivalentRow& row,
                                              const std::string& column) const
{
    return !row.isGroup && column == "keyEquivalent";
}

void KeyEquivalentPrefsController::TextDidChange(KeyEquivalentRow& row,
                                                 const KeyEquivalent& recorded)
{
    const auto name = SelectedScenarioName();
    // The pointer stays valid through the steps below, since changing the current scenario does
    // not alter the manager's table.
    KeyEquivalentScenario* scenario =
        name ? m_manager.KeyEquivalentsForScenarioName(*name) : nullptr;
    if (row.isGroup || !scenario)
        return;
    const bool hasEquivalent = recorded.Characters() != " ";

    DeactivateKeyEquivalentsInMenusIfNeeded();
    // The item's key is held in the menu while the scenario is active: it leaves the menu first.
    const bool active = scenario->IsActive();
    scenario->MakeActive(false);
    KeyEquivalentEntry entry = row.entry.value_or(KeyEquivalentEntry(row.menuItem));
    // Removing the old binding first makes a new recording replace the item's key instead of
    // adding a second one.
    if (row.entry)
        scenario->RemoveEntry(entry);
    // A scenario holds one entry for each key, so a key bound to another item moves to this one.
    if (hasEquivalent)
        scenario->SetEntry(entry, recorded);
    scenario->MakeActive(active);
    m_manager.MakeScenariosPersistant();
    UpdateKeyEquivalentsInMenusIfNeeded();

    row.keyEquivalent =
        hasEquivalent ? std::optional<std::string>(recorded.UserString()) : std::nullopt;
    row.entry = entry;
}

void KeyEquivalentPrefsController::RestoreDefaults()
{
    DeactivateKeyEquivalentsInMenusIfNeeded();
    m_manager.RestoreDefaults();
    // The manager has rebuilt its scenarios, so the rows are read again to show the bundled keys.
    ChangeSelectedScenario(m_selectedTag);
    // The manager brings back the name that was current when it was called, which is none with tag
    // 2; this call selects the scenario again.
    UpdateKeyEquivalentsInMenusIfNeeded();
}

void KeyEquivalentPrefsController::DeactivateKeyEquivalentsInMenusIfNeeded()
{
    // While other windows are in front their bindings are in the menus and would catch the
    // very key being recorded.
    if (SelectedIsNonConnection())
        m_manager.SetCurrentScenarioToName(std::nullopt);
}

void KeyEquivalentPrefsController::UpdateKeyEquivalentsInMenusIfNeeded()
{
    if (SelectedIsNonConnection())
        m_manager.SetCurrentScenarioToName(std::string(kNonConnectionWindowFrontmostScenario));
}

} // namespace viewerprefs
