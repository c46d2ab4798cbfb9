#include "platform/x11/DrawRootPicture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

namespace x11_test {

bool DrawRootPicture(const std::vector<uint8_t>& bgra, int width, int height, int x, int y)
{
    // Kept open for the whole run: an X server resets, clearing the root window, when its last
    // client leaves, which may happen between the drawing and the capture.
    static Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const int screen = DefaultScreen(display);
    // XDestroyImage frees the data: the image gets its own copy.
    auto* data = static_cast<char*>(std::malloc(bgra.size()));
    std::memcpy(data, bgra.data(), bgra.size());
    XImage* image = XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, 0,
                                 data, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, width * 4);
    bool ok = image && image->bits_per_pixel == 32;
    if (ok)
    {
        GC gc = XCreateGC(display, RootWindow(display, screen), 0, nullptr);
        XPutImage(display, RootWindow(display, screen), gc, image, 0, 0, x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
        XFreeGC(display, gc);
        XSync(display, False);
    }
    if (image)
        XDestroyImage(image);
    else
        std::free(data);
    return ok;
}

} // namespace x11_test
