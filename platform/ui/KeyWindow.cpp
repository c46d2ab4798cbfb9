#include "platform/ui/KeyWindow.h"

#include <QGuiApplication>
#include <QWidget>

namespace platform::ui {

bool MakeKeyWindow(QWidget& widget)
{
    QWidget* window = widget.window();
    // A minimised window counts as visible to Qt: its state says what the person left it as.
    if (!window->isVisible() || window->isMinimized())
        return false;
    // Within the active application the key window moves; an application in the background
    // waits until the person comes back to it.
    if (window->isActiveWindow() || QGuiApplication::applicationState() != Qt::ApplicationActive)
        return false;
    window->activateWindow();
    return true;
}

} // namespace platform::ui
