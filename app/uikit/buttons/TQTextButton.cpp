// The text button.
#include "uikit/buttons/TQTextButton.h"

#include "platform/ui/Geometry.h"

#include <QPainter>

#include <cmath>

// Draws a button's title in one colour at rest and another while pressed, without any bezel.
// paintEvent() sets the palette's text colour as the pen and hands over to the cell, which
// replaces it only if its own colour is valid, then centres the title in the rectangle from
// TitleRect().
QRectF TQTextButtonCell::TitleRect(const QRectF& titleRect, qreal fontSize)
{
    // Also keeps a zero or negative font size out of the division below.
    if (fontSize <= 0 || titleRect.height() <= fontSize)
        return titleRect;
    // For height 30 and font size 13, two whole multiples fit, so the offset is 26.
    const qreal offset = std::floor(titleRect.height() / fontSize) * fontSize;
    return QRectF(titleRect.x(), titleRect.y() + offset, titleRect.width(), fontSize);
}

void TQTextButtonCell::drawWithFrame(QPainter& painter, const QRect& frame, const QString& title, const QFont& font,
                                     bool highlighted) const
{
    const QColor& color = highlighted ? m_colorPress : m_colorNormal;
    painter.save();
    painter.setFont(font);
    if (color.isValid())
        painter.setPen(color);
    // QFont reports a pixel size of -1 when the font was set in points, hence the fallback.
    const qreal fontSize = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    painter.drawText(TitleRect(frame, fontSize), Qt::AlignCenter, title);
    painter.restore();
}

TQTextButton::TQTextButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
}

TQTextButton::TQTextButton(const QRectF& frame, QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    platform::ui::SetFrame(*this, frame);
    m_cell.setColor_Normal(Qt::white);
    m_cell.setColor_Press(QColor(128, 128, 128));
}

void TQTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::ButtonText));
    m_cell.drawWithFrame(painter, rect(), text(), font(), isDown());
}
