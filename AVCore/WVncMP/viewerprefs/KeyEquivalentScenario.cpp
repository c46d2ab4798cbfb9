/*
 * Maps each key equivalent to one menu entry, converts the bindings to and from a property list,
 * and writes them into the menus or clears them. Searches by item compare titles, so several keys
 * can lead to the same item. Only MakeActive changes the menus; SetEntry and RemoveEntry change
 * the map alone, so a caller editing an active scenario deactivates it first and activates it
 * afterwards.
 */
#include "viewerprefs/KeyEquivalentScenario.h"

#include "viewerprefs/MenuModel.h"

namespace viewerprefs
{

using platform::PlistValue;

namespace
{

constexpr const char* kCharacters = "Characters";
constexpr const char* kModifiers = "Modifiers";
constexpr const char* kTitle = "Title";

} // namespace

KeyEquivalentScenario::KeyEquivalentScenario(const PlistValue& propertyList, const Menu& mainMenu)
{
    for (const PlistValue& binding : propertyList.ArrayValue())
    {
        const PlistValue* characters = binding.Find(kCharacters);
        const PlistValue* title = binding.Find(kTitle);
        if (!characters || !title)
            continue;
        // Missing modifiers count as 0 and do not cause the binding to be skipped.
        const PlistValue* modifiers = binding.Find(kModifiers);
        KeyEquivalent key(characters->StringValue(),
                          modifiers ? static_cast<uint32_t>(modifiers->IntegerValue()) : 0);
        // When a key appears twice in the list, the later binding wins. A title the menu lacks
        // still takes the key, with an entry that has no item.
        m_bindings.insert_or_assign(key, KeyEquivalentEntry(title->StringValue(), mainMenu));
    }
}

PlistValue KeyEquivalentScenario::PropertyList() const
{
    PlistValue::Array bindings;
    for (const auto& [key, entry] : m_bindings)
    {
        PlistValue::Dictionary binding = {
            {kCharacters, PlistValue(key.Characters())},
            {kModifiers, PlistValue(key.Modifiers())},
        };
        // Without an item there is no title, and the next load skips the binding.
        if (entry.Item())
            binding[kTitle] = PlistValue(entry.Item()->Title());
        bindings.push_back(PlistValue(std::move(binding)));
    }
    return PlistValue(std::move(bindings));
}

const KeyEquivalentEntry*
KeyEquivalentScenario::EntryForKeyEquivalent(const KeyEquivalent& keyEquivalent) const
{
    auto it = m_bindings.find(keyEquivalent);
    return it == m_bindings.end() ? nullptr : &it->second;
}

MenuItem* KeyEquivalentScenario::MenuItemForKeyEquivalent(const KeyEquivalent& keyEquivalent) const
{
    const KeyEquivalentEntry* entry = EntryForKeyEquivalent(keyEquivalent);
    return entry ? entry->Item() : nullptr;
}

void KeyEquivalentScenario::SetEntry(const KeyEquivalentEntry& entry,
                                     const KeyEquivalent& keyEquivalent)
{
    m_bindings.insert_or_assign(keyEquivalent, entry);
}

std::optional<KeyEquivalent>
KeyEquivalentScenario::KeyEquivalentForMenuItem(const MenuItem& item) const
{
    // The map is unordered, so when several keys lead to this title, which one is returned is not
    // fixed.
    for (const auto& [key, entry] : m_bindings)
        if (entry.Item() && entry.Item()->Title() == item.Title())
            return key;
    return std::nullopt;
}

void KeyEquivalentScenario::RemoveEntry(const KeyEquivalentEntry& entry)
{
    std::erase_if(m_bindings, [&](const auto& binding) { return binding.second == entry; });
}

void KeyEquivalentScenario::MakeActive(bool active)
{
    // An inactive scenario must not clear anything: its items may carry keys written by another
    // scenario, and the manager deactivates all scenarios on each switch.
    if (m_active == active)
        return;
    m_active = active;
    for (const auto& [key, entry] : m_bindings)
        entry.MakeActive(active, key);
}

std::string KeyEquivalentScenario::Description() const
{
    std::string text = "{";
    for (const auto& [key, entry] : m_bindings)
        text += "\n    " + key.Description() + " = " + entry.Description() + ";";
    return text + "\n}";
}

} // namespace viewerprefs
