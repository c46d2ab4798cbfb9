// Painting of the four-state button.
#include "uikit/buttons/TQ4StateButtonCell.h"

#include "uikit/KitPainting.h"

#include <QPainter>

// Chooses a picture from the flags passed in and the stored pointer flag, then paints it with the
// title on top.
const QPixmap& TQ4StateButtonCell::PictureFor(bool enabled, bool highlighted) const
{
    if (!enabled)
        return m_disable;
    if (highlighted)
        return m_press;
    if (m_mouseEnter)
        return m_hot;
    return m_normal;
}

void TQ4StateButtonCell::drawWithFrame(QPainter& painter, const QRect& frame, const QString& title, bool enabled,
                                       bool highlighted) const
{
    uikit::DrawStretched(painter, PictureFor(enabled, highlighted), frame);
    if (title.isEmpty())
        return;
    // Keeps the font and pen set here from leaking into the caller's later drawing.
    painter.save();
    painter.setFont(uikit::DefaultTextFont());
    // There is no disabled colour: a disabled button that is not held down keeps the normal one.
    painter.setPen(highlighted ? m_colorPress : m_colorNormal);
    painter.drawText(frame, Qt::AlignCenter, title);
    painter.restore();
}
