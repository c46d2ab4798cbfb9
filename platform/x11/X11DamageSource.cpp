/*
 * Collects the changed areas of the root window from the event queue of a connection of its own.
 * The constructor registers for damage reports, which then pile up in that queue between calls;
 * Drain empties it and turns the reports into rectangles. The queue is the only store, so an area
 * is returned by one drain and not again.
 */
#include "platform/x11/DamageSource.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>

namespace platform
{

namespace
{

// The smallest rectangle that holds both, including any gap between them: {0, 0, 10, 10} and {20,
// 5, 10, 10} give {0, 0, 30, 15}.
ScreenRect Union(const ScreenRect& a, const ScreenRect& b)
{
    const int32_t left = std::min(a.x, b.x);
    const int32_t top = std::min(a.y, b.y);
    const int32_t right = std::max(a.x + a.width, b.x + b.width);
    const int32_t bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

class X11DamageSource final : public IDamageSource
{
public:
    X11DamageSource(Display* display, int eventBase) : m_display(display), m_eventBase(eventBase)
    {
        // At the raw level the server reports each area as it is drawn, so no damage has to be
        // subtracted before further reports come.
        m_damage =
            XDamageCreate(m_display, DefaultRootWindow(m_display), XDamageReportRawRectangles);
        XSync(m_display, False);
    }
    ~X11DamageSource() override
    {
        XDamageDestroy(m_display, m_damage);
        XCloseDisplay(m_display);
    }
    X11DamageSource(const X11DamageSource&) = delete;
    X11DamageSource& operator=(const X11DamageSource&) = delete;

    std::vector<ScreenRect> Drain() override
    {
        std::vector<ScreenRect> areas;
        // The round trip brings in the reports that the server sent before its reply, so this
        // drain includes them.
        XSync(m_display, False);
        while (XPending(m_display) > 0)
        {
            XEvent event;
            XNextEvent(m_display, &event);
            // Extension events are numbered from a base the server assigns; others, such as a
            // keyboard mapping notice, are discarded.
            if (event.type != m_eventBase + XDamageNotify)
                continue;
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            const ScreenRect area{damage.area.x, damage.area.y, damage.area.width,
                                  damage.area.height};
            // The 257th area is merged into the 256th, as are those after it: the list stays
            // bounded and no change is lost, though the last rectangle may cover unchanged parts.
            if (areas.size() < kMaxDamagePerDrain)
                areas.push_back(area);
            else
                areas.back() = Union(areas.back(), area);
        }
        return areas;
    }

private:
    Display* const m_display;
    const int m_eventBase;
    Damage m_damage = 0;
};

} // namespace

std::unique_ptr<IDamageSource> CreateX11DamageSource(const char* displayName)
{
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return nullptr;
    int eventBase = 0, errorBase = 0;
    if (!XDamageQueryExtension(display, &eventBase, &errorBase))
    {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11DamageSource>(display, eventBase);
}

} // namespace platform
