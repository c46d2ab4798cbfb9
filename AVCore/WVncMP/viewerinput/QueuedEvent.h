// One input event held by the event filter while it decides whether the event belongs to a
// button-emulation gesture. Immutable once made.
#pragma once

#include "WVncMP/view/ViewEvent.h"

#include <cstdint>
#include <string>

namespace vncview::input {

// The values are used as numbers: the button factories compute them, Description compares them
// against group limits, and QueuedEventTypeName uses them as an index. Inserting or reordering a
// value means changing all three.
enum QueuedEventType : int32_t
{
    kQueuedMouse1DownEvent = 0,
    kQueuedMouse1UpEvent = 1,
    kQueuedMouse2DownEvent = 2,
    kQueuedMouse2UpEvent = 3,
    kQueuedMouse3DownEvent = 4,
    kQueuedMouse3UpEvent = 5,
    kQueuedKeyDownEvent = 6,
    kQueuedKeyUpEvent = 7,
    kQueuedModifierDownEvent = 8,
    kQueuedModifierUpEvent = 9,
};

// The type decides which fields carry meaning: a location for mouse events, two characters for key
// events, one modifier for modifier events. The rest keep their defaults, so check Type() before
// reading them.
class QueuedEvent
{
public:
    // button is 1, 2 or 3.
    static QueuedEvent MouseDownEventForButton(int button, view::ViewPoint location, double timestamp);
    static QueuedEvent MouseUpEventForButton(int button, view::ViewPoint location, double timestamp);
    static QueuedEvent KeyDownEvent(uint16_t character, uint16_t characterIgnoringModifiers, double timestamp);
    static QueuedEvent KeyUpEvent(uint16_t character, uint16_t characterIgnoringModifiers, double timestamp);
    static QueuedEvent ModifierDownEvent(uint32_t modifier, double timestamp);
    static QueuedEvent ModifierUpEvent(uint32_t modifier, double timestamp);

    int32_t Type() const { return m_type; }
    view::ViewPoint LocationInWindow() const { return m_location; }
    double Timestamp() const { return m_timestamp; }
    uint16_t Character() const { return m_character; }
    uint16_t CharacterIgnoringModifiers() const { return m_characterIgnoringModifiers; }
    uint32_t Modifier() const { return m_modifier; }
    std::string Description() const;

private:
    // Private so that events come from the factories, which pair each type with its fields.
    QueuedEvent(int32_t type, double timestamp) : m_type(type), m_timestamp(timestamp) {}

    int32_t m_type;
    view::ViewPoint m_location;
    double m_timestamp;
    // One UTF-16 code unit, so a character that needs a surrogate pair does not fit in one event.
    uint16_t m_character = 0;
    uint16_t m_characterIgnoringModifiers = 0;
    // A modifier mask from the view's event constants; zero for mouse and key events.
    uint32_t m_modifier = 0;
};

// The type name used in descriptions ("kQueuedMouse1DownEvent" …).
const char* QueuedEventTypeName(int32_t type);

} // namespace vncview::input
