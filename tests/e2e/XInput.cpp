/*
 * Drives an X display from outside the program under test: it injects pointer and key events
 * through XTest, lists the windows on screen, reads pixels back and asks the window manager to
 * raise or move windows. Open() must succeed first, and the object it returns holds the one
 * connection that the methods share. Most input methods build on MoveTo(), Press(), Release() and
 * KeySym(), and end in Settle(), which gives the client time to react. Window queries go through
 * Windows(), which walks the tree afresh on each call, so its results are a snapshot that may be
 * out of date by the next line.
 */
#include "XInput.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace e2etest
{

namespace
{

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME through XFetchName. An empty
// result means neither gave a title, which Windows() takes as a sign to look inside the window.
QString WindowTitle(Display* display, ::Window window)
{
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so 1024 reads at most 4096 bytes of title. A property
    // that is missing or of another type leaves the title empty and leads on to the fallback.
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr)
    {
        const QString title =
            QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(count));
        XFree(data);
        if (!title.isEmpty())
            return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr)
    {
        const QString title = QString::fromLocal8Bit(name);
        XFree(name);
        return title;
    }
    return {};
}

long WindowPid(Display* display, ::Window window)
{
    const Atom netPid = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, netPid, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr)
    {
        // Xlib hands 32-bit properties over as longs.
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = *reinterpret_cast<const long*>(data);
        XFree(data);
    }
    return pid;
}

// A window that closes between a query and its use is no failure of the test's own: X errors
// are left to the checks that follow, not to Xlib's default handler, which ends the process.
int IgnoreErrors(Display*, XErrorEvent*)
{
    // Xlib ignores the value returned here.
    return 0;
}

} // namespace

std::unique_ptr<XInput> XInput::Open()
{
    // The handler holds for the whole process, not just this connection, and stays in place after
    // the object is gone.
    XSetErrorHandler(IgnoreErrors);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return nullptr;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
    {
        XCloseDisplay(display);
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<XInput>(new XInput(display));
}

// Takes ownership of the connection, which the destructor closes.
XInput::XInput(Display* display) : m_display(display) {}

XInput::~XInput()
{
    XCloseDisplay(m_display);
}

void XInput::Settle()
{
    // Waits until the server has processed all requests sent so far; False keeps the events
    // already queued.
    XSync(m_display, False);
    // A person's events are milliseconds apart; the client's event loop gets to each one.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

void XInput::MoveTo(QPoint screen)
{
    // The last argument of the XTest calls is a delay in milliseconds, not a timestamp:
    // CurrentTime is 0, so the event happens at once.
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), screen.x(), screen.y(), CurrentTime);
    Settle();
}

void XInput::ParkPointer()
{
    const int screen = DefaultScreen(m_display);
    // Coordinates start at 0, so on a 1920x1080 display the last pixel is (1919, 1079).
    MoveTo(QPoint(DisplayWidth(m_display, screen) - 1, DisplayHeight(m_display, screen) - 1));
}

void XInput::Press(int button)
{
    XTestFakeButtonEvent(m_display, static_cast<unsigned>(button), True, CurrentTime);
    Settle();
}

void XInput::Release(int button)
{
    XTestFakeButtonEvent(m_display, static_cast<unsigned>(button), False, CurrentTime);
    Settle();
}

void XInput::Click(QPoint screen, int button)
{
    MoveTo(screen);
    Press(button);
    Release(button);
}

void XInput::DoubleClick(QPoint screen)
{
    MoveTo(screen);
    // Sends both clicks without Press() and Release(), whose pauses would add up; the second click
    // follows some 40 ms after the first, well inside the usual double-click interval.
    for (int i = 0; i < 2; ++i)
    {
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XSync(m_display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    Settle();
}

void XInput::Drag(QPoint from, QPoint to, int steps, int button)
{
    MoveTo(from);
    Press(button);
    // At least one step, so that the pointer reaches `to` before the release even when `steps` is
    // zero or negative.
    const int n = std::max(1, steps);
    // Multiplies before dividing, so rounding does not pile up and the last step lands exactly on
    // `to`. From x = 10 to 110 in 4 steps, the pointer visits 35, 60, 85 and 110. Each step also
    // settles, so 12 steps take at least 180 ms.
    for (int i = 1; i <= n; ++i)
        MoveTo(from + (to - from) * i / n);
    Release(button);
}

void XInput::Scroll(QPoint screen, int clicks)
{
    MoveTo(screen);
    // X reports the wheel as buttons: 4 is a notch up, 5 a notch down. With zero clicks the
    // pointer just moves.
    const int button = clicks > 0 ? 5 : 4;
    for (int i = 0; i < std::abs(clicks); ++i)
    {
        Press(button);
        Release(button);
    }
}

// Sends one half of a keystroke, without the pause of Settle(), so callers pair each press with a
// release and settle at the end. A symbol that the keyboard map lacks is skipped silently.
void XInput::KeySym(unsigned long sym, bool down)
{
    const KeyCode code = XKeysymToKeycode(m_display, sym);
    if (code == 0)
        return;
    XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime);
    XSync(m_display, False);
}

void XInput::Key(const QString& combo)
{
    const QStringList parts = combo.split('+');
    // All names are resolved before anything is pressed: an unknown one returns early, and no
    // modifier is left held down.
    std::vector<unsigned long> syms;
    for (int i = 0; i < parts.size(); ++i)
    {
        const QString part = parts[i].trimmed();
        const QString lower = part.toLower();
        unsigned long sym = NoSymbol;
        // Modifier names count in any part but the last, or when they stand alone, as in "Shift".
        // Other names go to XStringToKeysym in their own case, since it tells "a" from "A".
        if (i + 1 < parts.size() || parts.size() == 1)
        {
            if (lower == "ctrl" || lower == "control")
                sym = XK_Control_L;
            else if (lower == "alt")
                sym = XK_Alt_L;
            else if (lower == "shift")
                sym = XK_Shift_L;
            else if (lower == "super")
                sym = XK_Super_L;
        }
        if (sym == NoSymbol)
            sym = XStringToKeysym(part.toLatin1().constData());
        if (sym == NoSymbol)
            return;
        syms.push_back(sym);
    }
    // Presses in the written order and releases in reverse, as a hand would: "Ctrl+Shift+Tab" goes
    // down as Control, Shift, Tab and comes up as Tab, Shift, Control.
    for (unsigned long sym : syms)
        KeySym(sym, true);
    for (auto it = syms.rbegin(); it != syms.rend(); ++it)
        KeySym(*it, false);
    Settle();
}

void XInput::Type(const QString& text)
{
    for (const QChar c : text)
    {
        // For printable ASCII the key symbol equals the character code, so no table is needed; a
        // line break becomes the Return key.
        const unsigned long sym = c == '\n' ? XK_Return : c.unicode();
        const KeyCode code = XKeysymToKeycode(m_display, sym);
        if (code == 0)
            continue;
        // Compares with the key's unshifted symbol. For "A" the key is the one that gives "a"
        // (0x61) unshifted, which differs from 0x41, so Shift is held; for "a" they match and it
        // is not.
        const bool shift = XkbKeycodeToKeysym(m_display, code, 0, 0) != sym;
        if (shift)
            KeySym(XK_Shift_L, true);
        KeySym(sym, true);
        KeySym(sym, false);
        if (shift)
            KeySym(XK_Shift_L, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Settle();
}

// Walks the tree depth first from the root, listing viewable windows with a title. A titled
// window's own children are not visited, and a hidden window is passed over with everything in it.
QList<XInput::Window> XInput::Windows()
{
    QList<Window> found;
    const ::Window root = DefaultRootWindow(m_display);
    std::function<void(::Window)> visit = [&](::Window parent)
    {
        ::Window rootReturn = 0, parentReturn = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        // Fails when the window has closed since its parent was listed; that branch is then left
        // out and the walk goes on.
        if (XQueryTree(m_display, parent, &rootReturn, &parentReturn, &children, &count) == 0)
            return;
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(m_display, children[i], &attributes) == 0 ||
                attributes.map_state != IsViewable)
                continue;
            const QString title = WindowTitle(m_display, children[i]);
            if (!title.isEmpty())
            {
                int x = 0, y = 0;
                ::Window child = 0;
                // The window's own position is relative to its parent, which may be a window
                // manager's frame, so its corner is translated to root coordinates. The size is
                // that of the window itself, without the frame's decorations.
                XTranslateCoordinates(m_display, children[i], root, 0, 0, &x, &y, &child);
                found.push_back({children[i], title, QRect(x, y, attributes.width, attributes.height),
                                 WindowPid(m_display, children[i]), attributes.override_redirect != 0});
            }
            else
            {
                visit(children[i]); // a window manager's frame holds the client window
            }
        }
        if (children != nullptr)
            XFree(children);
    };
    visit(root);
    return found;
}

// The match is case-sensitive, and among several matches the first in the order of Windows() wins,
// which is the lowest in the stack, not the one in front.
std::optional<XInput::Window> XInput::FindWindow(const QString& titlePart)
{
    for (const Window& window : Windows())
        if (window.title.contains(titlePart))
            return window;
    return std::nullopt;
}

std::optional<XInput::Window> XInput::WindowAt(QPoint screen)
{
    // Windows() lists the root's children, and a frame's client, bottom to top.
    std::optional<Window> front;
    // Keeps overwriting the result instead of stopping at the first hit, because the last match is
    // the topmost.
    for (const Window& window : Windows())
        if (window.frame.contains(screen))
            front = window;
    return front;
}

QStringList XInput::Titles()
{
    QStringList titles;
    for (const Window& window : Windows())
    {
        const QRect& f = window.frame;
        titles << QStringLiteral("%1 (%2,%3 %4x%5)")
                      .arg(window.title)
                      .arg(f.x())
                      .arg(f.y())
                      .arg(f.width())
                      .arg(f.height());
    }
    return titles;
}

QImage XInput::Grab(const QRect& area)
{
    const int screen = DefaultScreen(m_display);
    const QRect display(0, 0, DisplayWidth(m_display, screen), DisplayHeight(m_display, screen));
    // XGetImage fails with an X error when the rectangle reaches outside the root window, so a
    // partly visible area is refused as a whole, not clipped.
    if (area.isEmpty() || !display.contains(area))
        return {};
    XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), area.x(), area.y(),
                              static_cast<unsigned>(area.width()), static_cast<unsigned>(area.height()),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    QImage picture(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y)
    {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < area.width(); ++x)
        {
            const unsigned long pixel = XGetPixel(image, x, y);
            // The test display is 24-bit TrueColor; the masks say where each channel lies.
            const auto channel = [pixel](unsigned long mask)
            {
                // An empty mask has no lowest set bit, for which __builtin_ctzl is undefined; the
                // channel reads as 0.
                if (mask == 0)
                    return 0;
                const int shift = __builtin_ctzl(mask);
                const unsigned long value = (pixel & mask) >> shift;
                // Scales the channel to 0..255 whatever its width. With mask 0xff0000 the shift is
                // 16 and the maximum 255, so 128 stays 128; with a five-bit mask 0xf800 the
                // maximum is 31, and 16 becomes 131.
                const unsigned long maximum = mask >> shift;
                return static_cast<int>(value * 255 / maximum);
            };
            line[x] = qRgb(channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask));
        }
    }
    // Frees the pixel data along with the image structure, so it must come after the last
    // XGetPixel.
    XDestroyImage(image);
    return picture;
}

void XInput::Activate(unsigned long window)
{
    const Atom active = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = active;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager: the window manager does not second-guess it
    event.xclient.data.l[1] = CurrentTime;
    // The request goes to the root window, with the masks a window manager listens on, and not to
    // the window it names.
    XSendEvent(m_display, DefaultRootWindow(m_display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Without a window manager nothing answers the request: the window is raised here, so that
    // the pointer reaches it and not a window that covers it.
    XRaiseWindow(m_display, window);
    // The server refuses focus for a window that is not viewable; that error ends in
    // IgnoreErrors(), so success is not reported here.
    XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
    Settle();
}

void XInput::Move(unsigned long window, QPoint screen)
{
    const Atom moveResize = XInternAtom(m_display, "_NET_MOVERESIZE_WINDOW", False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = moveResize;
    event.xclient.format = 32;
    // North-west gravity (the frame's corner goes there), x and y given, from a pager.
    constexpr long kNorthWest = 1, kX = 1 << 8, kY = 1 << 9, kFromPager = 2 << 12;
    // Gravity sits in the low bits, and bits 8 and 9 mark x and y as present: 1 + 256 + 512 + 8192
    // = 8961. The width and height bits stay clear, so the size is left alone.
    event.xclient.data.l[0] = kNorthWest | kX | kY | kFromPager;
    event.xclient.data.l[1] = screen.x();
    event.xclient.data.l[2] = screen.y();
    XSendEvent(m_display, DefaultRootWindow(m_display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    Settle();
}

} // namespace e2etest
