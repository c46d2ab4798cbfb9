// The table view.
#include "uikit/TQTableView.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

TQTableView::TQTableView(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

void TQTableView::ReportRow(int row)
{
    if (row == -1)
        return;
    if (TQTableViewDelegate* delegate = m_delegate.Get())
        delegate->menuWhenRClickedInRow(this, row);
}

void TQTableView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    // A right press arrives again as a context-menu event, which reports it.
    if (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier))
        ReportRow(rowAt(event->position().toPoint().y()));
    QTableView::mousePressEvent(event);
}

void TQTableView::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() == QContextMenuEvent::Mouse)
        ReportRow(rowAt(event->pos().y()));
    // Taken, so that no parent shows a menu of its own.
    event->accept();
}
