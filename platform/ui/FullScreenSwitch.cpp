// The window system's full-screen change, and the seam that replaces it.
#include "platform/ui/FullScreenSwitch.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace platform::ui {

namespace {

class WindowSystemFullScreen final : public IFullScreenSwitch
{
public:
    void Toggle(QWidget& window, bool enter, FullScreenReport report) override
    {
        QWidget* top = window.window();
        report(enter ? FullScreenEvent::WillEnter : FullScreenEvent::WillExit);
        if (enter)
            top->showFullScreen();
        else
            top->showNormal();
        // The outcome is known once the window system has seen the request; a window gone by
        // then ends the transition as failed, so the caller is never left waiting.
        QPointer<QWidget> guard(top);
        QTimer::singleShot(0, [guard, enter, report = std::move(report)] {
            const bool done = guard && guard->isFullScreen() == enter;
            if (enter)
                report(done ? FullScreenEvent::DidEnter : FullScreenEvent::DidFailToEnter);
            else
                report(done ? FullScreenEvent::DidExit : FullScreenEvent::DidFailToExit);
        });
    }
};

std::shared_ptr<IFullScreenSwitch>& CurrentFullScreenSwitch()
{
    static std::shared_ptr<IFullScreenSwitch> current = std::make_shared<WindowSystemFullScreen>();
    return current;
}

} // namespace

IFullScreenSwitch& FullScreenSwitch()
{
    return *CurrentFullScreenSwitch();
}

std::shared_ptr<IFullScreenSwitch> SetFullScreenSwitch(std::shared_ptr<IFullScreenSwitch> replacement)
{
    std::shared_ptr<IFullScreenSwitch> previous = CurrentFullScreenSwitch();
    CurrentFullScreenSwitch() =
        replacement ? std::move(replacement) : std::make_shared<WindowSystemFullScreen>();
    return previous;
}

} // namespace platform::ui
