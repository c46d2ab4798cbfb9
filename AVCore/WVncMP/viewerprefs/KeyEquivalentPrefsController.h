// The logic of the key-equivalent pane: the rows of the selected scenario built from the main
// menu, recording a binding into a row, and restoring the bundled bindings. The outline view
// and the pop-up of the pane live in the application.
#pragma once

#include "viewerprefs/KeyEquivalent.h"
#include "viewerprefs/KeyEquivalentEntry.h"

#include <optional>
#include <string>
#include <vector>

namespace viewerprefs
{

class KeyEquivalentManager;
class KeyEquivalentScenario;
struct MainMenu;

// A group row (a submenu, with children) or a menu-item row.
struct KeyEquivalentRow
{
    std::string title;
    std::vector<KeyEquivalentRow> items;
    bool isGroup = false;
    MenuItem* menuItem = nullptr;
    // The display form of the item's binding in the scenario; none without one.
    std::optional<std::string> keyEquivalent;
    std::optional<KeyEquivalentEntry> entry;
};

class KeyEquivalentPrefsController
{
public:
    // The pop-up's tags: 0 window, 1 full screen, 2 other windows in front.
    KeyEquivalentPrefsController(KeyEquivalentManager& manager, MainMenu& mainMenu);

    // The scenario of the pop-up's tag; none (logged "unsupported tag") for another tag.
    std::optional<std::string> SelectedScenarioName() const;
    void ChangeSelectedScenario(int tag);
    void LoadSelectedScenario();
    const std::vector<KeyEquivalentRow>& Rows() const { return m_rows; }
    std::vector<KeyEquivalentRow>& Rows() { return m_rows; }

    // Column "title" or "keyEquivalent"; another identifier is logged ("unknown identifier")
    // and shows nothing.
    std::string ObjectValue(const KeyEquivalentRow& row, const std::string& column) const;
    // Only the key column of a menu-item row is edited (with the recording field editor).
    bool ShouldEdit(const KeyEquivalentRow& row, const std::string& column) const;

    // The field editor recorded a key for the row: a single space clears the row's binding.
    void TextDidChange(KeyEquivalentRow& row, const KeyEquivalent& recorded);
    void RestoreDefaults();

    void DeactivateKeyEquivalentsInMenusIfNeeded();
    void UpdateKeyEquivalentsInMenusIfNeeded();

private:
    void AddEntriesInMenu(const Menu& menu, std::vector<KeyEquivalentRow>& rows,
                          const KeyEquivalentScenario* scenario) const;
    bool SelectedIsNonConnection() const;

    KeyEquivalentManager& m_manager;
    MainMenu& m_mainMenu;
    int m_selectedTag = 0;
    std::vector<KeyEquivalentRow> m_rows;
};

} // namespace viewerprefs
