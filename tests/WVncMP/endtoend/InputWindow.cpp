/*
 * Opens an X11 window, fills it with a colour and hands back the key and button events it receives
 * as timed records. Open must have returned true before the other calls, because they use the
 * display, window and graphics context it stores without checking them. Next takes events one at a
 * time from Xlib's queue, and Drain empties that queue so that earlier input isn't taken for new.
 */
#include "InputWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

namespace x11_test {

struct InputWindow::Impl
{
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    int width = 0;
    int height = 0;
};

InputWindow::InputWindow() : m_impl(std::make_unique<Impl>()) {}

InputWindow::~InputWindow()
{
    // A failed Open leaves the display null, so there is nothing to release. Otherwise the
    // connection closes last, since the other two calls need it.
    if (!m_impl->display)
        return;
    if (m_impl->gc)
        XFreeGC(m_impl->display, m_impl->gc);
    if (m_impl->window)
        XDestroyWindow(m_impl->display, m_impl->window);
    XCloseDisplay(m_impl->display);
}

bool InputWindow::Open(int x, int y, int width, int height)
{
    // Kept open for the whole run: an X server resets when its last client leaves, and while it
    // does a new client is turned away, as the next test's would be once this one's left.
    static Display* const keeper = XOpenDisplay(nullptr);
    if (!keeper)
        return false;
    Impl& m = *m_impl;
    m.display = XOpenDisplay(nullptr);
    if (!m.display)
        return false;
    const int screen = DefaultScreen(m.display);
    XSetWindowAttributes attributes{};
    // Keeps a window manager from moving or decorating the window, but also from focusing it,
    // hence the explicit focus request below.
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(m.display, screen);
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    m.window = XCreateWindow(m.display, RootWindow(m.display, screen), x, y, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    m.gc = XCreateGC(m.display, m.window, 0, nullptr);
    m.width = width;
    m.height = height;
    XMapRaised(m.display, m.window);
    XEvent event;
    // Focusing a window that isn't viewable yet is an X error, so wait for the map event that
    // StructureNotifyMask selects.
    do
        XNextEvent(m.display, &event);
    while (event.type != MapNotify);
    XSetInputFocus(m.display, m.window, RevertToParent, CurrentTime);
    XSync(m.display, False);
    return true;
}

std::optional<WindowEvent> InputWindow::Next(std::chrono::milliseconds timeout)
{
    Impl& m = *m_impl;
    // One fixed deadline, so events that are skipped don't prolong the wait.
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Empty the queue before polling: events Xlib has already read no longer make the socket
        // readable.
        while (XPending(m.display) > 0) {
            XEvent event;
            XNextEvent(m.display, &event);
            WindowEvent out;
            out.at = std::chrono::steady_clock::now();
            switch (event.type) {
            case KeyPress:
            case KeyRelease: {
                out.kind = event.type == KeyPress ? WindowEvent::Kind::KeyDown : WindowEvent::Kind::KeyUp;
                if (event.type == KeyPress) {
                    char text[16];
                    KeySym sym = 0;
                    const int n = XLookupString(&event.xkey, text, sizeof(text), &sym, nullptr);
                    // The text isn't null-terminated, so the count sets its length; a key such as
                    // Shift gives an empty string.
                    out.text.assign(text, static_cast<size_t>(n > 0 ? n : 0));
                }
                return out;
            }
            case ButtonPress:
            case ButtonRelease:
                out.kind = event.type == ButtonPress ? WindowEvent::Kind::ButtonDown : WindowEvent::Kind::ButtonUp;
                out.x = event.xbutton.x;
                out.y = event.xbutton.y;
                out.button = event.xbutton.button;
                return out;
            default:
                break;
            }
        }
        // Rounds down to whole milliseconds, so 0.9 ms left ends the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd fd{ConnectionNumber(m.display), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left.count()));
    }
}

void InputWindow::Drain()
{
    Impl& m = *m_impl;
    // The round trip brings in events the server had already sent; False keeps them queued for the
    // loop to discard.
    XSync(m.display, False);
    while (XPending(m.display) > 0) {
        XEvent event;
        XNextEvent(m.display, &event);
    }
}

void InputWindow::Fill(uint32_t rgb)
{
    Impl& m = *m_impl;
    // The default visual of Xvfb's 24-bit screen is TrueColor 8-8-8.
    XSetForeground(m.display, m.gc, rgb);
    XFillRectangle(m.display, m.window, m.gc, 0, 0, static_cast<unsigned>(m.width), static_cast<unsigned>(m.height));
    XSync(m.display, False);
}

} // namespace x11_test
