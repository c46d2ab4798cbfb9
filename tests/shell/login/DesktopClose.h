// Closing a window as the desktop does: the X server hands the window the window manager's
// delete request, which the window receives as a close it did not ask for itself.
#pragma once

class QWidget;

namespace logintest {

// Sends WM_DELETE_WINDOW to the window and waits until it was handled. False when the window
// has no X11 window or the display is not X11.
bool CloseFromDesktop(QWidget* window);

} // namespace logintest
