// Qt's input events in the desktop-share viewer's toolkit-neutral form: locations with the
// origin at the view's bottom left, the desktop's character codes (function keys in
// 0xF700-0xF7FF, Backspace as 127) and its device-independent modifier flags, so that the
// viewer's key and pointer tables apply as they are written.
#pragma once

#include "WVncMP/view/ViewEvent.h"

#include <QPointF>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace meeting::vncqt {

// The desktop's character code of a key that has no text of its own (arrows, F1-F35, editing
// and navigation keys, Backspace, Tab, Return, Escape); none for a key whose text stands.
std::optional<char16_t> CharacterForKey(int qtKey);
// Modifier flags from Qt's modifiers (Meta is the command key, Keypad the numeric pad).
uint32_t ModifierFlags(Qt::KeyboardModifiers modifiers);
// True for a key that only changes the modifier flags.
bool IsModifierKey(int qtKey);

// A point of a view of the given height, y downwards, as a bottom-left location; and back.
::vncview::view::ViewPoint BottomLeft(const QPointF& point, double viewHeight);
// A rectangle given bottom-left (x, y from the bottom, width, height) in a view of the given
// height, as Qt's top-left rectangle.
QRectF TopLeftRect(const ::vncview::view::ViewRect& rect, double viewHeight);

::vncview::view::ViewEvent KeyViewEvent(const QKeyEvent& event);
::vncview::view::ViewEvent MouseViewEvent(const QMouseEvent& event, double viewHeight);
// deltaY in lines of 15 degrees, above 0 upwards.
::vncview::view::ViewEvent WheelViewEvent(const QWheelEvent& event, double viewHeight);

} // namespace meeting::vncqt
