// What the kit's controls share when they paint: the system font and the default text font, the
// strip shape with rounded top corners, and white captions cut with an ellipsis.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace uikit {

// The desktop's user-interface font at a pixel size (a point of the layouts is a pixel).
QFont SystemFont(int pixelSize);
// The font text is drawn in when only colour and alignment are given: Helvetica of 12.
QFont DefaultTextFont();

// The bounds with their two top corners rounded by radius and the bottom corners square.
QPainterPath TopRoundedPath(const QRectF& bounds, qreal radius);

// A caption: white, Helvetica 12, centred, cut at the tail with an ellipsis when too long.
void DrawCaption(QPainter& painter, const QString& text, const QRectF& rect);

// Text centred in rect, in the system font of pixelSize and that colour, unclipped. Glyphs snap
// to whole pixel sizes, so a size between them (11.6) is the next whole size drawn smaller. A
// text wider than rect is narrowed to its width (the desktop's font may run wider than the one
// the sizes were chosen for), so that the control's own edges never cut it.
void DrawCentredText(QPainter& painter, const QString& text, const QRectF& rect, qreal pixelSize,
                     const QColor& colour);

// Fills the area of the widget with the colour; nothing for an invalid colour.
void FillArea(QWidget& widget, const QRect& area, const QColor& colour);

// The picture stretched over the rectangle; nothing for a null picture.
void DrawStretched(QPainter& painter, const QPixmap& picture, const QRectF& rect);

// Where a picture view puts its picture: at the picture's own size, centred in the rectangle,
// and scaled down, keeping its proportions, only when it does not fit. Empty for a null picture.
QRectF CentredPictureRect(const QSizeF& picture, const QRectF& rect);
// The picture drawn there; nothing for a null picture.
void DrawCentred(QPainter& painter, const QPixmap& picture, const QRectF& rect);

} // namespace uikit
