// The application's menus as the key equivalents see them: items with a title, a key
// equivalent, a modifier mask, an optional submenu and an action; the main menu with its
// Services menu and the process name. The menu bar mirrors this model on screen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace viewerprefs
{

class Menu;

class MenuItem
{
public:
    using Action = std::function<void(MenuItem& sender)>;

    explicit MenuItem(std::string title) : m_title(std::move(title)) {}
    static std::unique_ptr<MenuItem> Separator();

    const std::string& Title() const { return m_title; }
    bool IsSeparator() const { return m_separator; }
    const std::string& KeyEquivalent() const { return m_keyEquivalent; }
    uint32_t KeyEquivalentModifierMask() const { return m_modifierMask; }
    void SetKeyEquivalent(std::string characters, uint32_t modifierMask);

    Menu* Submenu() const { return m_submenu.get(); }
    Menu& SetSubmenu(std::unique_ptr<Menu> submenu);
    void SetAction(Action action) { m_action = std::move(action); }
    // Runs the action with this item as sender; false when it has none.
    bool PerformAction();

private:
    std::string m_title;
    bool m_separator = false;
    std::string m_keyEquivalent;
    uint32_t m_modifierMask = 0;
    std::unique_ptr<Menu> m_submenu;
    Action m_action;
};

class Menu
{
public:
    explicit Menu(std::string title) : m_title(std::move(title)) {}

    const std::string& Title() const { return m_title; }
    const std::vector<std::unique_ptr<MenuItem>>& Items() const { return m_items; }
    MenuItem& AddItem(std::string title, std::string keyEquivalent = std::string(),
                      uint32_t modifierMask = 0);
    void AddSeparator();
    // An item with a new submenu of the same title.
    Menu& AddSubmenu(std::string title);

    // The first item of that title, depth first through the submenus; null when none.
    MenuItem* FindItem(const std::string& title) const;

private:
    std::string m_title;
    std::vector<std::unique_ptr<MenuItem>> m_items;
};

struct MainMenu
{
    Menu menu{"MainMenu"};
    // The application's Services menu, left out of the key-equivalent pane; may be null.
    const Menu* servicesMenu = nullptr;
    // Stands for the application menu's title "Apple" in the pane.
    std::string processName;
};

} // namespace viewerprefs
