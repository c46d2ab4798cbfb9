// The recording field editor of the key-equivalent pane: it takes a key press as the key
// equivalent being recorded instead of as text.
#pragma once

#include "viewerprefs/KeyEquivalent.h"

#include <functional>
#include <string>
#include <vector>

namespace viewerprefs
{

struct KeyEvent
{
    std::string charactersIgnoringModifiers;
    uint32_t modifierFlags = 0;
};

class KeyEquivalentTextView
{
public:
    // Called where the text view posts its text-did-change notification.
    explicit KeyEquivalentTextView(std::function<void()> textDidChange)
        : m_textDidChange(std::move(textDidChange))
    {
    }

    const KeyEquivalent& RecordedKeyEquivalent() const { return m_keyEquivalent; }

    // A key with a modifier that menus take: recorded with its device-independent modifiers;
    // always consumed (true).
    bool PerformKeyEquivalent(const KeyEvent& event);
    // Plain keys: recorded as a command-key equivalent, since menus bind nothing without one.
    void InterpretKeyEvents(const std::vector<KeyEvent>& events);

private:
    std::function<void()> m_textDidChange;
    KeyEquivalent m_keyEquivalent;
};

} // namespace viewerprefs
