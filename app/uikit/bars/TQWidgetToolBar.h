// The meeting window's tool bar: a row of buttons and gaps from the left, each gap after an
// item spaceWidth wide, the stretching gaps sharing what the fixed items leave. A change of the
// bar's frame recomputes the stretch and lays the items out again; adding or removing an item
// does not.
#pragma once

#include "uikit/bars/BarPaddings.h"
#include "uikit/bars/TQWidgetToolBarItem.h"

#include <QColor>
#include <QList>
#include <QSize>
#include <QWidget>

class TQWidgetToolBar : public QWidget, public BarPaddings
{
public:
    // Loaded from a layout file.
    explicit TQWidgetToolBar(QWidget* parent = nullptr);
    // Created in code at a y-up frame in its parent.
    TQWidgetToolBar(const QRectF& frame, QWidget* parent);

    // A button with the frame (0, 0, width, height), placed by the next layout.
    TQWidgetToolBarItem* addToolBarItem(qint64 width, qint64 high);
    // A fixed gap placed at once after the last item.
    TQWidgetToolBarSpaceItem* addToolBarItemOfSpace(qint64 width, qint64 high);
    // The same, stretching.
    TQWidgetToolBarSpaceItem* addToolBarItemOfFliexSpace(qint64 width, qint64 high);
    // Appends a non-null item and makes it a child; the flag is not used.
    TQWidgetToolBarItemBase* addItem(TQWidgetToolBarItemBase* item, bool bSpace);
    // y-up: after the last item and its space, or at the left padding on an empty bar.
    QRectF getNewItemRect(qint64 width, qint64 high) const;
    // Drops the item (hidden, still a child of the bar) and answers how many are left, or -1
    // when it is not on the bar. No layout follows.
    qint64 removeToolBarItem(TQWidgetToolBarItemBase* item);
    // No layout follows.
    void setPadding(qint64 left, qint64 top, qint64 right, qint64 bottom);

    // Applies the y-up frame, then the stretch and the layout.
    void setFrame(const QRectF& frame);
    // The stretch width for a bar of that width.
    void resetFliexSize(const QRectF& frame);
    void setItemFrame(const QRectF& frame);

    const QList<TQWidgetToolBarItemBase*>& items() const { return m_items; }
    qint64 int_FliexSize() const { return m_fliexSize; }
    void setInt_FliexSize(qint64 size) { m_fliexSize = size; }
    const QColor& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TQWidgetToolBarSpaceItem* AddSpace(qint64 width, qint64 high, bool fliex);
    static bool IsStretching(const TQWidgetToolBarItemBase& item);
    void LayOut();

    QList<TQWidgetToolBarItemBase*> m_items;
    qint64 m_fliexSize = 0;
    QColor m_backgroundColor;
    // The size the items were last laid out for: a resize to another size (the window's) lays
    // them out again, the one Qt delivers late for a bar shown after setFrame does not.
    QSize m_laidOutSize;
};
