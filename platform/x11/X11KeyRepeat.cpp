/*
 * Looks up the auto-repeat delay in the server's XKB controls and converts it to seconds. The
 * source keeps just the display's name and connects anew for each question; a failure at any step
 * yields none, which KeyRepeatSeconds replaces with the default.
 */
#include "platform/x11/KeyRepeat.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <string>

namespace platform
{

namespace
{

// The X server's default auto-repeat delay (xset's "auto repeat delay: 660").
constexpr unsigned kServerDefaultDelayMs = 660;

class X11KeyRepeat final : public IKeyRepeat
{
public:
    explicit X11KeyRepeat(const char* displayName) : m_displayName(displayName ? displayName : "")
    {
    }

    std::optional<unsigned> DelayMilliseconds() override
    {
        Display* display = XOpenDisplay(m_displayName.empty() ? nullptr : m_displayName.c_str());
        if (!display)
            return std::nullopt;
        std::optional<unsigned> delay;
        XkbDescPtr keyboard = XkbAllocKeyboard();
        if (keyboard)
        {
            keyboard->dpy = display;
            if (XkbGetControls(display, XkbRepeatKeysMask, keyboard) == Success && keyboard->ctrls)
                delay = keyboard->ctrls->repeat_delay;
            // Also frees the controls that XkbGetControls attached to the description; the delay
            // has been copied out by now.
            XkbFreeKeyboard(keyboard, XkbAllComponentsMask, True);
        }
        XCloseDisplay(display);
        return delay;
    }

private:
    std::string m_displayName;
};

} // namespace

double KeyRepeatSeconds(IKeyRepeat& source)
{
    // A delay of 250 gives 0.25 and none gives 0.66; dividing by 1000.0 rather than 1000 keeps the
    // fraction.
    return source.DelayMilliseconds().value_or(kServerDefaultDelayMs) / 1000.0;
}

std::unique_ptr<IKeyRepeat> CreateX11KeyRepeat(const char* displayName)
{
    return std::make_unique<X11KeyRepeat>(displayName);
}

} // namespace platform
