// The pictured strip.
#include "uikit/windows/TQImageTitlebar.h"

#include "uikit/KitPainting.h"

#include <QPainter>

void TQImageTitlebar::setBackgroundImag(const QPixmap& picture)
{
    // QPixmap shares its data implicitly, so this copy is cheap, and painting on the caller's
    // pixmap afterwards leaves the strip's picture as it was.
    m_backgroundImg = picture;
    update();
}

void TQImageTitlebar::drawString(QPainter& painter, const QString& text, const QRectF& rect)
{
    uikit::DrawCaption(painter, text, rect.translated(20, 4));
}

void TQImageTitlebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    uikit::DrawStretched(painter, m_backgroundImg, rect());
}
