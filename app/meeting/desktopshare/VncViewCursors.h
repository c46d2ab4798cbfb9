// The pointer shapes the desktop-share viewer's view shows by name: the viewer's normal cursor,
// and the two it shows while a tap of a modifier waits for the click that stands for the middle
// or the right button.
#pragma once

#include <QCursor>

#include <string>

namespace meeting::vncqt {

// The cursor for the name; the ordinary arrow for a name the viewer does not know.
QCursor CursorForName(const std::string& name);

} // namespace meeting::vncqt
