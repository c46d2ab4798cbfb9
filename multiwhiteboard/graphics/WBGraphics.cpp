/*
 * Builds the board's drawing objects with their defaults, copies, checks and destroys them, and
 * names picture files. The classes are layered: points, then lines, then planes, with text and
 * pictures on top of planes. A type code is plain data that can disagree with the real class, so
 * copying tests the class before it casts. Rectangular kinds hold eight outline points, which
 * SetRectPoints makes and IsValidWBGraphicsObj expects.
 */
#include "multiwhiteboard/graphics/WBGraphics.h"

#include "multiwhiteboard/graphics/WBIdGenerator.h"

#include "framework/FrameGuid.h"
#include "wbase/WSysUtil.h"

#include <algorithm>
#include <cstring>

namespace multiwhiteboard {

namespace {

// Derived picture names stay below this many bytes, so they fit the peers' fixed name fields.
constexpr size_t kPictureNameLimit = 256;

} // namespace

// Asks whether obj can be treated as the class that type names, so a rectangle also passes for
// WBGT_PLANE, WBGT_LINE and WBGT_POINT. The object's own m_obj_type is not read, and a null obj
// gives false.
bool IsWBGraphicsOfClass(const WBGraphicsObj* obj, int32_t type)
{
    switch (type)
    {
    case WBGT_BEELINE: return dynamic_cast<const WBBeeLineGraphics*>(obj) != nullptr;
    case WBGT_ARROW: return dynamic_cast<const WBArrowGraphics*>(obj) != nullptr;
    case WBGT_PENCIL: return dynamic_cast<const WBPencilGraphics*>(obj) != nullptr;
    case WBGT_MASKPENCIL: return dynamic_cast<const WBMaskPencilGraphics*>(obj) != nullptr;
    case WBGT_RECT: return dynamic_cast<const WBRectGraphics*>(obj) != nullptr;
    case WBGT_ROUNDRECT: return dynamic_cast<const WBRoundRectGraphics*>(obj) != nullptr;
    case WBGT_ELLIPSE: return dynamic_cast<const WBEllipseGraphics*>(obj) != nullptr;
    case WBGT_TEXT: return dynamic_cast<const WBTextGraphics*>(obj) != nullptr;
    case WBGT_HAND: return dynamic_cast<const WBHandGraphics*>(obj) != nullptr;
    case WBGT_PICTURE: return dynamic_cast<const WBPictureGraphics*>(obj) != nullptr;
    case WBGT_POINT: return dynamic_cast<const WBPointGraphics*>(obj) != nullptr;
    case WBGT_LINE: return dynamic_cast<const WBLineGraphics*>(obj) != nullptr;
    case WBGT_PLANE: return dynamic_cast<const WBPlaneGraphics*>(obj) != nullptr;
    default: return false;
    }
}

namespace {

// Line, plane, text and picture copies all pass through here, so the id and the type code travel
// with each of them.
void CopyPointPart(WBPointGraphics* dest, const WBPointGraphics* src)
{
    dest->m_id = src->m_id;
    dest->m_obj_type = src->m_obj_type;
    dest->m_point = src->m_point;
    dest->m_point_color = src->m_point_color;
    dest->m_point_width = src->m_point_width;
}

void CopyLinePart(WBLineGraphics* dest, const WBLineGraphics* src)
{
    CopyPointPart(dest, src);
    dest->m_line_style = src->m_line_style;
}

void CopyPlanePart(WBPlaneGraphics* dest, const WBPlaneGraphics* src)
{
    CopyLinePart(dest, src);
    dest->m_fill_mode = src->m_fill_mode;
    dest->m_brush_color = src->m_brush_color;
    dest->m_brush_style = src->m_brush_style;
}

} // namespace

// --- records -------------------------------------------------------------------------------

WBGraphicsObj::WBGraphicsObj() : m_id(GraphicsObjIdGenerator().Next()) {}

// Each constructor up the chain sets m_obj_type again and the last one wins: a rectangle is
// WBGT_POINT, WBGT_LINE, WBGT_PLANE and finally WBGT_RECT. The default width of 8 fits the byte it
// is cast to.
WBPointGraphics::WBPointGraphics()
    : m_point_width(static_cast<uint8_t>(GetDefaultLineWidth())), m_point_color(0)
{
    m_obj_type = WBGT_POINT;
    GetDefaultLineColor(&m_point_color);
}

WBHandGraphics::WBHandGraphics() { m_obj_type = WBGT_HAND; }

WBLineGraphics::WBLineGraphics() : m_line_style(GetDefaultLineStyle()) { m_obj_type = WBGT_LINE; }

WBBeeLineGraphics::WBBeeLineGraphics() { m_obj_type = WBGT_BEELINE; }
WBArrowGraphics::WBArrowGraphics() { m_obj_type = WBGT_ARROW; }
WBPencilGraphics::WBPencilGraphics() { m_obj_type = WBGT_PENCIL; }
WBMaskPencilGraphics::WBMaskPencilGraphics() { m_obj_type = WBGT_MASKPENCIL; }

WBPlaneGraphics::WBPlaneGraphics()
    : m_fill_mode(GetDefaultFillMode()), m_brush_color(0), m_brush_style(GetDefaultFillStyle())
{
    m_obj_type = WBGT_PLANE;
    GetDefaultFillColor(&m_brush_color);
}

WBRectGraphics::WBRectGraphics() { m_obj_type = WBGT_RECT; }
WBRoundRectGraphics::WBRoundRectGraphics() { m_obj_type = WBGT_ROUNDRECT; }
WBEllipseGraphics::WBEllipseGraphics() { m_obj_type = WBGT_ELLIPSE; }

// The braces zero the whole font before GetDefaultFont runs, which matters because that function
// writes just the start of the face name.
WBTextGraphics::WBTextGraphics() : m_text_color(0), m_text_font{}
{
    m_obj_type = WBGT_TEXT;
    GetDefaultTextColor(&m_text_color);
    GetDefaultFont(&m_text_font);
}

WBPictureGraphics::WBPictureGraphics() { m_obj_type = WBGT_PICTURE; }

// --- defaults ------------------------------------------------------------------------------

int32_t GetDefaultLineStyle() { return 0; }
int32_t GetDefaultLineWidth() { return 8; }

void GetDefaultLineColor(uint32_t* color)
{
    if (color)
        *color = 0x00FF00;
}

int32_t GetDefaultFillMode() { return 0; }
int32_t GetDefaultFillStyle() { return 0; }

void GetDefaultFillColor(uint32_t* color)
{
    if (color)
        *color = 0x00FF00;
}

void GetDefaultTextColor(uint32_t* color)
{
    if (color)
        *color = 0;
}

void GetDefaultFont(WBFont* font)
{
    if (!font)
        return;
    font->lfHeight = -24;
    font->lfWidth = 0;
    font->lfEscapement = 0;
    font->lfOrientation = 0;
    font->lfWeight = 400;
    font->lfItalic = 0;
    font->lfUnderline = 0;
    font->lfStrikeOut = 0;
    font->lfCharSet = 0;
    font->lfOutPrecision = 0;
    font->lfClipPrecision = 0;
    font->lfQuality = 0;
    font->lfPitchAndFamily = 0x30;
    // SimSun, the face every peer has, in UTF-8; the rest of the field is left alone.
    static constexpr char kSimSun[] = "\xE5\xAE\x8B\xE4\xBD\x93";
    // sizeof counts the ending zero, so seven bytes go in: six of the name and the terminator.
    std::memcpy(font->lfFaceName, kSimSun, sizeof(kSimSun));
}

// --- functions -----------------------------------------------------------------------------

WBGraphicsObj* CreateWBGraphicsObj(int32_t type)
{
    // Plain points, lines and planes have no case here, so their codes give null just as unknown
    // ones do. The caller owns the result.
    switch (type)
    {
    case WBGT_BEELINE: return new WBBeeLineGraphics;
    case WBGT_ARROW: return new WBArrowGraphics;
    case WBGT_PENCIL: return new WBPencilGraphics;
    case WBGT_MASKPENCIL: return new WBMaskPencilGraphics;
    case WBGT_RECT: return new WBRectGraphics;
    case WBGT_ROUNDRECT: return new WBRoundRectGraphics;
    case WBGT_ELLIPSE: return new WBEllipseGraphics;
    case WBGT_TEXT: return new WBTextGraphics;
    case WBGT_HAND: return new WBHandGraphics;
    case WBGT_PICTURE:
    {
        auto* picture = new WBPictureGraphics;
        // Made here and not in the constructor, so a picture built with plain new misses this
        // step. SetPictureFileName uses the GUID for long names.
        FrameCreateGUID(&picture->m_file_guid);
        return picture;
    }
    default: return nullptr;
    }
}

void DestroyWBGraphicsObj(WBGraphicsObj* obj) { delete obj; }

// The destination's type code selects how much is copied. Null comes back when dest is null or its
// class does not fit its own code. A null or unfitting source leaves dest unchanged and returns
// it, so a non-null result does not prove that anything was copied.
WBGraphicsObj* CopyWBGraphicsObj(WBGraphicsObj* dest, const WBGraphicsObj* src)
{
    if (!dest || !src)
        return dest;
    const int32_t type = dest->m_obj_type;
    if (type == WBGT_NONE)
    {
        dest->m_id = src->m_id;
        dest->m_obj_type = src->m_obj_type;
        return dest;
    }
    if (!IsWBGraphicsOfClass(dest, type))
        return nullptr;
    // The source must be at least of the destination's class, or the casts below would read fields
    // it does not have.
    if (!IsWBGraphicsOfClass(src, type))
        return dest;

    switch (type)
    {
    case WBGT_HAND:
    case WBGT_POINT:
        CopyPointPart(static_cast<WBPointGraphics*>(dest), static_cast<const WBPointGraphics*>(src));
        break;
    case WBGT_BEELINE:
    case WBGT_ARROW:
    case WBGT_PENCIL:
    case WBGT_MASKPENCIL:
    case WBGT_LINE:
        CopyLinePart(static_cast<WBLineGraphics*>(dest), static_cast<const WBLineGraphics*>(src));
        break;
    case WBGT_RECT:
    case WBGT_ROUNDRECT:
    case WBGT_ELLIPSE:
    case WBGT_PLANE:
        CopyPlanePart(static_cast<WBPlaneGraphics*>(dest), static_cast<const WBPlaneGraphics*>(src));
        break;
    case WBGT_TEXT:
    {
        auto* d = static_cast<WBTextGraphics*>(dest);
        const auto* s = static_cast<const WBTextGraphics*>(src);
        CopyPlanePart(d, s);
        d->m_text_color = s->m_text_color;
        d->m_text_font = s->m_text_font;
        d->m_text = s->m_text;
        break;
    }
    case WBGT_PICTURE:
    {
        auto* d = static_cast<WBPictureGraphics*>(dest);
        const auto* s = static_cast<const WBPictureGraphics*>(src);
        CopyPlanePart(d, s);
        d->m_file_guid = s->m_file_guid;
        d->m_file_name = s->m_file_name;
        d->m_file_stream_pos = s->m_file_stream_pos;
        d->m_file_stream_length = s->m_file_stream_length;
        break;
    }
    default: break;
    }
    return dest;
}

// Judges by type code and point count: a pencil stroke with one point is refused and with two
// accepted, while a rectangle needs exactly eight.
bool IsValidWBGraphicsObj(const WBGraphicsObj* obj)
{
    if (!obj || obj->m_obj_type == WBGT_NONE || obj->m_obj_type > WBGT_PLANE)
        return false;
    const auto* points = dynamic_cast<const WBPointGraphics*>(obj);
    if (!points || points->m_point.empty())
        return false;
    const size_t count = points->m_point.size();
    switch (obj->m_obj_type)
    {
    case WBGT_BEELINE:
    case WBGT_ARROW:
    case WBGT_PENCIL:
    case WBGT_MASKPENCIL:
    case WBGT_LINE:
    case WBGT_PLANE:
        return count >= 2;
    case WBGT_RECT:
    case WBGT_ROUNDRECT:
    case WBGT_ELLIPSE:
    case WBGT_TEXT:
    case WBGT_PICTURE:
        return count == 8;
    case WBGT_HAND:
    case WBGT_POINT:
        return count >= 1;
    default:
        // Negative codes name no kind.
        return false;
    }
}

// Replaces the points with corners and edge middles in turn, going round from the smallest x and
// y. Swapped edges are put in order: left 10, right 0, top 0, bottom 5 gives (0,0), (5,0), (10,0),
// (10,2), (10,5), (5,5), (0,5), (0,2). False for null or an object without points.
bool SetRectPoints(WBGraphicsObj* obj, const WBRect& rect)
{
    auto* points = dynamic_cast<WBPointGraphics*>(obj);
    if (!points)
        return false;
    const int32_t minX = std::min(rect.left, rect.right);
    const int32_t maxX = std::max(rect.left, rect.right);
    const int32_t minY = std::min(rect.top, rect.bottom);
    const int32_t maxY = std::max(rect.top, rect.bottom);
    // The span of two i32 coordinates can exceed i32; halve it in 64 bits.
    const auto midX = static_cast<int32_t>(minX + (static_cast<int64_t>(maxX) - minX) / 2);
    // With top -2000000000 and bottom 2000000000 the span is 4000000000, beyond i32, and the
    // middle comes out as 0.
    const auto midY = static_cast<int32_t>(minY + (static_cast<int64_t>(maxY) - minY) / 2);
    points->m_point = {{minX, minY}, {midX, minY}, {maxX, minY}, {maxX, midY},
                       {maxX, maxY}, {midX, maxY}, {minX, maxY}, {minX, midY}};
    return true;
}

// Names of up to 255 bytes are kept unchanged. A longer one becomes the GUID's text plus the
// name's extension; if the GUID yields no text, the picture keeps the name it had.
void SetPictureFileName(const std::string& name, WBPictureGraphics* picture)
{
    if (!picture)
        return;
    if (name.size() < kPictureNameLimit)
    {
        picture->m_file_name = name;
        return;
    }
    std::string stored;
    if (!FileGuidText(picture->m_file_guid, &stored))
        return;
    const size_t dot = name.rfind('.');
    // The extension brings its dot along and gets what is left of 255 bytes: a GUID text of 38
    // bytes would leave 217.
    if (dot != std::string::npos)
        stored += CutUtf8(name.substr(dot), kPictureNameLimit - 1 - stored.size());
    picture->m_file_name = stored;
}

bool FileGuidText(const GUID& guid, std::string* text)
{
    char buffer[64];
    const int length = WBASELIB::GUIDToString(&guid, buffer, sizeof(buffer));
    if (length <= 0)
        return false;
    text->assign(buffer, static_cast<size_t>(length));
    return true;
}

// The result can be shorter than maxBytes: the bytes 61 C3 A9 cut to 2 keep only 61, since C3 A9
// is one character. Reading text[cut] is in range because shorter texts have already returned.
std::string CutUtf8(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t cut = maxBytes;
    // Step back over continuation bytes so the cut lands before a sequence's lead byte.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

} // namespace multiwhiteboard
