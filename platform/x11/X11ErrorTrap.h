// Turns the X errors of one display connection, while a trap on it lives, into a failure the
// caller checks, instead of Xlib's default handler, which prints the error and ends the process.
// A screen that shrinks between two grabs makes the next grab's request fail with BadMatch:
// that grab fails, nothing else. Errors of connections without a trap still reach the handler
// that was installed before.
#pragma once

#include <X11/Xlib.h>

namespace platform {

class X11ErrorTrap
{
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Whether an error of the trapped display arrived since the trap was set. Errors arrive with
    // the reply of a round-trip request, or at the latest with an XSync.
    bool Failed() const;
    // The first error's code, 0 for none.
    int ErrorCode() const;

private:
    Display* m_display;
};

} // namespace platform
