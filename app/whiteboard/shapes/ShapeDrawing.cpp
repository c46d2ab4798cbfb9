// How each shape draws itself. The page view draws a page's shapes one after the other on one
// painter without saving its state in between, so what a shape sets (pen, brush, opacity) stays
// for the next one; every shape sets what it uses, except that a base line keeps the dash it
// finds and an arrow head fills with the brush it finds.
#include "whiteboard/shapes/WBShapes.h"

#include "platform/ui/PictureStore.h"
#include "whiteboard/shapes/WBPictureCache.h"
#include "whiteboard/shapes/WhiteBoardFolder.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QImage>
#include <QLineF>
#include <QWidget>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace whiteboard {

namespace {

constexpr double kMarkerSize = 10;
// The length of stroke one draw lays down, in spans of the device (its width and height
// together): a hand-drawn stroke, however long it was scribbled, stays far below it; a peer's
// stroke of thousands of points zigzagging across the page held every draw of its page for
// seconds (2,000 points, 1.3 s a draw at 320 x 240), so what lies beyond is not drawn.
constexpr double kMaxStrokeSpans = 32;
constexpr double kOutlineRadius = 3.0;
constexpr double kFillRadius = 5.0;

double Length(const QPointF& vector)
{
    return std::hypot(vector.x(), vector.y());
}

// A line from the path's current point towards the tangent point on the way to corner, then the
// circular arc of that radius which turns onto the line from corner towards next.
void AddTangentArc(QPainterPath& path, const QPointF& corner, const QPointF& next, double radius)
{
    const QPointF in = corner - path.currentPosition();
    const QPointF out = next - corner;
    const double inLength = Length(in);
    const double outLength = Length(out);
    if (inLength == 0 || outLength == 0 || !(radius > 0))
    {
        path.lineTo(corner);
        return;
    }
    const QPointF u1 = in / inLength;
    const QPointF u2 = out / outLength;
    const double turn = std::acos(std::clamp(u1.x() * u2.x() + u1.y() * u2.y(), -1.0, 1.0));
    if (turn == 0 || turn >= std::numbers::pi)
    {
        path.lineTo(corner);
        return;
    }
    const double reach = radius * std::tan(turn / 2);
    const QPointF start = corner - u1 * reach;
    const QPointF end = corner + u2 * reach;
    const double handle = 4.0 / 3.0 * std::tan(turn / 4) * radius;
    path.lineTo(start);
    path.cubicTo(start + u1 * handle, end - u2 * handle, end);
}

// Points of the painter's device per typographic point: a font of n points draws n page units
// tall, as the page's units are points.
double PointScale(const QPainter& context)
{
    const QPaintDevice* device = context.device();
    const int dpi = device ? device->logicalDpiY() : 72;
    return dpi > 0 ? 72.0 / dpi : 1.0;
}

QFont TextFont(const std::optional<QFont>& font, double fontSize, double scale)
{
    // A text typed here keeps only its font's size: the size is all that reaches the others.
    const double points = font ? font->pointSizeF() : fontSize;
    return BoardTextFont(points * scale);
}

} // namespace

QFont BoardTextFont(double points)
{
    QFont font(QStringLiteral("Arial"));
    // A size of 0 (or one that is not a number) keeps the font's default size.
    if (points > 0 && std::isfinite(points))
        font.setPointSizeF(points);
    return font;
}

void WBPointGraphics::ApplyLineSettings(QPainter& context) const
{
    QPen pen = context.pen();
    // Qt measures a dash in line widths; a dash left by the shape before keeps its length in
    // page units, as the base line draws with it.
    QList<qreal> dashes = pen.style() == Qt::CustomDashLine ? pen.dashPattern() : QList<qreal>();
    const double scale = std::max(pen.widthF(), 1.0) / std::max<double>(m_point_width, 1.0);
    pen.setColor(m_point_color);
    pen.setWidthF(m_point_width);
    if (!dashes.isEmpty())
    {
        for (qreal& dash : dashes)
            dash *= scale;
        pen.setDashPattern(dashes);
    }
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    context.setPen(pen);
}

void WBPointGraphics::DrawSelectionMarkers(QPainter& context) const
{
    if (!selected)
        return;
    const QPixmap marker = platform::ui::PictureStore::Default().Picture(QStringLiteral("img-video-item-username"));
    if (marker.isNull())
        return;
    for (const QPointF& point : m_point)
        context.drawPixmap(QRectF(point.x() - kMarkerSize / 2, point.y() - kMarkerSize / 2, kMarkerSize, kMarkerSize),
                           marker, QRectF(marker.rect()));
}

void WBLineGraphics::ApplyDashedLineSettings(QPainter& context)
{
    ApplyLineSettings(context);
    QPen pen = context.pen();
    // Qt counts dash entries in line widths.
    const double* pattern = dashPattern(m_line_style, 1.0);
    const qint64 count = dashPatternCount(m_line_style);
    if (count == 0)
        pen.setStyle(Qt::SolidLine);
    else
        pen.setDashPattern(QList<qreal>(pattern, pattern + count));
    pen.setDashOffset(0);
    context.setPen(pen);
}

bool WBLineGraphics::DrawShaft(QPainter& context)
{
    if (m_point.size() < 2)
        return false;
    ApplyDashedLineSettings(context);
    context.setOpacity(1.0);
    context.drawLine(m_point.first(), m_point.last());
    return true;
}

void WBLineGraphics::onDraw(QPainter* context)
{
    if (!context || m_point.size() < 2 || m_point[0] == m_point[1])
        return;
    if (m_point.size() == 2)
    {
        ApplyLineSettings(*context);
        context->setOpacity(1.0);
        context->drawLine(m_point[0], m_point[1]);
    }
    DrawSelectionMarkers(*context);
}

void WBBeeLineGraphics::onDraw(QPainter* context)
{
    if (context && DrawShaft(*context))
        DrawSelectionMarkers(*context);
}

std::optional<std::pair<QPointF, QPointF>> WBArrowGraphics::HeadCorners() const
{
    if (m_point.size() < 2)
        return std::nullopt;
    const QPointF p1 = m_point.first();
    const QPointF p2 = m_point.last();
    const double dx = p2.x() - p1.x();
    const double dy = p2.y() - p1.y();
    if (dx == 0 && dy == 0)
        return std::nullopt;
    const double theta = dx == 0 ? (dy > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2) : std::atan(dy / dx);
    const double w = m_point_width;
    const double spread = std::numbers::pi / 8;
    auto corner = [&](double angle, double sign) {
        return QPointF(p2.x() + sign * w * std::cos(angle), p2.y() + sign * w * std::sin(angle));
    };
    if (p1.x() > p2.x())
        return std::pair(corner(theta + spread, 1), corner(theta - spread, 1));
    return std::pair(corner(theta - spread, -1), corner(theta + spread, -1));
}

void WBArrowGraphics::onDraw(QPainter* context)
{
    if (!context || !DrawShaft(*context))
        return;
    if (const auto corners = HeadCorners())
    {
        QPainterPath head;
        head.moveTo(corners->first);
        head.lineTo(corners->second);
        head.lineTo(m_point.last());
        head.closeSubpath();
        QPen pen = context->pen();
        pen.setStyle(Qt::SolidLine);
        context->setPen(pen);
        context->drawPath(head);
    }
    DrawSelectionMarkers(*context);
}

void WBPencilGraphics::DrawStroke(QPainter& context, double opacity)
{
    if (m_point.isEmpty())
        return;
    ApplyDashedLineSettings(context);
    context.setOpacity(opacity);
    const QPaintDevice* device = context.device();
    const double budget = device ? kMaxStrokeSpans * (device->width() + device->height()) : 0;
    const QTransform& toDevice = context.transform();
    double drawn = 0;
    QPainterPath stroke(m_point.first());
    for (const QPointF& point : m_point)
    {
        // Measured on the device, where the work is done, whatever the zoom.
        drawn += QLineF(toDevice.map(stroke.currentPosition()), toDevice.map(point)).length();
        if (!(drawn <= budget))
            break;
        stroke.lineTo(point);
    }
    context.strokePath(stroke, context.pen());
    DrawSelectionMarkers(context);
}

void WBPencilGraphics::onDraw(QPainter* context)
{
    if (context)
        DrawStroke(*context, 1.0);
}

void WBMaskPencilGraphics::onDraw(QPainter* context)
{
    if (context)
        DrawStroke(*context, 0.5);
}

bool WBPlaneGraphics::AddFigure(QPainterPath&, const QRectF&, double) const
{
    return false;
}

bool WBRectGraphics::AddFigure(QPainterPath& path, const QRectF& box, double) const
{
    path.addRect(box);
    return true;
}

bool WBEllipseGraphics::AddFigure(QPainterPath& path, const QRectF& box, double) const
{
    path.addEllipse(box);
    return true;
}

bool WBRoundRectGraphics::AddFigure(QPainterPath& path, const QRectF& box, double radius) const
{
    addRoundRect(path, box, radius);
    return true;
}

void WBRoundRectGraphics::addRoundRect(QPainterPath& context, const QRectF& rect, double radius)
{
    const double minX = rect.left();
    const double maxX = rect.right();
    const double minY = rect.top();
    const double maxY = rect.bottom();
    const double midX = (minX + maxX) / 2;
    const double midY = (minY + maxY) / 2;
    context.moveTo(minX, maxY - radius);
    AddTangentArc(context, QPointF(minX, minY), QPointF(midX, minY), radius);
    AddTangentArc(context, QPointF(maxX, minY), QPointF(maxX, midY), radius);
    AddTangentArc(context, QPointF(maxX, maxY), QPointF(midX, maxY), radius);
    AddTangentArc(context, QPointF(minX, maxY), QPointF(minX, midY), radius);
}

void WBPlaneGraphics::onDraw(QPainter* context)
{
    if (!context || m_point.size() < 2)
        return;
    const QRectF box = rectWithPointsArr(m_point);
    QPainterPath outline;
    QPainterPath fill;
    if (!AddFigure(outline, box, kOutlineRadius) || !AddFigure(fill, box, kFillRadius))
        return;
    context->setOpacity(1.0);
    if (m_fill_mode == 0 || m_fill_mode == 1)
    {
        ApplyDashedLineSettings(*context);
        context->strokePath(outline, context->pen());
    }
    if (m_fill_mode == 1 || m_fill_mode == 2)
    {
        context->setBrush(m_brush_color);
        context->fillPath(fill, context->brush());
    }
    DrawSelectionMarkers(*context);
}

void WBTextGraphics::onDraw(QPainter* context)
{
    if (!context || m_point.size() < 2 || m_text.isEmpty())
        return;
    const QRectF box = rectWithPointsArr(m_point);
    context->setOpacity(1.0);
    // The text's colour and font are attributes of this string, not settings left for the
    // shapes drawn after it.
    context->save();
    context->setFont(TextFont(m_text_font, m_fontSize, PointScale(*context)));
    context->setPen(m_text_color);
    context->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
    context->restore();
    DrawSelectionMarkers(*context);
}

namespace {

// The device pixels box covers, no larger than the screen the widget is on: a picture is never
// held larger than it can be seen.
QSize ShownSize(const QPainter& context, const QRectF& box, const QWidget* widget)
{
    const qreal ratio = context.device() ? context.device()->devicePixelRatioF() : 1.0;
    const QSizeF device = context.transform().mapRect(box).size() * ratio;
    QSize shown(std::max(1, static_cast<int>(std::ceil(device.width()))), std::max(1, static_cast<int>(std::ceil(device.height()))));
    if (const QScreen* screen = widget ? widget->screen() : QGuiApplication::primaryScreen())
        shown = shown.boundedTo(screen->size() * screen->devicePixelRatio());
    return shown;
}

} // namespace

QString WBPictureGraphics::PicturePath() const
{
    const QString folder = WhiteBoardFolder();
    if (folder.isNull())
        return QString();
    return folder + QStringLiteral("/{") + m_file_guid + QStringLiteral("}/") + QFileInfo(m_file_name).fileName();
}

void WBPictureGraphics::onDraw(QPainter* context)
{
    if (!context || m_point.size() < 2)
        return;
    const QRectF box = rectWithPointsArr(m_point);
    // The picture is decoded once, off this thread, at the size its box takes on the device; until
    // then nothing is drawn, and the widget painted is painted again when it is ready. A page
    // picture still arriving is decoded anew once its file changes.
    QWidget* widget = dynamic_cast<QWidget*>(context->device());
    const WBPictureCache::Lookup picture =
        WBPictureCache::Instance().Find(PicturePath(), widget, ShownSize(*context, box, widget));
    if (picture.state == WBPictureCache::State::Ready)
    {
        context->setOpacity(1.0);
        context->drawImage(box, picture.image);
    }
    else if (picture.state == WBPictureCache::State::Refused)
    {
        // A frame where the refused picture would be, so that its place on the page shows.
        context->setOpacity(1.0);
        context->save();
        context->setPen(QPen(QColor(160, 160, 160), 1.0));
        context->setBrush(Qt::NoBrush);
        context->drawRect(box);
        context->restore();
    }
    DrawSelectionMarkers(*context);
}

} // namespace whiteboard
