// Painting helpers shared by the kit's controls.
#include "uikit/KitPainting.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace uikit {

namespace {

constexpr qreal kNarrowedMargin = 2;

} // namespace

QFont SystemFont(int pixelSize)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    return font;
}

QFont DefaultTextFont()
{
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(12);
    return font;
}

QPainterPath TopRoundedPath(const QRectF& bounds, qreal radius)
{
    // Drawn in Qt's top-down coordinates: bottom-left, up the left side into the top-left arc,
    // across the top into the top-right arc, down to the bottom-right corner.
    QPainterPath path;
    path.moveTo(bounds.bottomLeft());
    path.lineTo(bounds.left(), bounds.top() + radius);
    path.arcTo(QRectF(bounds.left(), bounds.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(bounds.right() - radius, bounds.top());
    path.arcTo(QRectF(bounds.right() - 2 * radius, bounds.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(bounds.bottomRight());
    path.closeSubpath();
    return path;
}

void DrawCaption(QPainter& painter, const QString& text, const QRectF& rect)
{
    // Built once and shared, as every caption looks the same.
    static const QFont font = DefaultTextFont();
    painter.save();
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, Qt::AlignCenter, shown);
    painter.restore();
}

void DrawCentredText(QPainter& painter, const QString& text, const QRectF& rect, qreal pixelSize,
                     const QColor& colour)
{
    const int whole = static_cast<int>(std::ceil(pixelSize));
    const qreal scale = pixelSize / whole;
    const QFont font = SystemFont(whole);
    const qreal width = QFontMetricsF(font).horizontalAdvance(text) * scale;
    // A narrowed text keeps a little space at each edge, where a glyph's ink would touch it.
    const qreal room = rect.width() - 2 * kNarrowedMargin;
    const qreal narrowing = width > rect.width() && room > 0 ? room / width : 1;
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    QRectF target = rect;
    if (scale != 1 || narrowing != 1)
    {
        // Scaled about the rectangle's centre, with the rectangle widened to match, so that the
        // text stays centred where it was meant to be.
        const QPointF centre = rect.center();
        painter.translate(centre);
        painter.scale(scale * narrowing, scale);
        painter.translate(-centre);
        target.setSize(QSizeF(rect.width() / (scale * narrowing), rect.height() / scale));
        target.moveCenter(centre);
    }
    painter.drawText(target, Qt::AlignCenter, text);
    painter.restore();
}

void FillArea(QWidget& widget, const QRect& area, const QColor& colour)
{
    if (!colour.isValid())
        return;
    QPainter painter(&widget);
    painter.fillRect(area, colour);
}

void DrawStretched(QPainter& painter, const QPixmap& picture, const QRectF& rect)
{
    if (!picture.isNull())
        painter.drawPixmap(rect, picture, QRectF(picture.rect()));
}

QRectF CentredPictureRect(const QSizeF& picture, const QRectF& rect)
{
    if (picture.isEmpty())
        return {};
    QSizeF size = picture;
    if (size.width() > rect.width() || size.height() > rect.height())
        size = picture.scaled(rect.size(), Qt::KeepAspectRatio);
    QRectF placed(QPointF(), size);
    placed.moveCenter(rect.center());
    return placed;
}

void DrawCentred(QPainter& painter, const QPixmap& picture, const QRectF& rect)
{
    if (picture.isNull())
        return;
    // The picture's size in layout units, so a picture rendered for a denser screen keeps its size.
    const QSizeF size = picture.deviceIndependentSize();
    painter.drawPixmap(CentredPictureRect(size, rect), picture, QRectF(picture.rect()));
}

} // namespace uikit
