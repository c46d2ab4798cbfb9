// The participant lists' table: a right-click or a Control-click on a row goes to the delegate,
// which pops up its own menu; the table shows none. A click anywhere gives it the focus. The
// focus that comes with its window marks no row current (a Tab into the table marks the first,
// as in any Qt view).
#pragma once

#include "platform/ui/WeakDelegate.h"

#include <QTableView>

class TQTableView;

class TQTableViewDelegate
{
public:
    virtual ~TQTableViewDelegate() = default;
    virtual void menuWhenRClickedInRow(TQTableView* table, qint64 row) = 0;
};

class TQTableView : public QTableView
{
public:
    // Rows are what is clicked and selected.
    explicit TQTableView(QWidget* parent = nullptr);

    // Not owned; the reference empties when the delegate (a QObject) goes.
    TQTableViewDelegate* tqTableViewDelegate() const { return m_delegate.Get(); }
    void setTqTableViewDelegate(TQTableViewDelegate* delegate) { m_delegate.Set(delegate); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void ReportRow(int row);

    // A Control-click is the secondary click here, not Qt's toggle of the selection: the view
    // sees its press and release without Control, so that it selects the row.
    bool m_secondaryClick = false;

    platform::ui::WeakDelegate<TQTableViewDelegate> m_delegate;
};
