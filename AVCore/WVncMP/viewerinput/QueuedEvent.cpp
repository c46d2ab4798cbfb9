/*
 * Builds the queue's event records and renders them as text. The factories choose the type number
 * and fill in just the fields that type uses. Description goes the other way: it reads the type
 * number to decide which fields to print, so both sides depend on the numeric order of
 * QueuedEventType.
 */
#include "viewerinput/QueuedEvent.h"

#include "viewerinput/Utf16.h"

#include <cstdio>

namespace vncview::input {

namespace {

std::string OneCharacter(uint16_t u)
{
    return Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(u)));
}

// Matches one exact mask; a combination of modifiers, or a modifier not listed, gives an empty
// name.
const char* ModifierName(uint32_t modifier)
{
    switch (modifier) {
    case view::kShiftKeyMask: return "NSShiftKeyMask";
    case view::kControlKeyMask: return "NSControlKeyMask";
    case view::kAlternateKeyMask: return "NSAlternateKeyMask";
    case view::kCommandKeyMask: return "NSCommandKeyMask";
    default: return "";
    }
}

} // namespace

const char* QueuedEventTypeName(int32_t type)
{
    // Indexed by the type's number, so the order here must follow QueuedEventType.
    static const char* const kNames[] = {"kQueuedMouse1DownEvent", "kQueuedMouse1UpEvent",   "kQueuedMouse2DownEvent",
                                         "kQueuedMouse2UpEvent",   "kQueuedMouse3DownEvent", "kQueuedMouse3UpEvent",
                                         "kQueuedKeyDownEvent",    "kQueuedKeyUpEvent",      "kQueuedModifierDownEvent",
                                         "kQueuedModifierUpEvent"};
    // The range test keeps a number outside 0 to 9 from reading past the table; such a number
    // gives an empty string.
    return type >= 0 && type < 10 ? kNames[type] : "";
}

QueuedEvent QueuedEvent::MouseDownEventForButton(int button, view::ViewPoint location, double timestamp)
{
    // Down types are the even numbers: button 1 gives 0, button 2 gives 2, button 3 gives 4. The
    // button is not checked here, and 4 would give 6, a key event.
    QueuedEvent e(2 * button - 2, timestamp);
    e.m_location = location;
    return e;
}

QueuedEvent QueuedEvent::MouseUpEventForButton(int button, view::ViewPoint location, double timestamp)
{
    // The up type follows its down type: button 1 gives 1, button 2 gives 3, button 3 gives 5.
    QueuedEvent e(2 * button - 1, timestamp);
    e.m_location = location;
    return e;
}

QueuedEvent QueuedEvent::KeyDownEvent(uint16_t character, uint16_t characterIgnoringModifiers, double timestamp)
{
    QueuedEvent e(kQueuedKeyDownEvent, timestamp);
    e.m_character = character;
    e.m_characterIgnoringModifiers = characterIgnoringModifiers;
    return e;
}

QueuedEvent QueuedEvent::KeyUpEvent(uint16_t character, uint16_t characterIgnoringModifiers, double timestamp)
{
    QueuedEvent e(kQueuedKeyUpEvent, timestamp);
    e.m_character = character;
    e.m_characterIgnoringModifiers = characterIgnoringModifiers;
    return e;
}

QueuedEvent QueuedEvent::ModifierDownEvent(uint32_t modifier, double timestamp)
{
    QueuedEvent e(kQueuedModifierDownEvent, timestamp);
    e.m_modifier = modifier;
    return e;
}

QueuedEvent QueuedEvent::ModifierUpEvent(uint32_t modifier, double timestamp)
{
    QueuedEvent e(kQueuedModifierUpEvent, timestamp);
    e.m_modifier = modifier;
    return e;
}

std::string QueuedEvent::Description() const
{
    const std::string name = QueuedEventTypeName(m_type);
    // The types are grouped as mouse (0 to 5), key (6 and 7) and modifier (8 and 9), so two upper
    // bounds are enough to tell them apart.
    if (m_type <= kQueuedMouse3UpEvent) {
        char where[64];
        // Coordinates are rounded to whole numbers for the text; the stored location keeps its
        // fraction.
        std::snprintf(where, sizeof(where), "(%.0f, %.0f)", m_location.x, m_location.y);
        return name + " " + where;
    }
    if (m_type <= kQueuedKeyUpEvent)
        return name + " '" + OneCharacter(m_character) + "' '" + OneCharacter(m_characterIgnoringModifiers) + "']";
    return name + " " + ModifierName(m_modifier) + "]";
}

} // namespace vncview::input
