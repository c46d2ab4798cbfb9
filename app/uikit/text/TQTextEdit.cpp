// The rounded input field.
#include "uikit/text/TQTextEdit.h"

#include <QPainter>
#include <QPainterPath>

void TQTextEditCell::drawBackground(QPainter& painter, const QRect& frame, const QColor& background) const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(frame), kCornerRadius, kCornerRadius);
    painter.fillPath(path, background);
}

void TQTextEditCell::drawBorder(QPainter& painter, const QRect& frame, bool bezeled) const
{
    // A default-constructed QColor is invalid, so a cell that was never given a colour draws no
    // border.
    if (!bezeled || !m_colorBorder.isValid())
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(frame), kCornerRadius, kCornerRadius);
    // Clipped to the same path, so only the inner half of the stroke shows.
    painter.save();
    // The clip is set between save and restore so that it does not limit what the caller paints
    // next.
    painter.setClipPath(path);
    // The pen is 2 wide and centred on the path, which leaves a border 1 wide inside the frame.
    painter.strokePath(path, QPen(m_colorBorder, kBorderWidth));
    painter.restore();
}

TQTextEdit::TQTextEdit(QWidget* parent) : QLineEdit(parent)
{
    m_cell.setBorderColor(QColor(0, 0, 255));
    // The field paints its own rounded background and border; Qt draws the text only.
    m_background = palette().color(QPalette::Base);
    // Base is made transparent only after m_background has copied it; read later, it would give
    // the transparent colour.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    setFrame(false);
    // The size of this sample rectangle does not matter: left 5 and top 10 become the margins.
    const QRect interior = TQTextEditCell::InteriorRect(QRect(0, 0, 100, 100));
    setTextMargins(interior.left(), interior.top(), 0, 0);
}

void TQTextEdit::setBorderColor(const QColor& color)
{
    m_cell.setBorderColor(color);
    update();
}

void TQTextEdit::setBezeled(bool bezeled)
{
    m_bezeled = bezeled;
    update();
}

void TQTextEdit::paintEvent(QPaintEvent* event)
{
    {
        // This painter must end before QLineEdit::paintEvent opens its own, as a widget takes one
        // active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_cell.drawBackground(painter, rect(), m_background);
    }
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_cell.drawBorder(painter, rect(), m_bezeled);
}
