/*
 * Paints the room table's cells: the delegate asks its owner for the row's view, which decides
 * fill and text colour, and then draws the cell's text over it.
 */
#include "shell/rooms/TQRoomListRowView.h"

#include <QAbstractItemView>
#include <QPainter>

void TQRoomListRowView::drawBackground(QPainter& painter, const QRect& bounds, bool highlightNone) const
{
    // Without a fill the white text of a selected row still applies, since textColor does not look
    // at highlightNone.
    if (highlightNone || !m_selected)
        return;
    painter.fillRect(bounds, SelectedFill());
}

QColor TQRoomListRowView::textColor(int column) const
{
    if (m_selected)
        return QColor(Qt::white);
    return column == 0 ? QColor(58, 69, 84) : QColor(107, 126, 157);
}

TQRoomListCellDrawer::TQRoomListCellDrawer(RowViewOf rowViewOf, QObject* parent)
    : QStyledItemDelegate(parent), m_rowViewOf(std::move(rowViewOf))
{
}

void TQRoomListCellDrawer::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Stands in for a row without a view and lives just for this call.
    TQRoomListRowView notSelected;
    const TQRoomListRowView* row = m_rowViewOf ? m_rowViewOf(index.row()) : nullptr;
    if (!row)
        row = &notSelected;
    const auto* table = qobject_cast<const QAbstractItemView*>(option.widget);
    const bool highlightNone = table && table->selectionMode() == QAbstractItemView::NoSelection;
    painter->save();
    row->drawBackground(*painter, option.rect, highlightNone);
    painter->setPen(row->textColor(index.column()));
    painter->setFont(option.font);
    // Six pixels stay free on each side, so a 90 pixel column leaves 78 for the text before it is
    // elided.
    const QRect textRect = option.rect.adjusted(6, 0, -6, 0);
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                      option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
    painter->restore();
}
