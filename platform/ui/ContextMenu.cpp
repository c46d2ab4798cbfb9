/*
 * Pops context menus up through the installed presenter, or on the screen when there is none;
 * ScopedMenuPresenter swaps that one shared pointer and puts it back.
 */
#include "platform/ui/ContextMenu.h"

#include <QMenu>
#include <QWidget>

namespace platform::ui {

namespace {

IMenuPresenter*& InstalledMenuPresenter()
{
    static IMenuPresenter* presenter = nullptr;
    return presenter;
}

} // namespace

void PopUpContextMenu(QMenu& menu, QWidget& view, const QPointF& windowPoint)
{
    QWidget* window = view.window();
    // Qt counts y downwards: in a window 600 high, a y-up 450 becomes 150 below the top.
    const QPoint inWindow(static_cast<int>(windowPoint.x()), static_cast<int>(window->height() - windowPoint.y()));
    const QPoint global = window->mapToGlobal(inWindow);
    if (IMenuPresenter* presenter = InstalledMenuPresenter())
    {
        presenter->PopUp(menu, view, global);
        return;
    }
    // Not modal: the menu's choice arrives through its actions while the event loop runs on.
    menu.popup(global);
}

void CancelTracking(QMenu& menu)
{
    if (menu.isVisible())
        menu.close();
}

ScopedMenuPresenter::ScopedMenuPresenter(IMenuPresenter& presenter)
    : m_previous(InstalledMenuPresenter())
{
    InstalledMenuPresenter() = &presenter;
}

ScopedMenuPresenter::~ScopedMenuPresenter()
{
    // Nested scopes have to end in reverse order, or a presenter already gone could be put back.
    InstalledMenuPresenter() = m_previous;
}

} // namespace platform::ui
