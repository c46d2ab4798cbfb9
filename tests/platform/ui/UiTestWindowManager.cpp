// What the test display's window manager says on the root window.
#include "UiTestWindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

namespace uitest {

namespace {

struct DisplayCloser
{
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// A window property of the root window holding one window id; 0 when absent.
uint64_t RootWindowProperty(const char* name)
{
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display)
        return 0;
    const Atom atom = XInternAtom(display.get(), name, True);
    if (atom == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    uint64_t value = 0;
    if (XGetWindowProperty(display.get(), DefaultRootWindow(display.get()), atom, 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return value;
}

} // namespace

bool WindowManagerRunning()
{
    return RootWindowProperty("_NET_SUPPORTING_WM_CHECK") != 0;
}

uint64_t ActiveWindow()
{
    return RootWindowProperty("_NET_ACTIVE_WINDOW");
}

} // namespace uitest
