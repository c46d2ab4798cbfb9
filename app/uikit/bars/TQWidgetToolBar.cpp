// The tool bar.
#include "uikit/bars/TQWidgetToolBar.h"

#include "uikit/KitPainting.h"

#include "platform/ui/Geometry.h"

#include <QPaintEvent>

#include <cmath>

// Keeps the items in a list whose order is their order on screen. A layout walks it twice: the
// first pass divides the spare width among the stretching gaps, the second moves a running x along
// the row and sets the frames. setFrame runs a layout each time, a resize only when the size
// differs from the one last laid out. After adding items, removing them or changing paddings, the
// caller therefore needs setFrame, even with an unchanged frame.
TQWidgetToolBar::TQWidgetToolBar(QWidget* parent) : QWidget(parent), BarPaddings(4, 0, 4, 0, 5) {}

TQWidgetToolBar::TQWidgetToolBar(const QRectF& frame, QWidget* parent)
    : QWidget(parent), BarPaddings(4, 0, 4, 0, 5)
{
    platform::ui::SetFrame(*this, frame);
}

TQWidgetToolBarItem* TQWidgetToolBar::addToolBarItem(qint64 width, qint64 high)
{
    auto* item = new TQWidgetToolBarItem(QRectF(0, 0, width, high), this);
    addItem(item, false);
    return item;
}

TQWidgetToolBarSpaceItem* TQWidgetToolBar::AddSpace(qint64 width, qint64 high, bool fliex)
{
    auto* gap = new TQWidgetToolBarSpaceItem(this);
    // The place is worked out before the gap joins the list: getNewItemRect measures from the last
    // item, which would otherwise be the gap itself.
    platform::ui::SetFrame(*gap, getNewItemRect(width, high));
    gap->setBFliex(fliex);
    addItem(gap, true);
    return gap;
}

TQWidgetToolBarSpaceItem* TQWidgetToolBar::addToolBarItemOfSpace(qint64 width, qint64 high)
{
    return AddSpace(width, high, false);
}

TQWidgetToolBarSpaceItem* TQWidgetToolBar::addToolBarItemOfFliexSpace(qint64 width, qint64 high)
{
    return AddSpace(width, high, true);
}

TQWidgetToolBarItemBase* TQWidgetToolBar::addItem(TQWidgetToolBarItemBase* item, bool)
{
    if (!item)
        return nullptr;
    m_items.append(item);
    if (item->parentWidget() != this)
        item->setParent(this);
    // Comes after setParent, which hides a widget.
    item->show();
    return item;
}

QRectF TQWidgetToolBar::getNewItemRect(qint64 width, qint64 high) const
{
    qreal x = m_paddingLeft;
    if (!m_items.isEmpty())
    {
        // Reads the frame as it stands: a last item at x 4, 50 wide, with a space of 5 puts the
        // new one at 59.
        const QRectF last = platform::ui::Frame(*m_items.last());
        x = last.x() + last.width() + m_spaceWidth;
    }
    return QRectF(x, m_paddingBottom, width, high);
}

// The list holds plain pointers and does not notice a deletion, so take an item off here before
// deleting it.
qint64 TQWidgetToolBar::removeToolBarItem(TQWidgetToolBarItemBase* item)
{
    const qsizetype index = m_items.indexOf(item);
    if (index < 0)
        return -1;
    m_items.removeAt(index);
    // Off the bar, it must neither show nor take clicks; deleting it is its owner's choice.
    item->hide();
    return m_items.size();
}

void TQWidgetToolBar::setPadding(qint64 left, qint64 top, qint64 right, qint64 bottom)
{
    m_paddingLeft = left;
    m_paddingTop = top;
    m_paddingRight = right;
    m_paddingBottom = bottom;
}

void TQWidgetToolBar::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

bool TQWidgetToolBar::IsStretching(const TQWidgetToolBarItemBase& item)
{
    // Buttons derive from the gap class and pass the cast too, so the flag decides.
    const auto* gap = dynamic_cast<const TQWidgetToolBarSpaceItem*>(&item);
    return gap && gap->bFliex();
}

void TQWidgetToolBar::resetFliexSize(const QRectF& frame)
{
    qint64 remaining = static_cast<qint64>(std::trunc(frame.width()));
    qint64 stretching = 0;
    for (const TQWidgetToolBarItemBase* item : m_items)
    {
        // Each item costs a space, the last one included. A bar 400 wide with paddings of 4,
        // spaces of 5, two buttons of 50 and one stretching gap leaves 400 - 115 - 8 = 277 for the
        // gap.
        remaining -= m_spaceWidth;
        if (IsStretching(*item))
            ++stretching;
        else
            remaining -= item->width();
    }
    // Not clamped: fixed items that fill the bar leave a zero or negative stretch.
    m_fliexSize = stretching == 0 ? 0 : (remaining - m_paddingLeft - m_paddingRight) / stretching;
}

void TQWidgetToolBar::setItemFrame(const QRectF&)
{
    qint64 x = m_paddingLeft;
    for (TQWidgetToolBarItemBase* item : m_items)
    {
        QRectF frame = platform::ui::Frame(*item);
        // A widget cannot be narrower than nothing, but the next item still moves by the
        // stretch as computed, negative or not.
        qreal width = frame.width();
        if (IsStretching(*item))
            width = m_fliexSize;
        frame = QRectF(x, m_paddingTop, std::max<qreal>(width, 0), frame.height());
        platform::ui::SetFrame(*item, frame);
        // With x at 100, a stretch of -10 and a space of 5, the gap gets width 0 and the next item
        // starts at 95.
        x = static_cast<qint64>(std::trunc(x + width)) + m_spaceWidth;
    }
    m_laidOutSize = size();
}

void TQWidgetToolBar::LayOut()
{
    const QRectF frame = platform::ui::Frame(*this);
    // Must run first: setItemFrame reads the stretch stored here.
    resetFliexSize(frame);
    setItemFrame(frame);
}

void TQWidgetToolBar::setFrame(const QRectF& frame)
{
    platform::ui::SetFrame(*this, frame);
    LayOut();
}

void TQWidgetToolBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (size() != m_laidOutSize)
        LayOut();
}

void TQWidgetToolBar::paintEvent(QPaintEvent* event)
{
    uikit::FillArea(*this, event->rect(), m_backgroundColor);
}
