// The four-state button.
#include "uikit/buttons/TQ4StateButton.h"

#include "uikit/KitPainting.h"
#include "uikit/text/KitText.h"

#include "platform/ui/Geometry.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

// Leaves clicking and the pressed state to QPushButton and hands the drawing to a cell. The button
// tells the cell when the pointer enters or leaves; enabled and pressed are read afresh at each
// paint. The title is cut to the width the button has when setTitle is called, so a later resize
// does not fit it again.
TQ4StateButton::TQ4StateButton(QWidget* parent) : QPushButton(parent)
{
    setFont(uikit::SystemFont(12));
}

TQ4StateButton::TQ4StateButton(const QRectF& frame, QWidget* parent) : QPushButton(parent)
{
    platform::ui::SetFrame(*this, frame);
    setFont(uikit::SystemFont(14));
}

void TQ4StateButton::setImages(const QPixmap& normal, const QPixmap& hot, const QPixmap& press, const QPixmap& disable)
{
    m_cell.setImg_Normal(normal);
    m_cell.setImg_Hot(hot);
    m_cell.setImg_Press(press);
    m_cell.setImg_Disable(disable);
}

void TQ4StateButton::setTitleColor(const QColor& normal, const QColor& press)
{
    if (normal.isValid())
        m_cell.setColor_Normal(normal);
    if (press.isValid())
        m_cell.setColor_Press(press);
}

void TQ4StateButton::setTitle(const QString& title)
{
    const QFontMetricsF metrics(uikit::SystemFont(12));
    const auto measure = [&metrics](const QString& text) { return std::trunc(metrics.horizontalAdvance(text)); };
    // A button 145 wide gives a limit of 100. Both sides are truncated, so a title measuring 100.9
    // still fits.
    const qreal limit = std::trunc(width() - 45.0);
    if (measure(title) <= limit)
    {
        setText(title);
    }
    else
    {
        // The first prefix that reaches the limit, not the longest that stays under it.
        for (qsizetype n = 0; n < title.size(); ++n)
        {
            const QString candidate = title.left(n) + QStringLiteral("...");
            // If one prefix with its dots measures 94 and the next 101, the second is taken,
            // running slightly into the 45 held back. Below a width of 45 the limit is negative
            // and a non-empty title becomes just the dots.
            if (measure(candidate) >= limit)
            {
                setText(candidate);
                break;
            }
        }
    }
    m_realTitle = title;
    setToolTip(uikit::PlainToolTip(title));
}

void TQ4StateButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_cell.drawWithFrame(painter, rect(), text(), isEnabled(), isDown());
}

void TQ4StateButton::enterEvent(QEnterEvent* event)
{
    m_cell.setBMouseEnter(true);
    QPushButton::enterEvent(event);
    // The cell only stores the flag, so the redraw is asked for here.
    update();
}

void TQ4StateButton::leaveEvent(QEvent* event)
{
    m_cell.setBMouseEnter(false);
    QPushButton::leaveEvent(event);
    update();
}
