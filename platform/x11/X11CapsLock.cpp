/*
 * Asks the X server, over a connection opened for this one question, whether Caps Lock is on; none
 * when the display or its keyboard state cannot be read.
 */
#include "platform/x11/CapsLock.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace platform
{

std::optional<bool> X11CapsLockLocked(const char* displayName)
{
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return std::nullopt;
    std::optional<bool> locked;
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) == Success)
        locked = (state.locked_mods & LockMask) != 0;
    XCloseDisplay(display);
    return locked;
}

} // namespace platform
