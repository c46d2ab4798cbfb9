// A key combination: the characters of the key and its device-independent modifier mask
// (shift 0x20000, control 0x40000, option 0x80000, command 0x100000). A value.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace viewerprefs
{

inline constexpr uint32_t kShiftKeyMask = 0x20000;
inline constexpr uint32_t kControlKeyMask = 0x40000;
inline constexpr uint32_t kAlternateKeyMask = 0x80000;
inline constexpr uint32_t kCommandKeyMask = 0x100000;
// The bits of a modifier mask that do not depend on the keyboard.
inline constexpr uint32_t kDeviceIndependentModifierMask = 0xFFFF0000;

class KeyEquivalent
{
public:
    KeyEquivalent() = default;
    // Characters in UTF-8; private-use characters name the function keys (0xF704 F1 …).
    KeyEquivalent(std::string characters, uint32_t modifiers)
        : m_characters(std::move(characters)), m_modifiers(modifiers)
    {
    }

    const std::string& Characters() const { return m_characters; }
    uint32_t Modifiers() const { return m_modifiers; }

    bool operator==(const KeyEquivalent& other) const = default;
    size_t Hash() const { return std::hash<std::string>()(m_characters) + m_modifiers; }

    // "0x%0.8x (%s)" with the modifiers and the characters.
    std::string Description() const;
    // The display form: "⇧⌃⌥⌘" as they apply, then each upper-cased character or its symbol
    // ("↩", "⌫", "F1" …). Empty for no characters, and for any that hold forward delete.
    std::string UserString() const;

private:
    std::string m_characters;
    uint32_t m_modifiers = 0;
};

struct KeyEquivalentHash
{
    size_t operator()(const KeyEquivalent& key) const { return key.Hash(); }
};

} // namespace viewerprefs
