#include "viewerprefs/KeyEquivalentTextView.h"

namespace viewerprefs
{

namespace
{

// The device-independent bits without command, which every recorded key gets anyway.
constexpr uint32_t kRecordedModifierMask = 0xFFEF0000;

} // namespace

bool KeyEquivalentTextView::PerformKeyEquivalent(const KeyEvent& event)
{
    m_keyEquivalent = KeyEquivalent(event.charactersIgnoringModifiers,
                                    event.modifierFlags & kDeviceIndependentModifierMask);
    if (m_textDidChange)
        m_textDidChange();
    return true;
}

void KeyEquivalentTextView::InterpretKeyEvents(const std::vector<KeyEvent>& events)
{
    std::string characters;
    uint32_t modifiers = 0;
    for (const KeyEvent& event : events)
    {
        characters += event.charactersIgnoringModifiers;
        modifiers |= event.modifierFlags & kRecordedModifierMask;
    }
    m_keyEquivalent = KeyEquivalent(characters, modifiers | kCommandKeyMask);
    // The text itself changes through the standard handling, except for a lone delete, which
    // leaves no text to change.
    if (characters == "\x7f" && m_textDidChange)
        m_textDidChange();
}

} // namespace viewerprefs
