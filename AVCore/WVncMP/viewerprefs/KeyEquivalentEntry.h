// A reference to a menu item (not owned) that a key equivalent is bound to. Two entries are
// equal when their items have the same title, so an entry read from the defaults matches the
// item on screen.
#pragma once

#include "viewerprefs/KeyEquivalent.h"

#include <string>

namespace viewerprefs
{

class Menu;
class MenuItem;

class KeyEquivalentEntry
{
public:
    // The item of that title in the menu, depth first; an entry without an item when none.
    KeyEquivalentEntry(const std::string& title, const Menu& mainMenu);
    explicit KeyEquivalentEntry(MenuItem* item) : m_item(item) {}

    static MenuItem* MenuItemWithTitle(const std::string& title, const Menu& menu);

    MenuItem* Item() const { return m_item; }
    // Writes the key equivalent into the item, or clears the item's key equivalent.
    void MakeActive(bool active, const KeyEquivalent& keyEquivalent) const;

    bool operator==(const KeyEquivalentEntry& other) const;
    // The item's title, or "undefined" without an item.
    std::string Description() const;

private:
    MenuItem* m_item = nullptr;
};

} // namespace viewerprefs
