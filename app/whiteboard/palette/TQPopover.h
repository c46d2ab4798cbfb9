// A pop-over: a small pop-up window that shows a view controller's view beside a button and
// closes as soon as the user presses anywhere else (the pop-up grabs the pointer while it is up),
// or presses Escape. It is transient: a press elsewhere in the program closes it and goes on to
// what lies under the pointer as well, so that a press on a page both closes the pop-over and
// starts a shape there. It has the light appearance whatever the desktop's theme. Main thread
// only.
#pragma once

#include "uikit/windows/TQViewController.h"

#include <QPointer>
#include <QWidget>

namespace whiteboard {

class TQPopover final
{
public:
    // The controller's view moves into the pop-over, which owns it from then on; the
    // controller must outlive the pop-over.
    explicit TQPopover(TQViewController& content);
    ~TQPopover();
    TQPopover(const TQPopover&) = delete;
    TQPopover& operator=(const TQPopover&) = delete;

    // Opens the pop-over with its left edge on the right edge of the view, centred on the
    // view's height, or brings it back there when it is already open.
    void showRelativeToMaxXEdge(QWidget& view);
    void close();
    bool isShown() const;
    // The pop-up window (tests and screenshots).
    QWidget* window() const { return m_window; }

private:
    QPointer<QWidget> m_window;
};

} // namespace whiteboard
