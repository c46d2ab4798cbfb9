// How one row of the room list is drawn. The table keeps one row view per row; the row knows its
// number and whether it is drawn selected, which the window may set apart from the table's own
// selection (the first room is drawn selected while nothing is selected). A selected row is
// filled over its whole bounds and its texts are white; otherwise the name and the user count
// have colours of their own.
#pragma once

#include <QColor>
#include <QRect>
#include <QStyledItemDelegate>

#include <functional>

class QPainter;

class TQRoomListRowView
{
public:
    static QColor SelectedFill() { return QColor(9, 81, 208); }

    qint64 rowIndex() const { return m_rowIndex; }
    void setRowIndex(qint64 row) { m_rowIndex = row; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }

    // The fill of a selected row; nothing when the table draws no selection.
    void drawBackground(QPainter& painter, const QRect& bounds, bool highlightNone) const;
    // The text colour of a column (0 the room's name, 1 its user count).
    QColor textColor(int column) const;

private:
    qint64 m_rowIndex = -1;
    bool m_selected = false;
};

// Draws the room table's cells through the row view of each row, which the owner hands out by
// row number (null: drawn as not selected).
class TQRoomListCellDrawer final : public QStyledItemDelegate
{
public:
    using RowViewOf = std::function<const TQRoomListRowView*(int row)>;
    TQRoomListCellDrawer(RowViewOf rowViewOf, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    RowViewOf m_rowViewOf;
};
