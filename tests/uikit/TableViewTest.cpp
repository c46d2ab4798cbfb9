// The table view: a Control-click or right-click on a row reaches the delegate once (and the
// row is selected), one below the rows reaches nobody, and no menu goes up to the parent. The
// focus marks a row current only when a Tab brings it.
#include "uikit/lists/TQTableView.h"

#include "UikitTestSupport.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QStandardItemModel>

namespace tabletest {

class RowRecorder final : public QObject, public TQTableViewDelegate
{
public:
    void menuWhenRClickedInRow(TQTableView* table, qint64 row) override
    {
        tables.append(table);
        rows.append(row);
    }
    QList<TQTableView*> tables;
    QList<qint64> rows;
};

// A parent that counts the context menus that reach it.
class MenuCountingWindow final : public QWidget
{
public:
    int menus = 0;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        ++menus;
        event->accept();
    }
};

class TableViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(300, 240);
        model.setRowCount(3);
        model.setColumnCount(2);
        for (int row = 0; row < 3; ++row)
            model.setItem(row, 0, new QStandardItem(QStringLiteral("user %1").arg(row)));
        table = new TQTableView(&window);
        table->setGeometry(0, 0, 300, 240);
        table->setModel(&model);
        table->verticalHeader()->hide();
        table->horizontalHeader()->hide();
        table->setTqTableViewDelegate(&recorder);
        auto* other = new QWidget(&window);
        other->setFocusPolicy(Qt::StrongFocus);
        other->setGeometry(0, 0, 1, 1);
        ASSERT_TRUE(uikittest::ShowExposed(window));
        other->setFocus();
    }
    // A point of a row, in the window, where the window system's input is given.
    QPoint InRow(int row) const
    {
        const QRect cell = table->visualRect(model.index(row, 0));
        return table->viewport()->mapTo(&window, cell.center());
    }
    QPoint BelowRows() const
    {
        return table->viewport()->mapTo(
            &window, QPoint(50, table->visualRect(model.index(2, 0)).bottom() + 40));
    }
    QList<int> SelectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex& index : table->selectionModel()->selectedRows())
            rows.append(index.row());
        return rows;
    }

    MenuCountingWindow window;
    QStandardItemModel model;
    TQTableView* table = nullptr;
    RowRecorder recorder;
};

TEST_F(TableViewTest, AControlClickOnARowReachesTheDelegateOnceAndSelectsIt)
{
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::ControlModifier, InRow(1));
    EXPECT_EQ(recorder.rows, (QList<qint64>{1}));
    EXPECT_EQ(recorder.tables, (QList<TQTableView*>{table}));
    EXPECT_EQ(SelectedRows(), (QList<int>{1}));
    EXPECT_EQ(window.focusWidget(), table);
    EXPECT_EQ(window.menus, 0);

    // Again on the selected row: reported again, and it stays selected (Control does not
    // toggle the selection here).
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::ControlModifier, InRow(1));
    EXPECT_EQ(recorder.rows, (QList<qint64>{1, 1}));
    EXPECT_EQ(SelectedRows(), (QList<int>{1}));
    // On another row: that row alone.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::ControlModifier, InRow(2));
    EXPECT_EQ(SelectedRows(), (QList<int>{2}));
}

TEST_F(TableViewTest, ARightClickOnARowReachesTheDelegateOnceAndNoMenuGoesUp)
{
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, InRow(2));
    EXPECT_EQ(recorder.rows, (QList<qint64>{2}));
    EXPECT_EQ(window.menus, 0);
}

TEST_F(TableViewTest, ClicksBelowTheRowsReachNobody)
{
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, BelowRows());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::ControlModifier, BelowRows());
    EXPECT_TRUE(recorder.rows.isEmpty());
    EXPECT_EQ(window.menus, 0);
    // The press still took the focus.
    EXPECT_EQ(window.focusWidget(), table);
}

TEST_F(TableViewTest, APlainClickSelectsWithoutTheDelegate)
{
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, InRow(0));
    EXPECT_TRUE(recorder.rows.isEmpty());
    EXPECT_EQ(SelectedRows(), (QList<int>{0}));
}

TEST_F(TableViewTest, OnlyAFocusByTheKeyboardMarksTheFirstRowCurrent)
{
    const struct
    {
        Qt::FocusReason reason;
        int current;
    } cases[] = {
        {Qt::ActiveWindowFocusReason, -1},
        {Qt::OtherFocusReason, -1},
        {Qt::TabFocusReason, 0},
        {Qt::BacktabFocusReason, 0},
    };
    for (const auto& focus : cases)
    {
        // A table of its own: Qt marks a row on the focus only in a view that never had one.
        auto* fresh = new TQTableView(&window);
        fresh->setModel(&model);
        fresh->setGeometry(0, 0, 300, 240);
        fresh->show();
        // The event itself: setFocus sends none while the test's window is not the active one.
        QFocusEvent focusIn(QEvent::FocusIn, focus.reason);
        QCoreApplication::sendEvent(fresh, &focusIn);
        EXPECT_EQ(fresh->currentIndex().row(), focus.current) << focus.reason;
        delete fresh;
    }
    // A row made current before stays current.
    table->setCurrentIndex(model.index(2, 0));
    QFocusEvent focusIn(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(table, &focusIn);
    EXPECT_EQ(table->currentIndex().row(), 2);
}

} // namespace tabletest
