// The switch control.
#include "uikit/buttons/TQSwitchCtrl.h"

#include "platform/ui/Geometry.h"

#include <QPainter>

// Lays out switch items from left to right and keeps one active at a time. A press on an item or a
// call to setActive() ends in the item's setState(kActive), which calls back onItemChange(); that
// resets the others, records the index and tells the control's delegate. Paddings, spacing and the
// control's height are read when an item is added, so set them before addItem().
TQSwitchCtrl::TQSwitchCtrl(QWidget* parent) : QWidget(parent) {}

TQSwitchCtrl::TQSwitchCtrl(const QRectF& frame, QWidget* parent) : QWidget(parent)
{
    platform::ui::SetFrame(*this, frame);
}

TQSwitchButtonItem* TQSwitchCtrl::addItem(qint64 width)
{
    if (width == 0)
        return nullptr;
    qreal x = m_paddingLeft;
    if (!m_items.isEmpty())
    {
        const QRectF previous = platform::ui::Frame(*m_items.last());
        // With left padding 4, spacing 2 and widths 60 and 80, the items start at 4 and 66, and a
        // third would start at 148.
        x = previous.x() + previous.width() + m_spaceWidth;
    }
    const QRectF frame(x, m_paddingTop, width, height() - m_paddingTop - m_paddingBottom);
    // The control is the Qt parent and so deletes the item; callers must not delete the returned
    // pointer, which also stays in m_items.
    auto* item = new TQSwitchButtonItem(frame, this);
    item->setItemDelegate(this);
    // A child created after its parent became visible stays hidden until it is shown explicitly.
    item->show();
    m_items.append(item);
    update();
    return item;
}

void TQSwitchCtrl::setActive(qint64 index)
{
    if (index < 0 || index >= m_items.size())
        return;
    m_activeIndex = index;
    // The item's activation comes back through onItemChange, which tells the delegate.
    m_items[index]->setState(TQSwitchButtonItem::kActive);
}

void TQSwitchCtrl::setTitle(qint64 index, const QString& title)
{
    if (index >= 0 && index < m_items.size())
        m_items[index]->setText(title);
}

void TQSwitchCtrl::onItemChange(TQSwitchButtonItem* item)
{
    const qsizetype index = m_items.indexOf(item);
    if (index < 0)
        return;
    // The others are reset before the delegate is told, so onActive() already finds them normal.
    for (TQSwitchButtonItem* other : m_items)
    {
        if (other != item)
            other->reset();
    }
    m_activeIndex = index;
    if (TQSwitchCtrlDelegate* delegate = m_delegate.Get())
        delegate->onActive(m_activeIndex);
}

QList<QRectF> TQSwitchCtrl::separatorRects() const
{
    QList<QRectF> rects;
    if (m_items.size() < 2 || m_spaceWidth < 1)
        return rects;
    const qreal h = height();
    for (qsizetype i = 1; i < m_items.size(); ++i)
    {
        // Read from the item's real frame, so the separator fills the gap to its left: an item at
        // 66 with spacing 2 gives 64 to 66.
        const qreal x = platform::ui::Frame(*m_items[i]).x();
        rects.append(QRectF(x - m_spaceWidth, m_paddingTop, m_spaceWidth,
                            h - m_paddingTop - m_paddingBottom));
    }
    return rects;
}

void TQSwitchCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_bgColor);
    for (const QRectF& separator : separatorRects())
        painter.fillRect(platform::ui::FlipRect(separator, height()), m_spaceColor);
}
