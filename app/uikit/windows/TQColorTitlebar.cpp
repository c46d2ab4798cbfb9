// The coloured strip.
#include "uikit/windows/TQColorTitlebar.h"

#include "uikit/KitPainting.h"

#include <QPainter>

void TQColorTitlebar::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

void TQColorTitlebar::paintEvent(QPaintEvent*)
{
    // An invalid colour paints nothing, so passing a default-constructed QColor to
    // setBackgroundColor leaves the strip without a fill from the next repaint.
    if (!m_backgroundColor.isValid())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(uikit::TopRoundedPath(rect(), 4), m_backgroundColor);
}
