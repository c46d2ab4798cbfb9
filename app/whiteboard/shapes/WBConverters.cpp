/*
 * Copies whiteboard shapes, pages and their small values between the core's records and the
 * interface's objects. Shape converters are chained by inheritance: a text or picture converter
 * runs the plane converter, which runs line, then point, and a false from the lowest level stops
 * the chain before a null target is touched. Incoming pages go from the page vector to single
 * pages, then to the shape list, where each record's type code picks the shape class to build.
 * Unknown codes become 0 on the way in, while on the way out they mostly leave the record's field
 * alone. No state is kept between calls.
 */
#include "whiteboard/shapes/WBConverters.h"

#include "bridge/converters/GuidConverters.h"
#include "bridge/converters/TextConverters.h"

#include <QRgba64>

#include <cmath>
#include <limits>

using namespace whiteboard;

namespace {

// Both bounds are inclusive. Callers name Code explicitly so that the value and both bounds are
// compared in one type, without mixed signed and unsigned comparison.
template <typename Code>
bool InRange(Code code, Code low, Code high)
{
    return code >= low && code <= high;
}

// A code of the shape written into the record only when it is in 0..high.
template <typename Field>
void WriteCode(qint64 code, qint64 high, Field* field)
{
    // The check runs on the 64-bit code before it is narrowed, so a large value cannot wrap into
    // the valid range. Callers that need a known result for a bad code must set the field
    // beforehand.
    if (InRange<qint64>(code, 0, high))
        *field = static_cast<Field>(code);
}

} // namespace

qint32 TruncToInt32(double value)
{
    // NaN compares false with both limits below and would reach the cast, so it has to be caught
    // first.
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    if (value >= static_cast<double>(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    // Converting a double outside the integer's range is undefined in C++, so the limits are
    // handled before this cast. For example 2.7 gives 2, -2.7 gives -2, and 3e9 has already
    // answered 2147483647.
    return static_cast<qint32>(value);
}

QPointF CPPTOOC_WBPoint(const multiwhiteboard::WBPoint& source)
{
    return QPointF(source.x, source.y);
}

bool OCTOCPP_WBPoint(const QPointF& source, multiwhiteboard::WBPoint* target)
{
    if (!target)
        return false;
    // Fractions are lost here: a point at (10.9, -0.5) is stored as (10, 0).
    target->x = TruncToInt32(source.x());
    target->y = TruncToInt32(source.y());
    return true;
}

bool CPPTOOC_WBPointVector(const std::vector<multiwhiteboard::WBPoint>& source, QList<QPointF>* target)
{
    if (!target)
        return false;
    target->clear();
    target->reserve(static_cast<qsizetype>(source.size()));
    for (const multiwhiteboard::WBPoint& point : source)
        target->append(CPPTOOC_WBPoint(point));
    return true;
}

bool OCTOCPP_WBPointVector(const QList<QPointF>& source, std::vector<multiwhiteboard::WBPoint>* target)
{
    if (!target)
        return false;
    for (const QPointF& point : source)
    {
        multiwhiteboard::WBPoint record{};
        // The result can be ignored, since this call fails only for a null target and record is a
        // local.
        OCTOCPP_WBPoint(point, &record);
        target->push_back(record);
    }
    return true;
}

// Writes for instance "{800, 1024}". Seventeen significant digits hold any 32-bit integer exactly,
// so no exponent or rounding appears. The comma and space must match the separator that
// CPPTOOC_WBSizeFromText splits on.
bool CPPTOOC_WBSize(qint32 width, qint32 height, QString* target)
{
    if (!target)
        return false;
    *target = QStringLiteral("{%1, %2}").arg(static_cast<double>(width), 0, 'g', 17).arg(static_cast<double>(height), 0, 'g', 17);
    return true;
}

std::optional<QSizeF> CPPTOOC_WBSizeFromText(const QString& text)
{
    if (!text.startsWith(u'{') || !text.endsWith(u'}'))
        return std::nullopt;
    // Strips the braces and splits on the exact separator: "{800, 1024}" gives "800" and "1024".
    // "{}" gives a single empty part and "{1,2}" a single part, so both are turned down by the
    // count check.
    const QStringList parts = text.mid(1, text.size() - 2).split(QStringLiteral(", "));
    if (parts.size() != 2)
        return std::nullopt;
    bool widthOk = false;
    bool heightOk = false;
    const double width = parts[0].toDouble(&widthOk);
    const double height = parts[1].toDouble(&heightOk);
    if (!widthOk || !heightOk)
        return std::nullopt;
    return QSizeF(width, height);
}

QColor CPPTOOC_WBColor(quint32 source)
{
    // Red sits in the lowest byte, so 0x00112233 gives red 0x33, green 0x22 and blue 0x11.
    return QColor::fromRgb(static_cast<int>(source & 0xFF), static_cast<int>((source >> 8) & 0xFF),
                           static_cast<int>((source >> 16) & 0xFF));
}

bool OCTOCPP_WBColor(const QColor& source, quint32* target)
{
    if (!target || !source.isValid())
        return false;
    // Each 16-bit component c stands for c / 65535; × 255 truncated in exact integer arithmetic,
    // so that an 8-bit channel value comes back as itself.
    const QRgba64 rgb = source.toRgb().rgba64();
    // An 8-bit value v is held as v × 257, and v × 257 × 255 / 65535 is exactly v: 128 is held as
    // 32896 and comes back as 128. The largest product, 65535 × 255, still fits in 32 bits.
    auto channel = [](quint16 component) { return (static_cast<quint32>(component) * 255u / 65535u) & 0xFFu; };
    *target = channel(rgb.red()) + channel(rgb.green()) * 0x100u + channel(rgb.blue()) * 0x10000u;
    return true;
}

qint64 CPPTOOC_WBObjType(quint32 source)
{
    // The parameter is unsigned, so a negative code from a record arrives as a very large number,
    // fails the range test and becomes 0.
    return InRange<quint32>(source, 1, 13) ? source : 0;
}

bool OCTOCPP_WBObjType(qint64 source, qint32* target)
{
    if (!target)
        return false;
    WriteCode(source, 13, target);
    return true;
}

qint64 CPPTOOC_WBFillMode(qint32 source)
{
    return source == 1 || source == 2 ? source : 0;
}

qint64 CPPTOOC_WBBrushStyle(quint32 source)
{
    return InRange<quint32>(source, 1, 6) ? source : 0;
}

qint64 CPPTOOC_WBLineStyle(quint32 source)
{
    return InRange<quint32>(source, 1, 4) ? source : 0;
}

double CPPTOOC_WBFontSize(qint32 height)
{
    // 64-bit, so that a hostile height cannot overflow; equal to the 32-bit rule wherever that
    // does not overflow.
    const qint64 t = static_cast<qint64>(height) * 72;
    // Integer division drops the fraction toward zero. A height of -16 gives -1152 / 96 = -12 and
    // the answer 12; -15 gives -1080 / 96 = -11 and the answer 11. A positive height keeps its
    // sign and is scaled the same way.
    const qint64 q = t / 96;
    return static_cast<double>(t <= -96 ? -q : q);
}

qint32 OCTOCPP_WBFontSize(double pointSize)
{
    // 12 points give -16. Since both directions truncate, a height may not survive a round trip:
    // -15 becomes 11 points, which comes back as -14.
    return TruncToInt32(pointSize * (-96.0) / 72.0);
}

bool CPPTOOC_WBGraphicsObj(const multiwhiteboard::WBGraphicsObj& source, const std::shared_ptr<WBGraphicsObj>& target)
{
    if (!target)
        return false;
    // The id is taken over only in this direction. This is also where the whole record-to-shape
    // chain detects a null target.
    target->m_id = source.m_id;
    target->m_obj_type = CPPTOOC_WBObjType(static_cast<quint32>(source.m_obj_type));
    return true;
}

bool CPPTOOC_WBPointGraphics(const multiwhiteboard::WBPointGraphics& source, const std::shared_ptr<WBPointGraphics>& target)
{
    if (!CPPTOOC_WBGraphicsObj(source, target))
        return false;
    QList<QPointF> points;
    CPPTOOC_WBPointVector(source.m_point, &points);
    // The shape's earlier points are replaced as a whole, not added to.
    target->m_point = points;
    target->m_point_width = source.m_point_width;
    target->m_point_color = CPPTOOC_WBColor(source.m_point_color);
    return true;
}

bool CPPTOOC_WBLineGraphics(const multiwhiteboard::WBLineGraphics& source, const std::shared_ptr<WBLineGraphics>& target)
{
    if (!CPPTOOC_WBPointGraphics(source, target))
        return false;
    target->m_line_style = CPPTOOC_WBLineStyle(static_cast<quint32>(source.m_line_style));
    return true;
}

bool CPPTOOC_WBPlaneGraphics(const multiwhiteboard::WBPlaneGraphics& source, const std::shared_ptr<WBPlaneGraphics>& target)
{
    if (!CPPTOOC_WBLineGraphics(source, target))
        return false;
    target->m_fill_mode = CPPTOOC_WBFillMode(source.m_fill_mode);
    target->m_brush_color = CPPTOOC_WBColor(source.m_brush_color);
    target->m_brush_style = CPPTOOC_WBBrushStyle(static_cast<quint32>(source.m_brush_style));
    return true;
}

bool CPPTOOC_WBTextGraphics(const multiwhiteboard::WBTextGraphics& source, const std::shared_ptr<WBTextGraphics>& target)
{
    if (!CPPTOOC_WBPlaneGraphics(source, target))
        return false;
    QString text = NewText();
    CPPTOOC_String(source.m_text, &text);
    target->m_text = text;
    target->m_text_color = CPPTOOC_WBColor(source.m_text_color);
    // Only the height is read from the record's font here; its other properties do not reach the
    // shape.
    target->m_fontSize = CPPTOOC_WBFontSize(source.m_text_font.lfHeight);
    return true;
}

bool CPPTOOC_WBPictureGraphics(const multiwhiteboard::WBPictureGraphics& source,
                               const std::shared_ptr<WBPictureGraphics>& target)
{
    if (!CPPTOOC_WBPlaneGraphics(source, target))
        return false;
    QString guid = NewText();
    CPPTOOC_Guid(source.m_file_guid, &guid);
    target->m_file_guid = guid;
    QString name = NewText();
    CPPTOOC_String(source.m_file_name, &name);
    target->m_file_name = name;
    target->m_file_stream_pos = source.m_file_stream_pos;
    target->m_file_stream_length = source.m_file_stream_length;
    return true;
}

bool OCTOCPP_WBPointGraphics(const std::shared_ptr<WBPointGraphics>& source, multiwhiteboard::WBPointGraphics* target)
{
    if (!source || !target)
        return false;
    // Cleared first because WriteCode leaves the field alone for a code outside 0..13. Without
    // this, a bad code would keep the record's earlier type.
    target->m_obj_type = 0;
    WriteCode(source->m_obj_type, 13, &target->m_obj_type);
    // OCTOCPP_WBPointVector appends, so the points are collected in a new vector and moved in.
    // Filling the same record twice therefore does not double its points.
    std::vector<multiwhiteboard::WBPoint> points;
    OCTOCPP_WBPointVector(source->m_point, &points);
    target->m_point = std::move(points);
    target->m_point_width = source->m_point_width;
    OCTOCPP_WBColor(source->m_point_color, &target->m_point_color);
    return true;
}

bool OCTOCPP_WBLineGraphics(const std::shared_ptr<WBLineGraphics>& source, multiwhiteboard::WBLineGraphics* target)
{
    if (!OCTOCPP_WBPointGraphics(source, target))
        return false;
    // A code outside 0..4 leaves the style the record already had, unlike the object type, which
    // the point level resets to 0.
    WriteCode(source->m_line_style, 4, &target->m_line_style);
    return true;
}

bool OCTOCPP_WBPlaneGraphics(const std::shared_ptr<WBPlaneGraphics>& source, multiwhiteboard::WBPlaneGraphics* target)
{
    if (!OCTOCPP_WBLineGraphics(source, target))
        return false;
    WriteCode(source->m_fill_mode, 2, &target->m_fill_mode);
    OCTOCPP_WBColor(source->m_brush_color, &target->m_brush_color);
    WriteCode(source->m_brush_style, 6, &target->m_brush_style);
    return true;
}

bool OCTOCPP_WBTextGraphics(const std::shared_ptr<WBTextGraphics>& source, multiwhiteboard::WBTextGraphics* target)
{
    if (!OCTOCPP_WBPlaneGraphics(source, target))
        return false;
    std::string text;
    // A null text skips the conversion and is stored as an empty string, which also clears what
    // the record held before.
    if (!source->m_text.isNull())
        OCTOCPP_String(source->m_text, &text);
    target->m_text = std::move(text);
    OCTOCPP_WBColor(source->m_text_color, &target->m_text_color);
    // Must come before the height is set, because the default font fills the structure that
    // lfHeight belongs to.
    multiwhiteboard::GetDefaultFont(&target->m_text_font);
    const double points = source->m_text_font ? source->m_text_font->pointSizeF() : source->m_fontSize;
    target->m_text_font.lfHeight = OCTOCPP_WBFontSize(points);
    return true;
}

bool OCTOCPP_WBPictureGraphics(const std::shared_ptr<WBPictureGraphics>& source,
                               multiwhiteboard::WBPictureGraphics* target)
{
    if (!OCTOCPP_WBPlaneGraphics(source, target))
        return false;
    OCTOCPP_Guid(source->m_file_guid, &target->m_file_guid);
    std::string name;
    if (!source->m_file_name.isNull())
        OCTOCPP_String(source->m_file_name, &name);
    target->m_file_name = std::move(name);
    target->m_file_stream_pos = source->m_file_stream_pos;
    target->m_file_stream_length = source->m_file_stream_length;
    return true;
}

namespace {

// The shape of a record's type code filled by the converter of its family; null for a code
// outside 1..13 or a record that is not of the class its code names.
template <typename Shape, typename Record, typename Convert>
std::shared_ptr<WBGraphicsObj> Converted(const multiwhiteboard::WBGraphicsObj& record, Convert convert)
{
    // The cast checks the record's real class against its code, so a mismatched code cannot lead
    // to reading fields the record lacks. Derived classes pass too: a text record whose code is
    // kTypePlane becomes a plain WBPlaneGraphics without its text.
    const auto* typed = dynamic_cast<const Record*>(&record);
    if (!typed)
        return nullptr;
    auto shape = std::make_shared<Shape>();
    // The result is not needed: the shape was just made, and a null target is the only thing these
    // converters fail on.
    convert(*typed, shape);
    return shape;
}

} // namespace

std::shared_ptr<WBGraphicsObj> CPPTOOC_WBGraphicsObjByType(const multiwhiteboard::WBGraphicsObj& record)
{
    namespace mw = multiwhiteboard;
    // Shapes without fields of their own to fill share the converter of their family. The lambdas
    // take the base class, so a new arrow or pencil shape is passed to the line converter as its
    // base.
    const auto line = [](const mw::WBLineGraphics& r, const std::shared_ptr<WBLineGraphics>& s) { CPPTOOC_WBLineGraphics(r, s); };
    const auto plane = [](const mw::WBPlaneGraphics& r, const std::shared_ptr<WBPlaneGraphics>& s) { CPPTOOC_WBPlaneGraphics(r, s); };
    const auto point = [](const mw::WBPointGraphics& r, const std::shared_ptr<WBPointGraphics>& s) { CPPTOOC_WBPointGraphics(r, s); };
    // The code is normalised first, so anything outside 1..13 becomes 0 and ends in the default
    // branch.
    switch (CPPTOOC_WBObjType(static_cast<quint32>(record.m_obj_type)))
    {
    case kTypeBeeLine: return Converted<WBBeeLineGraphics, mw::WBBeeLineGraphics>(record, line);
    case kTypeArrow: return Converted<WBArrowGraphics, mw::WBArrowGraphics>(record, line);
    case kTypePencil: return Converted<WBPencilGraphics, mw::WBPencilGraphics>(record, line);
    case kTypeMaskPencil: return Converted<WBMaskPencilGraphics, mw::WBMaskPencilGraphics>(record, line);
    case kTypeLine: return Converted<WBLineGraphics, mw::WBLineGraphics>(record, line);
    case kTypeRect: return Converted<WBRectGraphics, mw::WBRectGraphics>(record, plane);
    case kTypeRoundRect: return Converted<WBRoundRectGraphics, mw::WBRoundRectGraphics>(record, plane);
    case kTypeEllipse: return Converted<WBEllipseGraphics, mw::WBEllipseGraphics>(record, plane);
    case kTypePlane: return Converted<WBPlaneGraphics, mw::WBPlaneGraphics>(record, plane);
    case kTypeText: return Converted<WBTextGraphics, mw::WBTextGraphics>(record, &CPPTOOC_WBTextGraphics);
    case kTypeHand: return Converted<WBHandGraphics, mw::WBHandGraphics>(record, point);
    case kTypePoint: return Converted<WBPointGraphics, mw::WBPointGraphics>(record, point);
    case kTypePicture: return Converted<WBPictureGraphics, mw::WBPictureGraphics>(record, &CPPTOOC_WBPictureGraphics);
    default: return nullptr;
    }
}

bool CPPTOOC_WBGraphicsObjList(const std::list<multiwhiteboard::WBGraphicsObj*>& source, WBShapeList* target)
{
    if (!target)
        return false;
    for (const multiwhiteboard::WBGraphicsObj* record : source)
    {
        if (!record)
            continue;
        // A null shape, from an unknown code or a mismatched class, is left out, so positions in
        // the target can differ from those in the source. The records are only read and stay with
        // their owner.
        if (std::shared_ptr<WBGraphicsObj> shape = CPPTOOC_WBGraphicsObjByType(*record))
            target->append(std::move(shape));
    }
    return true;
}

bool CPPTOOC_WBPageData(const multiwhiteboard::WBPageData& source, const std::shared_ptr<whiteboard::WBPageData>& target)
{
    if (!target)
        return false;
    target->m_page_index = source.m_page_index;
    QString sizeText;
    CPPTOOC_WBSize(source.m_page_size.cx, source.m_page_size.cy, &sizeText);
    // The size passes through its text form and comes back unchanged, since whole 32-bit numbers
    // are written exactly. The fallback uses the same numbers directly, so the page gets the
    // core's size either way.
    target->m_page_size = CPPTOOC_WBSizeFromText(sizeText).value_or(QSizeF(source.m_page_size.cx, source.m_page_size.cy));
    target->m_is_save_bgstream = source.m_is_save_bgstream;
    // The picture is filled in place, in the object the page already holds, so anyone sharing that
    // pointer sees the new values.
    if (source.m_bg)
        CPPTOOC_WBPictureGraphics(*source.m_bg, target->m_bg);
    // A new list is needed because the list converter appends; assigning it replaces the shapes
    // the page had.
    WBShapeList shapes;
    CPPTOOC_WBGraphicsObjList(source.m_graphicsobj_list, &shapes);
    target->m_graphicsobj_list = shapes;
    return true;
}

bool CPPTOOC_WBPageVector(const std::vector<multiwhiteboard::WBPageData*>& source,
                          QList<std::shared_ptr<whiteboard::WBPageData>>* target)
{
    if (!target)
        return false;
    target->clear();
    for (const multiwhiteboard::WBPageData* record : source)
    {
        // A null record still yields a page, with its default values, so that positions match the
        // source: records A, null, C give three pages, with C still third.
        auto page = std::make_shared<whiteboard::WBPageData>();
        if (record)
            CPPTOOC_WBPageData(*record, page);
        target->append(std::move(page));
    }
    return true;
}
