// The window system's move, and the seam that replaces it.
#include "platform/ui/SystemMove.h"

#include <QWidget>
#include <QWindow>

namespace platform::ui {

namespace {

class WindowSystemMove final : public ISystemMove
{
public:
    bool StartSystemMove(QWidget& window) override
    {
        // The widget may be a child: window() climbs to its top-level, whose handle is null until
        // the native window exists, and the answer is then false.
        QWindow* handle = window.window()->windowHandle();
        return handle && handle->startSystemMove();
    }
};

std::shared_ptr<ISystemMove>& Current()
{
    static std::shared_ptr<ISystemMove> current = std::make_shared<WindowSystemMove>();
    return current;
}

} // namespace

ISystemMove& SystemMove()
{
    return *Current();
}

std::shared_ptr<ISystemMove> SetSystemMove(std::shared_ptr<ISystemMove> replacement)
{
    std::shared_ptr<ISystemMove> previous = Current();
    // Null is never stored, so SystemMove can dereference the pointer without a test.
    Current() = replacement ? std::move(replacement) : std::make_shared<WindowSystemMove>();
    return previous;
}

} // namespace platform::ui
