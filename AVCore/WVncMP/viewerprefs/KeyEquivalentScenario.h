// The bindings of one scenario: key equivalent → menu item entry, and whether they are the
// ones written into the menus now.
#pragma once

#include "viewerprefs/KeyEquivalent.h"
#include "viewerprefs/KeyEquivalentEntry.h"

#include "platform/defaults/PlistValue.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace viewerprefs
{

class KeyEquivalentScenario
{
public:
    KeyEquivalentScenario() = default;
    // Binding dictionaries {"Characters", "Modifiers", "Title"}; those without characters or
    // title are skipped, titles are looked up in the main menu.
    KeyEquivalentScenario(const platform::PlistValue& propertyList, const Menu& mainMenu);

    platform::PlistValue PropertyList() const;

    const KeyEquivalentEntry* EntryForKeyEquivalent(const KeyEquivalent& keyEquivalent) const;
    MenuItem* MenuItemForKeyEquivalent(const KeyEquivalent& keyEquivalent) const;
    void SetEntry(const KeyEquivalentEntry& entry, const KeyEquivalent& keyEquivalent);
    // The first key equivalent bound to an item of the same title.
    std::optional<KeyEquivalent> KeyEquivalentForMenuItem(const MenuItem& item) const;
    // Removes every binding to an equal entry.
    void RemoveEntry(const KeyEquivalentEntry& entry);
    void MakeActive(bool active);
    bool IsActive() const { return m_active; }
    size_t Count() const { return m_bindings.size(); }

    std::string Description() const;

private:
    std::unordered_map<KeyEquivalent, KeyEquivalentEntry, KeyEquivalentHash> m_bindings;
    bool m_active = false;
};

} // namespace viewerprefs
