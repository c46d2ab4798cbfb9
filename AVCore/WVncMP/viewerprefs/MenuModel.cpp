/*
 * Implements a tree of menus in which each menu owns its items and an item owns its submenu. Items
 * are allocated one by one, so references returned while building the tree stay valid as more
 * items are added.
 */
#include "viewerprefs/MenuModel.h"

namespace viewerprefs
{

std::unique_ptr<MenuItem> MenuItem::Separator()
{
    auto item = std::make_unique<MenuItem>(std::string());
    item->m_separator = true;
    return item;
}

void MenuItem::SetKeyEquivalent(std::string characters, uint32_t modifierMask)
{
    m_keyEquivalent = std::move(characters);
    m_modifierMask = modifierMask;
}

// The submenu must not be null, because the result refers to it. A submenu set earlier is
// destroyed with its items.
Menu& MenuItem::SetSubmenu(std::unique_ptr<Menu> submenu)
{
    m_submenu = std::move(submenu);
    return *m_submenu;
}

bool MenuItem::PerformAction()
{
    if (!m_action)
        return false;
    // A copy: the action may replace itself.
    Action action = m_action;
    action(*this);
    return true;
}

MenuItem& Menu::AddItem(std::string title, std::string keyEquivalent, uint32_t modifierMask)
{
    m_items.push_back(std::make_unique<MenuItem>(std::move(title)));
    m_items.back()->SetKeyEquivalent(std::move(keyEquivalent), modifierMask);
    return *m_items.back();
}

void Menu::AddSeparator()
{
    m_items.push_back(MenuItem::Separator());
}

Menu& Menu::AddSubmenu(std::string title)
{
    MenuItem& item = AddItem(title);
    return item.SetSubmenu(std::make_unique<Menu>(std::move(title)));
}

MenuItem* Menu::FindItem(const std::string& title) const
{
    for (const auto& item : m_items)
    {
        // An item is compared before its submenu is searched, so a submenu's own item wins over a
        // child with the same title.
        if (item->Title() == title)
            return item.get();
        if (item->Submenu())
            if (MenuItem* found = item->Submenu()->FindItem(title))
                return found;
    }
    return nullptr;
}

} // namespace viewerprefs
