/*
 * Builds, copies and measures the shapes of a page. A constructor passes its type code up the
 * chain to WBGraphicsObj and takes the colours, width and styles that multiwhiteboard has as
 * defaults at that moment, so a later change of the defaults reaches new shapes only. Each
 * copyWithZone runs its own class's copy constructor and hands the result to Copied. The box and
 * dash methods work from the points, line style and width their caller passes, not from the
 * shape's own fields.
 */
#include "whiteboard/shapes/WBShapes.h"

#include "multiwhiteboard/graphics/WBGraphics.h"
#include "whiteboard/shapes/WBConverters.h"

#include <algorithm>
#include <limits>

namespace whiteboard {

namespace {

// The core's getters write the colour through a pointer. The value starts at 0 so that
// CPPTOOC_WBColor gets a defined number even if the getter writes nothing.
QColor CoreDefaultColor(void (*read)(uint32_t*))
{
    uint32_t value = 0;
    read(&value);
    return CPPTOOC_WBColor(value);
}

} // namespace

WBGraphicsObj::WBGraphicsObj() : WBGraphicsObj(kTypeNone) {}

// The code decides in rectWithPointsArr how the shape is measured, so a subclass has to pass its
// own code, not its parent's.
WBGraphicsObj::WBGraphicsObj(qint64 type) : m_obj_type(type) {}

// Changes the given object in place and returns it. The id is not reset: a copy of shape 7 is
// still number 7 and isEqual to its original, while a copy of a shape with id 0 is not.
std::shared_ptr<WBGraphicsObj> WBGraphicsObj::Copied(std::shared_ptr<WBGraphicsObj> copy)
{
    copy->selected = false;
    copy->m_zIndex = 1;
    copy->m_dashPattern = {};
    copy->m_dashPatternCount = 0;
    return copy;
}

std::shared_ptr<WBGraphicsObj> WBGraphicsObj::copyWithZone() const
{
    // The copy constructors are protected, which rules out std::make_shared here; a member
    // function may still call new.
    return Copied(std::shared_ptr<WBGraphicsObj>(new WBGraphicsObj(*this)));
}

bool WBGraphicsObj::isEqual(const WBGraphicsObj& other) const
{
    // Testing one id for 0 is enough, because equal ids are then both non-zero.
    return this == &other || (m_id != 0 && m_id == other.m_id);
}

// WBPointGraphics and WBHandGraphics don't override this, so they draw nothing.
void WBGraphicsObj::onDraw(QPainter*) {}

QRectF WBGraphicsObj::rectWithPointsArr(const QList<QPointF>& points) const
{
    const bool drawnFigure = m_obj_type == kTypeRect || m_obj_type == kTypeRoundRect ||
                             m_obj_type == kTypeEllipse || m_obj_type == kTypeText;
    if (m_id == 0 && drawnFigure)
        return rectWithPointsArr2(points);
    return rectWithPointsArr1(points);
}

// Needs at least one point: with none, the starting values remain and the width and height come
// out negative. Points (-5, 2) and (-3, 4) give x -5, y 2, width 5 and height 2, as the largest x
// stays at 0.
QRectF WBGraphicsObj::rectWithPointsArr1(const QList<QPointF>& points)
{
    double minX = std::numeric_limits<double>::max();
    double minY = minX;
    double maxX = 0;
    double maxY = 0;
    for (const QPointF& point : points)
    {
        minX = std::min(minX, point.x());
        minY = std::min(minY, point.y());
        maxX = std::max(maxX, point.x());
        maxY = std::max(maxY, point.y());
    }
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

// Points between the first and the last are ignored, and the drag may go in either direction: from
// (10, 8) to (4, 2) gives x 4, y 2, width 6 and height 6.
QRectF WBGraphicsObj::rectWithPointsArr2(const QList<QPointF>& points)
{
    if (points.isEmpty())
        return QRectF(0, 0, 0, 0);
    const QPointF first = points.first();
    const QPointF last = points.last();
    if (first.x() == last.x() || first.y() == last.y())
        return QRectF(0, 0, 0, 0);
    return QRectF(std::min(first.x(), last.x()), std::min(first.y(), last.y()),
                  std::abs(last.x() - first.x()), std::abs(last.y() - first.y()));
}

// The pointer leads into this shape, so it is valid only while the shape lives, and the next call
// may overwrite the values. Styles 1 and 2 write two entries and leave the others from earlier
// calls, so read no more than dashPatternCount gives for the same style. Style 3 at width 2 gives
// 6, 2, 2, 2 with a count of 4.
const double* WBGraphicsObj::dashPattern(qint64 lineStyle, double lineWidth)
{
    const double w = lineWidth;
    switch (lineStyle)
    {
    case 0:
        break;
    case 1:
        m_dashPattern[0] = 3 * w;
        m_dashPattern[1] = w;
        break;
    case 2:
        m_dashPattern[0] = w;
        m_dashPattern[1] = w;
        break;
    case 3:
        m_dashPattern = {3 * w, w, w, w, 0, 0};
        break;
    case 4:
        m_dashPattern = {3 * w, w, w, w, w, w};
        break;
    default:
        break;
    }
    return m_dashPattern.data();
}

qint64 WBGraphicsObj::dashPatternCount(qint64 lineStyle)
{
    static constexpr qint64 kCounts[] = {0, 2, 2, 4, 6};
    if (lineStyle >= 0 && lineStyle <= 4)
        m_dashPatternCount = kCounts[lineStyle];
    return m_dashPatternCount;
}

WBPointGraphics::WBPointGraphics() : WBPointGraphics(kTypePoint) {}

// The width is stored in eight bits, so only a default from 0 to 255 keeps its value.
WBPointGraphics::WBPointGraphics(qint64 type)
    : WBGraphicsObj(type),
      m_point_width(static_cast<quint8>(multiwhiteboard::GetDefaultLineWidth())),
      m_point_color(CoreDefaultColor(&multiwhiteboard::GetDefaultLineColor))
{
}

// Every subclass needs its own override naming its own class; with an inherited one, the copy
// would be an object of the parent class and lose the subclass's fields and drawing.
std::shared_ptr<WBGraphicsObj> WBPointGraphics::copyWithZone() const
{
    return Copied(std::shared_ptr<WBGraphicsObj>(new WBPointGraphics(*this)));
}

WBHandGraphics::WBHandGraphics() : WBPointGraphics(kTypeHand) {}

std::shared_ptr<WBGraphicsObj> WBHandGraphics::copyWithZone() const
{
    return Copied(std::shared_ptr<WBGraphicsObj>(new WBHandGraphics(*this)));
}

WBLineGraphics::WBLineGraphics() : WBLineGraphics(kTypeLine) {}

WBLineGraphics::WBLineGraphics(qint64 type)
    : WBPointGraphics(type),
      m_line_style(CPPTOOC_WBLineStyle(static_cast<quint32>(multiwhiteboard::GetDefaultLineStyle())))
{
}

std::shared_ptr<WBGraphicsObj> WBLineGraphics::copyWithZone() const
{
    return Copied(std::shared_ptr<WBGraphicsObj>(new WBLineGraphics(*this)));
}

WBBeeLineGraphics::WBBeeLineGraphics() : WBLineGraphics(kTypeBeeLine) {}

std::shared_ptr<WBGraphicsObj> WBBeeLineGraphics::copyWithZone() const
{
    return Copied(std::shared_ptr<WBGraphicsObj>(new WBBeeLineGraphics(*this)));
}

WBArrowGraphics::WBArrowGraphics() : WBLineGraphics(kTypeArrow) {}

std::shared_ptr<WBGraphicsObj> WBArrowGraphics::copyWithZone() const
{
    return Copied(std::shared_ptr<WBGraphicsObj>(new WBArrowGraphics(*this)));
}

WBPencilGraphics::WBPencilGraphics() : WBPencilGraphics(kTypePencil) {}

WBPencilGraphics::WBPencilGraphics(qint64 type) : WBLineGraphics(type) {}

std::shared_ptr<WBGraphicsObj> WBPencilGraphics::copyWithZone() const
{
    return Copied(std::shared_ptr<WBGraphicsObj>(new WBPencilGraphics(*this)));
}

WBMaskPencilGraphics::WBMaskPencilGraphics() : WBPencilGraphics(kTypeMaskPencil) {}

std::shared_ptr<WBGraphicsObj> WBMaskPencilGraphics::copyWithZone() const
{
    return Copied(std::shared_ptr<WBGraphicsObj>(new WBMaskPencilGraphics(*this)));
}

WBPlaneGraphics::WBPlaneGraphics() : WBPlaneGraphics(kTypePlane) {}

WBPlaneGraphics::WBPlaneGraphics(qint64 type)
    : WBLineGraphics(type),
      m_fill_mode(CPPTOOC_WBFillMode(multiwhiteboard::GetDefaultFillMode())),
      m_brush_color(CoreDefaultColor(&multiwhiteboard::GetDefaultFillColor)),
      m_brush_style(CPPTOOC_WBBrushStyle(static_cast<quint32>(multiwhiteboard::GetDefaultFillStyle())))
{
}

std::shared_ptr<WBGraphicsObj> WBPlaneGraphics::copyWithZone() const
{
    return Copied(std::shared_ptr<WBGraphicsObj>(new WBPlaneGraphics(*this)));
}

WBRectGraphics::WBRectGraphics() : WBPlaneGraphics(kTypeRect) {}

std::shared_ptr<WBGraphicsObj> WBRectGraphics::copyWithZone() const
{
    return Copied(std::shared_ptr<WBGraphicsObj>(new WBRectGraphics(*this)));
}

WBRoundRectGraphics::WBRoundRectGraphics() : WBPlaneGraphics(kTypeRoundRect) {}

std::shared_ptr<WBGraphicsObj> WBRoundRectGraphics::copyWithZone() const
{
    return Copied(std::shared_ptr<WBGraphicsObj>(new WBRoundRectGraphics(*this)));
}

WBEllipseGraphics::WBEllipseGraphics() : WBPlaneGraphics(kTypeEllipse) {}

std::shared_ptr<WBGraphicsObj> WBEllipseGraphics::copyWithZone() const
{
    return Copied(std::shared_ptr<WBGraphicsObj>(new WBEllipseGraphics(*this)));
}

WBTextGraphics::WBTextGraphics()
    : WBPlaneGraphics(kTypeText), m_text_color(CoreDefaultColor(&multiwhiteboard::GetDefaultTextColor))
{
}

std::shared_ptr<WBGraphicsObj> WBTextGraphics::copyWithZone() const
{
    return Copied(std::shared_ptr<WBGraphicsObj>(new WBTextGraphics(*this)));
}

WBPictureGraphics::WBPictureGraphics() : WBPlaneGraphics(kTypePicture), m_file_name(QLatin1StringView("")) {}

std::shared_ptr<WBGraphicsObj> WBPictureGraphics::copyWithZone() const
{
    return Copied(std::shared_ptr<WBGraphicsObj>(new WBPictureGraphics(*this)));
}

} // namespace whiteboard
