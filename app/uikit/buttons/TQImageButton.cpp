// The picture button.
#include "uikit/buttons/TQImageButton.h"

#include "uikit/KitPainting.h"

#include <QMouseEvent>
#include <QPainter>

// Draws one of up to four pictures and emits clicked() on the mouse-down. The pointer handlers and
// setBEnable() go through setState(), which copies the picture chosen by PictureOf() into m_shown
// and asks for a repaint; paintEvent() looks at m_shown alone. While the state is kDisabled the
// pointer handlers leave it as it is.
TQImageButton::TQImageButton(QWidget* parent) : QWidget(parent) {}

void TQImageButton::setImage(const QPixmap& normal, const QPixmap& hot, const QPixmap& press, const QPixmap& disable)
{
    if (!normal.isNull())
        m_normal = normal;
    if (!hot.isNull())
        m_hot = hot;
    if (!press.isNull())
        m_press = press;
    if (!disable.isNull())
        m_disable = disable;
    // m_shown is a separate copy, so without this line a new normal picture would stay unseen
    // until the next state change.
    m_shown = m_normal;
    update();
}

const QPixmap& TQImageButton::PictureOf(int state) const
{
    switch (state)
    {
    case kDisabled:
        return m_disable;
    case kPressed:
        return m_press;
    case kHot:
        return m_hot;
    default:
        return m_normal;
    }
}

void TQImageButton::setState(int state)
{
    if (state == m_state)
        return;
    // Stored before the click is sent: slots that read state() see kPressed, and a nested
    // setState(kPressed) returns above without a second click.
    m_state = state;
    m_shown = PictureOf(state);
    if (state == kPressed)
    {
        // The click takes effect on the mouse-down; the button is normal again at once.
        sendClickedAction();
        // A press on a hot button runs 1, 2, clicked(), 0. Hot comes back only with the next enter
        // event, even if the pointer never left.
        setState(kNormal);
    }
    update();
}

void TQImageButton::setBEnable(bool enable)
{
    setState(enable ? kNormal : kDisabled);
    m_enable = enable;
}

void TQImageButton::setText(const QString& text)
{
    m_text = text;
    update();
}

QColor TQImageButton::setTextColor(const QColor& color)
{
    QColor previous = m_textColor;
    m_textColor = color;
    update();
    return previous;
}

void TQImageButton::sendClickedAction()
{
    emit clicked();
}

void TQImageButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A picture view: the picture keeps its size and sits in the middle of the button.
    uikit::DrawCentred(painter, m_shown, rect());
}

void TQImageButton::enterEvent(QEnterEvent* event)
{
    if (m_state != kDisabled)
        setState(kHot);
    QWidget::enterEvent(event);
}

void TQImageButton::leaveEvent(QEvent* event)
{
    if (m_state != kDisabled)
        setState(kNormal);
    QWidget::leaveEvent(event);
}

void TQImageButton::mousePressEvent(QMouseEvent* event)
{
    if (m_state != kDisabled)
        setState(kPressed);
    QWidget::mousePressEvent(event);
}

void TQImageButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A press has normally fallen back to normal by now; this matches only when the release
    // arrives while the clicked() slots are still running.
    if (m_state == kPressed)
        setState(kNormal);
    QWidget::mouseReleaseEvent(event);
}
