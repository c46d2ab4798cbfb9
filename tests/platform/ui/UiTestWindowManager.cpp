// What the test display's window manager says on the root window, and a window of a client of
// its own.
#include "UiTestWindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <memory>
#include <thread>

namespace uitest {

namespace {

// Reads window-manager state from the X server and plays a second X client whose window the tests
// can activate. RootWindowProperty and Iconic open a connection for each call, which DisplayCloser
// closes on every way out, while ForeignWindow keeps its own connection in Parts as long as it
// lives. Activate and Barrier send a request through AskWindowManager and then poll with
// WaitUntil, because the window manager acts in its own time. Without a display the queries give 0
// or false.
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
    // True means look up only: a name no client has interned gives None, and then no window can
    // carry the property.
    const Atom atom = XInternAtom(display.get(), name, True);
    if (atom == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    uint64_t value = 0;
    // The length 1 counts 32-bit units. Xlib hands format 32 data over as an array of longs, even
    // where a long has 64 bits, hence the cast to unsigned long. A property of another type comes
    // back with count 0 and is rejected.
    if (XGetWindowProperty(display.get(), DefaultRootWindow(display.get()), atom, 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        value = *reinterpret_cast<unsigned long*>(data);
    // The buffer is the caller's to free even when the checks above rejected its content, so this
    // stands outside them.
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

bool Iconic(uint64_t window)
{
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display)
        return false;
    // The request below uses this atom twice, as the property's name and as its type.
    const Atom atom = XInternAtom(display.get(), "WM_STATE", True);
    if (atom == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool iconic = false;
    // WM_STATE: the state, then the icon window; the state is the first 32-bit value.
    if (XGetWindowProperty(display.get(), static_cast<::Window>(window), atom, 0, 2, False, atom, &type, &format,
                           &count, &after, &data) == Success &&
        data && count >= 1 && format == 32)
        iconic = *reinterpret_cast<unsigned long*>(data) == IconicState;
    if (data)
        XFree(data);
    return iconic;
}

namespace {

// Sends a client message about the window to the window manager, as EWMH has clients do.
void AskWindowManager(Display* display, Window window, const char* type, long first, long second)
{
    // Zeroed first, so the data fields not set below go out as 0.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    // The message goes to the root window, where the window manager listens with these masks;
    // event.xclient.window says which window it is about.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    // Activate then polls over other connections, which would not send what still waits in this
    // one's output buffer.
    XFlush(display);
}

// Polls until the condition holds, for at most 20 seconds.
template <typename Condition>
bool WaitUntil(Condition done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the clock, so one that already holds returns without
    // sleeping, and it gets a last try after the final sleep.
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

struct ForeignWindow::Parts
{
    std::unique_ptr<Display, DisplayCloser> display;
    Window window = 0;
    // The state Barrier last asked for.
    bool above = false;
};

ForeignWindow::ForeignWindow() : m_parts(std::make_unique<Parts>())
{
    m_parts->display.reset(XOpenDisplay(nullptr));
    if (!m_parts->display)
        return;
    Display* display = m_parts->display.get();
    m_parts->window = XCreateSimpleWindow(display, DefaultRootWindow(display), 40, 40, 240, 160, 0, 0,
                                          WhitePixel(display, DefaultScreen(display)));
    XStoreName(display, m_parts->window, "Another application");
    XMapWindow(display, m_parts->window);
    // Waits until the server has created the window, so its id is valid on other connections once
    // the constructor returns. The window manager may still be busy placing it.
    XSync(display, False);
}

// The body runs before m_parts is destroyed, so the connection is still open here; closing it
// afterwards sends the buffered request.
ForeignWindow::~ForeignWindow()
{
    if (m_parts->display && m_parts->window != 0)
        XDestroyWindow(m_parts->display.get(), m_parts->window);
}

uint64_t ForeignWindow::Id() const
{
    return m_parts->window;
}

bool ForeignWindow::Activate()
{
    if (!m_parts->display)
        return false;
    // Source 2: as a pager asks, which the window manager does not second-guess.
    AskWindowManager(m_parts->display.get(), m_parts->window, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
    return WaitUntil([this] { return ActiveWindow() == m_parts->window; });
}

bool ForeignWindow::Barrier()
{
    if (!m_parts->display)
        return false;
    Display* display = m_parts->display.get();
    // Flipped on each call, because asking for a state the window already has would change nothing
    // to wait for. The first call sends 1 (add), the second 0 (remove).
    m_parts->above = !m_parts->above;
    const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    AskWindowManager(display, m_parts->window, "_NET_WM_STATE", m_parts->above ? 1 : 0, static_cast<long>(above));
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    return WaitUntil(
        [&]
        {
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            bool marked = false;
            if (XGetWindowProperty(display, m_parts->window, state, 0, 32, False, XA_ATOM, &type, &format, &count,
                                   &after, &data) == Success &&
                data && format == 32)
            {
                const auto* atoms = reinterpret_cast<const unsigned long*>(data);
                for (unsigned long i = 0; i < count; ++i)
                    marked = marked || atoms[i] == above;
            }
            if (data)
                XFree(data);
            // A missing or empty property leaves marked false, which is the awaited result of a
            // removal.
            return marked == m_parts->above;
        });
}

} // namespace uitest
