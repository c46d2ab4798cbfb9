/*
 * Locks or unlocks caps lock through Xkb on its own short-lived connection, synced before closing,
 * and reports whether the request went out.
 */
#include "CapsLockDriver.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace meetingtest {

bool SetCapsLockLocked(bool locked)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const bool done = XkbLockModifiers(display, XkbUseCoreKbd, LockMask, locked ? LockMask : 0) == True;
    XSync(display, False);
    XCloseDisplay(display);
    return done;
}

} // namespace meetingtest
