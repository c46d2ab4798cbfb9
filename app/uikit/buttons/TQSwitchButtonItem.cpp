// The switch item.
#include "uikit/buttons/TQSwitchButtonItem.h"

#include "uikit/KitPainting.h"

#include "platform/ui/Geometry.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

// Shows one item of a switch, with a picture and caption colour chosen by state, and reports its
// activation to a delegate. A left press on an inactive item goes through setState(kActive), which
// stores the state and then calls onItemChange() synchronously. Hovering writes m_state directly
// and is ignored while the item is active, so an active item stays so until reset() or setState()
// changes it.
TQSwitchButtonItem::TQSwitchButtonItem(const QRectF& frame, QWidget* parent) : QWidget(parent)
{
    platform::ui::SetFrame(*this, frame);
}

void TQSwitchButtonItem::setState(int state)
{
    m_state = state;
    update();
    // Only activation is reported, so a delegate may call reset() on other items from inside
    // onItemChange() without being called back.
    if (state == kActive)
    {
        if (TQSwitchButtonItemDelegate* delegate = m_delegate.Get())
            delegate->onItemChange(this);
    }
}

void TQSwitchButtonItem::reset()
{
    if (m_state != kNormal)
        setState(kNormal);
}

void TQSwitchButtonItem::setText(const QString& text)
{
    m_text = text;
    update();
}

void TQSwitchButtonItem::setTextColor(const QColor& color, const QColor& activeColor)
{
    m_textColor = color;
    m_textActiveColor = activeColor;
    update();
}

void TQSwitchButtonItem::setImage(const QPixmap& normal, const QPixmap& hot, const QPixmap& active)
{
    m_imgNormal = normal;
    m_imgHot = hot;
    m_imgActive = active;
}

QRectF TQSwitchButtonItem::captionRect() const
{
    const qreal w = width();
    const qreal h = height();
    // Absolute placement insets the item by both margins: a 100 by 40 item with margins (10, 4)
    // and (6, 8) gives x 10, y 4, width 84, height 28.
    if (m_textAbsolute)
        return QRectF(m_marginLeftTop.x(), m_marginLeftTop.y(),
                      w - m_marginLeftTop.x() - m_marginRightBottom.x(),
                      h - m_marginLeftTop.y() - m_marginRightBottom.y());
    // Truncated first, then halved as an integer: a 40-high item with 13-point text gives 12.
    const qint64 q = static_cast<qint64>(std::trunc(h - m_textSize - 2)) / 2;
    // In the 40-high example the band is 15 high and covers 12 to 27, counted from the bottom.
    return QRectF(0, q, w, m_textSize + 2);
}

void TQSwitchButtonItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A state number other than kHot or kActive gets the normal picture.
    const QPixmap& picture = m_state == kActive ? m_imgActive
                             : m_state == kHot  ? m_imgHot
                                                : m_imgNormal;
    uikit::DrawStretched(painter, picture, rect());
    if (m_text.isEmpty())
        return;
    QColor colour = m_state == kActive ? m_textActiveColor : m_textColor;
    // setTextColor() accepts invalid colours, so the fallback to white is made here, at drawing
    // time.
    if (!colour.isValid())
        colour = Qt::white;
    // captionRect() counts y upwards and the painter downwards: the band at 12, 15 high in a
    // 40-high item, starts 13 from the top.
    uikit::DrawCentredText(painter, m_text, platform::ui::FlipRect(captionRect(), height()),
                           static_cast<qreal>(m_textSize), colour);
}

void TQSwitchButtonItem::enterEvent(QEnterEvent* event)
{
    if (m_state != kActive)
    {
        m_state = kHot;
        update();
    }
    QWidget::enterEvent(event);
}

void TQSwitchButtonItem::leaveEvent(QEvent* event)
{
    if (m_state != kActive)
    {
        m_state = kNormal;
        update();
    }
    QWidget::leaveEvent(event);
}

void TQSwitchButtonItem::mousePressEvent(QMouseEvent* event)
{
    // The switch acts on the mouse-down of the main button; the release is not looked at.
    if (event->button() != Qt::LeftButton)
    {
        QWidget::mousePressEvent(event);
        return;
    }
    // Pressing the active item again does not notify the delegate, whereas a direct
    // setState(kActive) does so on each call.
    if (m_state != kActive)
        setState(kActive);
    event->accept();
}
