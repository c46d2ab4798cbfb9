// A row of switch items of which one is active: the login window's account / anonymous switch
// and the participant panel's tabs. Items are made by addItem and kept for the control's life;
// a separator of spaceWidth in spaceColor stands between neighbours.
#pragma once

#include "uikit/buttons/TQSwitchButtonItem.h"

#include "platform/ui/WeakDelegate.h"

#include <QColor>
#include <QList>
#include <QWidget>

class TQSwitchCtrlDelegate
{
public:
    virtual ~TQSwitchCtrlDelegate() = default;
    virtual void onActive(qint64 index) = 0;
};

class TQSwitchCtrl : public QWidget, public TQSwitchButtonItemDelegate
{
public:
    // Loaded from a layout file.
    explicit TQSwitchCtrl(QWidget* parent = nullptr);
    // Created in code at a y-up frame in its parent.
    TQSwitchCtrl(const QRectF& frame, QWidget* parent);

    // Appends an item of that width after the last one, as high as the control less the top and
    // bottom paddings; null, adding nothing, for width 0.
    TQSwitchButtonItem* addItem(qint64 width);
    // Activates the item at index (telling the delegate, also when it already was active);
    // nothing for an index that is not below the number of items.
    void setActive(qint64 index);
    qint64 ActiveIndex() const { return m_activeIndex; }
    void setTitle(qint64 index, const QString& title);

    // From an item that became active: the others go back to normal and the delegate learns
    // the item's index.
    void onItemChange(TQSwitchButtonItem* item) override;

    const QList<TQSwitchButtonItem*>& items() const { return m_items; }
    qint64 int_ActiveIndex() const { return m_activeIndex; }
    void setInt_ActiveIndex(qint64 index) { m_activeIndex = index; }
    qint64 padding_left() const { return m_paddingLeft; }
    void setPadding_left(qint64 padding) { m_paddingLeft = padding; }
    qint64 padding_top() const { return m_paddingTop; }
    void setPadding_top(qint64 padding) { m_paddingTop = padding; }
    // Stored only: nothing is laid out against the right edge.
    qint64 padding_right() const { return m_paddingRight; }
    void setPadding_right(qint64 padding) { m_paddingRight = padding; }
    qint64 padding_bottom() const { return m_paddingBottom; }
    void setPadding_bottom(qint64 padding) { m_paddingBottom = padding; }
    qint64 spaceWidth() const { return m_spaceWidth; }
    void setSpaceWidth(qint64 width) { m_spaceWidth = width; }
    const QColor& spaceColor() const { return m_spaceColor; }
    void setSpaceColor(const QColor& color) { m_spaceColor = color; }
    const QColor& bgColor() const { return m_bgColor; }
    void setBgColor(const QColor& color) { m_bgColor = color; }

    // Not owned; the reference empties when the delegate (a QObject) goes.
    TQSwitchCtrlDelegate* ctrlDelegate() const { return m_delegate.Get(); }
    void setCtrlDelegate(TQSwitchCtrlDelegate* delegate) { m_delegate.Set(delegate); }

    // The separators drawn before every item but the first, y-up in the control; none with
    // fewer than two items or a space narrower than 1.
    QList<QRectF> separatorRects() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<TQSwitchButtonItem*> m_items;
    qint64 m_activeIndex = 0;
    qint64 m_paddingLeft = 0;
    qint64 m_paddingTop = 0;
    qint64 m_paddingRight = 0;
    qint64 m_paddingBottom = 0;
    qint64 m_spaceWidth = 0;
    QColor m_spaceColor{0, 0, 255};
    QColor m_bgColor{Qt::white};
    platform::ui::WeakDelegate<TQSwitchCtrlDelegate> m_delegate;
};
