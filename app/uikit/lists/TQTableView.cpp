// The table view.
#include "uikit/lists/TQTableView.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>

TQTableView::TQTableView(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

void TQTableView::focusInEvent(QFocusEvent* event)
{
    // Qt makes the first row current, and frames it, when the focus comes to a view without a
    // current row. A meeting window that takes the focus as it opens then framed its first
    // participant or not, as the list had its rows by then or not.
    const bool hadCurrent = currentIndex().isValid();
    QTableView::focusInEvent(event);
    const bool byKeyboard = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (!hadCurrent && !byKeyboard && currentIndex().isValid() && selectionModel())
        selectionModel()->clearCurrentIndex();
}

void TQTableView::ReportRow(int row)
{
    if (row == -1)
        return;
    if (TQTableViewDelegate* delegate = m_delegate.Get())
        delegate->menuWhenRClickedInRow(this, row);
}

namespace {

QMouseEvent WithoutControl(const QMouseEvent& event)
{
    return QMouseEvent(event.type(), event.position(), event.scenePosition(),
                       event.globalPosition(), event.button(), event.buttons(),
                       event.modifiers() & ~Qt::ControlModifier, event.pointingDevice());
}

} // namespace

void TQTableView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    // A right press arrives again as a context-menu event, which reports it.
    m_secondaryClick =
        event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier);
    if (!m_secondaryClick)
    {
        QTableView::mousePressEvent(event);
        return;
    }
    ReportRow(rowAt(event->position().toPoint().y()));
    QMouseEvent plain = WithoutControl(*event);
    QTableView::mousePressEvent(&plain);
    event->setAccepted(plain.isAccepted());
}

void TQTableView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_secondaryClick)
    {
        QTableView::mouseReleaseEvent(event);
        return;
    }
    m_secondaryClick = false;
    QMouseEvent plain = WithoutControl(*event);
    QTableView::mouseReleaseEvent(&plain);
    event->setAccepted(plain.isAccepted());
}

void TQTableView::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() == QContextMenuEvent::Mouse)
        ReportRow(rowAt(event->pos().y()));
    // Taken, so that no parent shows a menu of its own.
    event->accept();
}
