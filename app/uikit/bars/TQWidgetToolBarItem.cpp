// The tool-bar button.
#include "uikit/bars/TQWidgetToolBarItem.h"

#include "uikit/KitPainting.h"

#include "platform/ui/Geometry.h"
#include "platform/ui/PictureStore.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {

// Runs a button whose single state value both picks the picture and gates the mouse. Entering,
// leaving and pressing move the state unless it is disabled, and a left release in the pressed
// state may report to the delegate. Each state change asks for a redraw, and painting puts the
// picture down first, then the caption, then the badge. Caption and badge rectangles are kept y-up
// and flipped only when drawn.
constexpr qreal kNoticeSize = 24;

} // namespace

TQWidgetToolBarItem::TQWidgetToolBarItem(const QRectF& frame, QWidget* parent)
    : TQWidgetToolBarSpaceItem(parent)
{
    platform::ui::SetFrame(*this, frame);
    m_imgNotice =
        platform::ui::PictureStore::Default().Picture(QStringLiteral("img-toolbaritem-notice"));
    // y-up, so height minus the badge size is the top: a button of 60 by 50 puts the badge at (36,
    // 26).
    m_rectNotice =
        QRectF(frame.width() - kNoticeSize, frame.height() - kNoticeSize, kNoticeSize, kNoticeSize);
}

int TQWidgetToolBarItem::setState(int state)
{
    const int previous = m_state;
    m_state = state;
    update();
    return previous;
}

int TQWidgetToolBarItem::resetState()
{
    const int previous = m_state;
    if (m_state != kNormal)
        setState(kNormal);
    return previous;
}

void TQWidgetToolBarItem::setEnable(bool enable)
{
    TQWidgetToolBarSpaceItem::setEnable(enable);
    // The mouse handlers test this state, not the flag stored above. Enabling shows normal even
    // under the pointer; hot waits for the next enter.
    setState(enable ? kNormal : kDisabled);
}

void TQWidgetToolBarItem::setItemImages(const QPixmap& normal, const QPixmap& hot,
                                        const QPixmap& press, const QPixmap& disable)
{
    if (!normal.isNull())
        m_imgNormal = normal;
    if (!hot.isNull())
        m_imgHot = hot;
    if (!press.isNull())
        m_imgPress = press;
    if (!disable.isNull())
        m_imgDisable = disable;
    update();
}

void TQWidgetToolBarItem::setText(const QString& text)
{
    m_text = text;
    update();
}

QRectF TQWidgetToolBarItem::captionRect() const
{
    // With the default margin 5 and height 15 the caption fills the band from 5 to 20 above the
    // bottom edge.
    return QRectF(0, m_textMargin, width(), m_textHeight);
}

qreal TQWidgetToolBarItem::CaptionFontSize(const QString& text, qreal itemWidth)
{
    const qreal measured = QFontMetricsF(uikit::SystemFont(12)).horizontalAdvance(text);
    // One small step, not a fit: in an item 60 wide a caption measuring 61 shrinks to about 59,
    // but one of 70 still comes out near 68.
    return measured > itemWidth ? 11.6 : 12;
}

std::optional<TQWidgetToolBarItem::NoticeLabel>
TQWidgetToolBarItem::NoticeLabelFor(qint64 count, const QRectF& rectNotice)
{
    // No label means no badge at all: paintEvent then skips the badge picture as well.
    if (count <= 0)
        return std::nullopt;
    NoticeLabel label;
    label.text = count >= 100 ? QStringLiteral("99+") : QString::number(count);
    // Moved up (the y-up origin grows) and shortened: the digits sit on the badge's upper part.
    if (count < 10)
    {
        label.fontSize = 14;
        // For a badge at (36, 26) of 24 by 24, a count of 7 gets (36, 33, 24, 16).
        label.rect =
            QRectF(rectNotice.x(), rectNotice.y() + 7, rectNotice.width(), rectNotice.height() - 8);
    }
    else
    {
        // Also serves "99+". The same badge gives a count of 42 the rectangle (36, 32, 24, 14).
        label.fontSize = 12;
        label.rect = QRectF(rectNotice.x(), rectNotice.y() + 6, rectNotice.width(),
                            rectNotice.height() - 10);
    }
    return label;
}

void TQWidgetToolBarItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal h = height();
    // setState does not check its value, so a number outside the enum draws the disabled picture.
    const QPixmap& picture = m_state == kPressed  ? m_imgPress
                             : m_state == kHot    ? m_imgHot
                             : m_state == kNormal ? m_imgNormal
                                                  : m_imgDisable;
    uikit::DrawStretched(painter, picture, rect());

    uikit::DrawCentredText(painter, m_text, platform::ui::FlipRect(captionRect(), h),
                           CaptionFontSize(m_text, width()), Qt::white);

    if (const std::optional<NoticeLabel> label = NoticeLabelFor(m_notice, m_rectNotice))
    {
        uikit::DrawStretched(painter, m_imgNotice, platform::ui::FlipRect(m_rectNotice, h));
        uikit::DrawCentredText(painter, label->text, platform::ui::FlipRect(label->rect, h),
                               label->fontSize, Qt::white);
    }
}

void TQWidgetToolBarItem::enterEvent(QEnterEvent* event)
{
    if (m_state != kDisabled)
        setState(kHot);
    TQWidgetToolBarSpaceItem::enterEvent(event);
}

void TQWidgetToolBarItem::leaveEvent(QEvent* event)
{
    if (m_state != kDisabled)
        setState(kNormal);
    TQWidgetToolBarSpaceItem::leaveEvent(event);
}

void TQWidgetToolBarItem::Press(QMouseEvent* event, int clickCount)
{
    if (event->button() != Qt::LeftButton)
    {
        // Ignored, the event goes on to the parent widget.
        event->ignore();
        return;
    }
    m_clickCount = clickCount;
    if (m_state != kDisabled)
        setState(kPressed);
    // Accepted even when disabled, so a left click on a disabled button does not reach the bar
    // behind it.
    event->accept();
}

void TQWidgetToolBarItem::mousePressEvent(QMouseEvent* event)
{
    Press(event, 1);
}

void TQWidgetToolBarItem::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends press, release, double click, release. The first release finds a count of 1 and
    // reports, the second finds 2 and does not, so a double click reports once.
    Press(event, 2);
}

void TQWidgetToolBarItem::mouseReleaseEvent(QMouseEvent* event)
{
    // A button disabled while held down is no longer in the pressed state, so its release reports
    // nothing.
    if (m_state != kPressed || event->button() != Qt::LeftButton)
    {
        TQWidgetToolBarSpaceItem::mouseReleaseEvent(event);
        return;
    }
    // The second click of a double click does not count; the button shows normal afterwards
    // although the pointer is still over it.
    if (m_clickCount == 1)
    {
        if (TQWidgetToolBarItemDelegate* delegate = m_delegate.Get())
        {
            // The owner may take the item away in its answer.
            const QPointer<TQWidgetToolBarItem> self(this);
            delegate->onToolBarItemChange(this);
            // Once the button is deleted no member may be touched, so this check has to come
            // before any further use of the state.
            if (!self)
                return;
        }
    }
    setState(kNormal);
}
