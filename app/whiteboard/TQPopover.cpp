/*
 * Wraps a controller's view in a popup window that is made once and then shown and hidden as often
 * as needed. The view becomes a child of that window, so destroying the popover deletes the view
 * too. Closing only hides the window, which keeps the view for the next showing.
 */
#include "whiteboard/TQPopover.h"

#include <QVBoxLayout>

namespace whiteboard {

namespace {

// The light appearance: fixed colours, so a dark desktop theme does not darken the pictures.
void ApplyLightAppearance(QWidget& window)
{
    QPalette light = window.palette();
    light.setColor(QPalette::Window, QColor(246, 246, 246));
    light.setColor(QPalette::Button, QColor(246, 246, 246));
    light.setColor(QPalette::WindowText, QColor(30, 30, 30));
    window.setPalette(light);
    window.setAutoFillBackground(true);
}

} // namespace

TQPopover::TQPopover(TQViewController& content)
{
    auto* window = new QWidget(nullptr, Qt::Popup);
    window->setObjectName(QStringLiteral("TQPopover"));
    ApplyLightAppearance(*window);
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(6, 6, 6, 6);
    column->addWidget(content.view());
    window->adjustSize();
    m_window = window;
}

TQPopover::~TQPopover()
{
    delete m_window.data();
}

void TQPopover::showRelativeToMaxXEdge(QWidget& view)
{
    if (!m_window)
        return;
    // Sized first, since the content may have changed and the height is used below to centre the
    // window.
    m_window->adjustSize();
    // The middle of the right edge: a 40 by 40 view at global 100, 200 gives 140, 220, and a
    // popover 120 high then goes to 140, 160.
    const QPoint edge = view.mapToGlobal(QPoint(view.width(), view.height() / 2));
    m_window->move(edge.x(), edge.y() - m_window->height() / 2);
    m_window->show();
    m_window->raise();
}

void TQPopover::close()
{
    if (m_window)
        m_window->hide();
}

bool TQPopover::isShown() const
{
    return m_window && m_window->isVisible();
}

} // namespace whiteboard
