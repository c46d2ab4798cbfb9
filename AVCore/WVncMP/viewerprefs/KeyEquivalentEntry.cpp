#include "viewerprefs/KeyEquivalentEntry.h"

#include "viewerprefs/MenuModel.h"

namespace viewerprefs
{

KeyEquivalentEntry::KeyEquivalentEntry(const std::string& title, const Menu& mainMenu)
    : m_item(MenuItemWithTitle(title, mainMenu))
{
}

MenuItem* KeyEquivalentEntry::MenuItemWithTitle(const std::string& title, const Menu& menu)
{
    return menu.FindItem(title);
}

void KeyEquivalentEntry::MakeActive(bool active, const KeyEquivalent& keyEquivalent) const
{
    // An entry whose title was not found has nothing to write into.
    if (!m_item)
        return;
    if (active)
        m_item->SetKeyEquivalent(keyEquivalent.Characters(), keyEquivalent.Modifiers());
    else
        m_item->SetKeyEquivalent(std::string(), 0);
}

bool KeyEquivalentEntry::operator==(const KeyEquivalentEntry& other) const
{
    if (m_item == other.m_item)
        return true;
    // Two entries without an item count as having equal (missing) titles.
    const std::string mine = m_item ? m_item->Title() : std::string();
    const std::string theirs = other.m_item ? other.m_item->Title() : std::string();
    return m_item && other.m_item ? mine == theirs : !m_item && !other.m_item;
}

std::string KeyEquivalentEntry::Description() const
{
    return m_item ? m_item->Title() : "undefined";
}

} // namespace viewerprefs
