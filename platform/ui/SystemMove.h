// Moving a window by dragging its background: the window manager does the move
// (QWindow::startSystemMove). Behind a seam so tests count the requests without a window
// manager.
#pragma once

#include <memory>

class QWidget;

namespace platform::ui {

class ISystemMove
{
public:
    virtual ~ISystemMove() = default;
    // Asks the window system to move the top-level window under the pointer; false when it
    // cannot.
    virtual bool StartSystemMove(QWidget& window) = 0;
};

// The one in use; the window system's own unless a test installed another.
ISystemMove& SystemMove();
// Installs a replacement (null restores the window system's); returns the previous one.
std::shared_ptr<ISystemMove> SetSystemMove(std::shared_ptr<ISystemMove> replacement);

} // namespace platform::ui
