/*
 * Answers the main screen's size from a cached value that RandR's change events keep current. The
 * constructor subscribes and then reads the size once; each later question works through the
 * events that have arrived and returns the newest size. Without RandR the cache is bypassed and
 * each question asks the server for the root window's size.
 */
#include "platform/x11/ScreenGeometry.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace platform {
namespace {

class X11WatchedScreenGeometry final : public IScreenGeometry
{
public:
    explicit X11WatchedScreenGeometry(Display* display) : m_display(display)
    {
        m_root = DefaultRootWindow(m_display);
        int errorBase = 0;
        m_randr = XRRQueryExtension(m_display, &m_eventBase, &errorBase) != 0;
        if (m_randr)
            XRRSelectInput(m_display, m_root, RRScreenChangeNotifyMask);
        // Read after selecting: a change from now on arrives as an event.
        m_size = ReadRoot();
    }
    ~X11WatchedScreenGeometry() override { XCloseDisplay(m_display); }
    X11WatchedScreenGeometry(const X11WatchedScreenGeometry&) = delete;
    X11WatchedScreenGeometry& operator=(const X11WatchedScreenGeometry&) = delete;

    std::optional<ScreenSize> MainScreenSize() override
    {
        if (!m_randr)
            return ReadRoot();
        // XPending does not wait for events, so a change still on its way is picked up by a later
        // question. When several are queued, the last one wins.
        while (XPending(m_display) > 0) {
            XEvent event{};
            XNextEvent(m_display, &event);
            // Lets Xlib update its own record of the screen's size too, which it does not do by
            // itself on such an event.
            XRRUpdateConfiguration(&event);
            if (event.type == m_eventBase + RRScreenChangeNotify) {
                const auto& change = reinterpret_cast<const XRRScreenChangeNotifyEvent&>(event);
                // The event gives the size as the screen is rotated now.
                m_size = ScreenSize{change.width, change.height};
            }
        }
        // Still none if the first read failed and no change event has come since.
        return m_size;
    }

private:
    // Costs a round trip, unlike the cached answer.
    std::optional<ScreenSize> ReadRoot()
    {
        XWindowAttributes root{};
        if (!XGetWindowAttributes(m_display, m_root, &root))
            return std::nullopt;
        return ScreenSize{root.width, root.height};
    }

    Display* const m_display;
    Window m_root = 0;
    bool m_randr = false;
    int m_eventBase = 0;
    std::optional<ScreenSize> m_size;
};

} // namespace

std::unique_ptr<IScreenGeometry> CreateX11WatchedScreenGeometry(const char* displayName)
{
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return nullptr;
    return std::make_unique<X11WatchedScreenGeometry>(display);
}

} // namespace platform
