#include "platform/x11/ScreenGeometry.h"

#include <X11/Xlib.h>

#include <string>

namespace platform {
namespace {

struct DisplayCloser
{
    void operator()(Display* display) const { XCloseDisplay(display); }
};

class X11ScreenGeometry final : public IScreenGeometry
{
public:
    explicit X11ScreenGeometry(const char* displayName) : m_displayName(displayName ? displayName : "") {}

    std::optional<ScreenSize> MainScreenSize() override
    {
        // A connection per question: the answer is needed once per recording start, and no
        // connection is held open against a display that may go away.
        std::unique_ptr<Display, DisplayCloser> display(
            XOpenDisplay(m_displayName.empty() ? nullptr : m_displayName.c_str()));
        if (!display)
            return std::nullopt;
        XWindowAttributes root{};
        if (!XGetWindowAttributes(display.get(), DefaultRootWindow(display.get()), &root))
            return std::nullopt;
        return ScreenSize{root.width, root.height};
    }

private:
    const std::string m_displayName;
};

} // namespace

std::unique_ptr<IScreenGeometry> CreateX11ScreenGeometry(const char* displayName)
{
    return std::make_unique<X11ScreenGeometry>(displayName);
}

} // namespace platform
