// Context menus: a menu popped up for a view at a point of the view's window, and closed again
// from code. The pop-up goes through a presenter, so that a test sees which menu opened where
// and picks its items itself instead of a person doing so on the screen.
#pragma once

#include <QPoint>
#include <QPointF>

class QMenu;
class QWidget;

namespace platform::ui {

class IMenuPresenter
{
public:
    virtual ~IMenuPresenter() = default;
    // Shows the menu for the view with its top-left corner at the global point; returns at once.
    virtual void PopUp(QMenu& menu, QWidget& view, const QPoint& globalPoint) = 0;
};

// Pops the menu up as the context menu of the view at a y-up point of the view's window.
void PopUpContextMenu(QMenu& menu, QWidget& view, const QPointF& windowPoint);

// Closes the menu when it is open, as when its tracking is cancelled.
void CancelTracking(QMenu& menu);

// Puts a presenter in place of the screen's for as long as it lives (tests). Not nested across
// threads: main thread only, like the menus.
class ScopedMenuPresenter
{
public:
    explicit ScopedMenuPresenter(IMenuPresenter& presenter);
    ~ScopedMenuPresenter();
    ScopedMenuPresenter(const ScopedMenuPresenter&) = delete;
    ScopedMenuPresenter& operator=(const ScopedMenuPresenter&) = delete;

private:
    IMenuPresenter* m_previous;
};

} // namespace platform::ui
