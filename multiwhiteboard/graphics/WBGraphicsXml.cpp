/*
 * Turns one whiteboard object into the attributes and children of a caller's XML element, and back
 * again. The two entry points at the end check that the object's class agrees with its type code,
 * which the static casts to the per-kind writers and readers rely on. Points and lines carry their
 * whole point list as "Pt" children; rectangles, ellipses, texts and pictures carry two opposite
 * corners, from which reading rebuilds the eight outline points. Each successful read passes
 * IsValidWBGraphicsObj last, after the points are in place. Nothing is kept between calls.
 */
#include "multiwhiteboard/graphics/WBGraphicsXml.h"

#include "multiwhiteboard/graphics/WBXmlValue.h"

#include <cstdlib>
#include <cstring>

namespace multiwhiteboard {

namespace {

using tinyxml2::XMLElement;

// --- points --------------------------------------------------------------------------------

void WritePoint(XMLElement* element, int32_t position, const WBPoint& point)
{
    XMLElement* pt = element->InsertNewChildElement("Pt");
    WriteNumber(pt, "Id", position);
    WriteNumber(pt, "X", point.x);
    WriteNumber(pt, "Y", point.y);
}

// The list starts at the first "Pt" child and runs over the following sibling elements,
// whatever their names, until one lacks "Id", "X" or "Y" ("Id" is required, its value unused).
// At most limit points are taken.
void ReadPoints(const XMLElement* element, std::vector<WBPoint>* points, size_t limit = SIZE_MAX)
{
    // The limit counts points already in the vector, and points are appended, so callers pass an
    // empty or freshly cleared one.
    for (const XMLElement* pt = element->FirstChildElement("Pt"); pt && points->size() < limit;
         pt = pt->NextSiblingElement())
    {
        uint32_t id = 0;
        WBPoint point{};
        // A point is added only once it is complete: if the second of three lacks "Y", the result
        // is the first point alone, with no error reported here.
        if (!ReadU32(pt, "Id", &id) || !ReadI32(pt, "X", &point.x) || !ReadI32(pt, "Y", &point.y))
            break;
        points->push_back(point);
    }
}

// Plane kinds carry two corners; the eight outline points are rebuilt from them.
bool ReadCorners(const XMLElement* element, WBPlaneGraphics* plane)
{
    std::vector<WBPoint> corners;
    ReadPoints(element, &corners, 2);
    if (corners.size() < 2)
        return false;
    // Corners (10,20) and (50,40) become the rectangle 10, 20, 50, 40, whose points 0 and 4 are
    // those same corners again, so WriteCorners sends back what was read.
    return SetRectPoints(plane, {corners[0].x, corners[0].y, corners[1].x, corners[1].y});
}

// --- common attributes ---------------------------------------------------------------------

void WriteHead(XMLElement* element, const WBGraphicsObj* obj)
{
    WriteNumber(element, "ID", obj->m_id);
    WriteNumber(element, "Type", obj->m_obj_type);
}

// The element describes the object the caller made from its "Type"; a different code would
// leave a record whose type disagrees with its class.
bool ReadHead(const XMLElement* element, WBGraphicsObj* obj)
{
    // Both values are read into locals so that a refused head leaves the object's id as it was.
    // Type 5 arriving for an object of type 6 stops here.
    uint32_t id = 0;
    int32_t type = 0;
    if (!ReadU32(element, "ID", &id) || !ReadI32(element, "Type", &type) || type != obj->m_obj_type)
        return false;
    // Replaces the id that the constructor drew from the generator, so the object keeps the
    // sender's id.
    obj->m_id = id;
    return true;
}

void WriteLineAttributes(XMLElement* element, const WBLineGraphics* line)
{
    WriteHead(element, line);
    WriteNumber(element, "LS", line->m_line_style);
    WriteNumber(element, "LW", static_cast<int32_t>(line->m_point_width));
    WriteNumber(element, "LC", line->m_point_color);
}

// The chain stops at the first missing attribute, and fields read before it keep their new values.
// The head comes first, so a type mismatch changes nothing.
bool ReadLineAttributes(const XMLElement* element, WBLineGraphics* line)
{
    return ReadHead(element, line) && ReadI32(element, "LS", &line->m_line_style) &&
           ReadU8(element, "LW", &line->m_point_width) && ReadU32(element, "LC", &line->m_point_color);
}

void WritePlaneAttributes(XMLElement* element, const WBPlaneGraphics* plane)
{
    WriteLineAttributes(element, plane);
    WriteNumber(element, "BC", plane->m_brush_color);
    WriteNumber(element, "BS", plane->m_brush_style);
    WriteNumber(element, "FM", plane->m_fill_mode);
}

// Builds on the line attributes, so "LS", "LW" and "LC" are required of a plane as well as its own
// three.
bool ReadPlaneAttributes(const XMLElement* element, WBPlaneGraphics* plane)
{
    return ReadLineAttributes(element, plane) && ReadU32(element, "BC", &plane->m_brush_color) &&
           ReadI32(element, "BS", &plane->m_brush_style) && ReadI32(element, "FM", &plane->m_fill_mode);
}

// Points 0 and 4 are opposite corners of the eight-point outline. There is no size check here:
// each caller must have made sure of eight points first.
void WriteCorners(XMLElement* element, const WBPointGraphics* obj)
{
    WritePoint(element, 1, obj->m_point[0]);
    WritePoint(element, 2, obj->m_point[4]);
}

// --- writers per kind ----------------------------------------------------------------------

XMLElement* WritePointObj(const WBPointGraphics* obj, XMLElement* element)
{
    // A plain point object has no line style, so "LS" is not written and ReadPointObj does not ask
    // for it.
    WriteHead(element, obj);
    WriteNumber(element, "LW", static_cast<int32_t>(obj->m_point_width));
    WriteNumber(element, "LC", obj->m_point_color);
    // Positions count from 1 because of the pre-increment: three points get the ids 1, 2 and 3.
    int32_t position = 0;
    for (const WBPoint& point : obj->m_point)
        WritePoint(element, ++position, point);
    return element;
}

// Sends the first point only, as "X" and "Y" on the element itself. Leaving out "LW" matters:
// ReadHandObj takes its presence as the sign of the point form.
XMLElement* WriteHandObj(const WBHandGraphics* obj, XMLElement* element)
{
    if (obj->m_point.empty())
        return nullptr;
    WriteHead(element, obj);
    WriteNumber(element, "X", obj->m_point[0].x);
    WriteNumber(element, "Y", obj->m_point[0].y);
    return element;
}

// Serves the codes 1 to 4 and the base line code 12. The count is tested before anything is
// written, so a refused line leaves the element untouched.
XMLElement* WriteLineObj(const WBLineGraphics* obj, XMLElement* element)
{
    if (obj->m_point.size() < 2)
        return nullptr;
    WriteLineAttributes(element, obj);
    int32_t position = 0;
    for (const WBPoint& point : obj->m_point)
        WritePoint(element, ++position, point);
    return element;
}

// Exactly eight points are required because WriteCorners indexes point 4 and the reader rebuilds
// the other points from the two corners.
XMLElement* WritePlaneObj(const WBPlaneGraphics* obj, XMLElement* element)
{
    if (obj->m_point.size() != 8)
        return nullptr;
    WritePlaneAttributes(element, obj);
    WriteCorners(element, obj);
    return element;
}

// The face name as stored: up to its terminator, never past the field.
std::string FaceName(const WBFont& font)
{
    return std::string(font.lfFaceName, strnlen(font.lfFaceName, sizeof(font.lfFaceName)));
}

// Line and brush attributes inherited from the plane class are not sent for a text, and
// ReadTextObj leaves them as the receiving object has them.
XMLElement* WriteTextObj(const WBTextGraphics* obj, XMLElement* element)
{
    if (obj->m_point.size() != 8)
        return nullptr;
    WriteHead(element, obj);
    WriteNumber(element, "TC", obj->m_text_color);

    const WBFont& font = obj->m_text_font;
    XMLElement* fontElement = element->InsertNewChildElement("Font");
    fontElement->SetAttribute("Name", FaceName(font).c_str());
    WriteNumber(fontElement, "Width", font.lfWidth);
    WriteNumber(fontElement, "Height", font.lfHeight);
    WriteNumber(fontElement, "Weight", font.lfWeight);
    WriteNumber(fontElement, "Underline", static_cast<int32_t>(font.lfUnderline));
    WriteNumber(fontElement, "StrikeOut", static_cast<int32_t>(font.lfStrikeOut));
    WriteNumber(fontElement, "CharSet", static_cast<int32_t>(font.lfCharSet));

    XMLElement* textElement = element->InsertNewChildElement("Text");
    if (!obj->m_text.empty())
        textElement->SetText(obj->m_text.c_str());
    // "Font" and "Text" may stand ahead of the corners because ReadPoints looks for the first
    // "Pt". Nothing may come between the two corners, since the walk takes the next sibling
    // whatever its name.
    WriteCorners(element, obj);
    return element;
}

// Sends a reference to the image, not its bytes: "Stream" holds the file id, the file name and the
// byte range within that file.
XMLElement* WritePictureObj(const WBPictureGraphics* obj, XMLElement* element)
{
    if (obj->m_point.size() != 8)
        return nullptr;
    WriteHead(element, obj);
    std::string guid;
    if (!FileGuidText(obj->m_file_guid, &guid))
        return nullptr;
    XMLElement* stream = element->InsertNewChildElement("Stream");
    stream->SetAttribute("Guid", guid.c_str());
    stream->SetAttribute("Name", obj->m_file_name.c_str());
    WriteNumber(stream, "Pos", obj->m_file_stream_pos);
    WriteNumber(stream, "Len", obj->m_file_stream_length);
    WriteCorners(element, obj);
    return element;
}

// --- readers per kind ----------------------------------------------------------------------

bool ReadPointObj(const XMLElement* element, WBPointGraphics* obj)
{
    if (!ReadHead(element, obj) || !ReadU8(element, "LW", &obj->m_point_width) ||
        !ReadU32(element, "LC", &obj->m_point_color))
        return false;
    // ReadPoints appends, so points the object already holds must go first.
    obj->m_point.clear();
    ReadPoints(element, &obj->m_point);
    return IsValidWBGraphicsObj(obj);
}

// A hand arrives either as a point object or in the form this writer produces: "X" and "Y" on
// the element, without width and colour.
bool ReadHandObj(const XMLElement* element, WBHandGraphics* obj)
{
    WBPoint point{};
    // "LW" is tested first, so an element with both "LW" and "X" is read as a point object. One
    // with neither form's attributes also goes there and is refused for the missing "LW".
    if (element->Attribute("LW") || !ReadI32(element, "X", &point.x) || !ReadI32(element, "Y", &point.y))
        return ReadPointObj(element, obj);
    if (!ReadHead(element, obj))
        return false;
    // Replaces the whole list with the one point; width and colour stay as the object had them.
    obj->m_point.assign(1, point);
    return IsValidWBGraphicsObj(obj);
}

bool ReadLineObj(const XMLElement* element, WBLineGraphics* obj)
{
    if (!ReadLineAttributes(element, obj))
        return false;
    obj->m_point.clear();
    ReadPoints(element, &obj->m_point);
    return IsValidWBGraphicsObj(obj);
}

// The order counts: ReadCorners builds the outline points that the validation then checks.
bool ReadPlaneObj(const XMLElement* element, WBPlaneGraphics* obj)
{
    return ReadPlaneAttributes(element, obj) && ReadCorners(element, obj) && IsValidWBGraphicsObj(obj);
}

// The face name stays UTF-8 as received; a long one is cut at a character boundary so that the
// 32-byte field keeps its terminator.
void ReadFont(const XMLElement* fontElement, WBFont* font)
{
    // Without a "Name" the font keeps the face it had.
    if (const char* name = fontElement->Attribute("Name"))
    {
        // At most 31 bytes are kept. A name made of 3-byte characters is cut to 30, because the
        // eleventh character would end at byte 33.
        const std::string face = CutUtf8(name, sizeof(font->lfFaceName) - 1);
        // Clearing the whole field supplies the terminator and removes the tail of a longer
        // earlier name.
        std::memset(font->lfFaceName, 0, sizeof(font->lfFaceName));
        std::memcpy(font->lfFaceName, face.data(), face.size());
    }
    // The results are ignored on purpose of being optional: a missing attribute leaves the field's
    // previous value.
    ReadI32(fontElement, "Width", &font->lfWidth);
    ReadI32(fontElement, "Height", &font->lfHeight);
    ReadI32(fontElement, "Weight", &font->lfWeight);
    ReadU8(fontElement, "Underline", &font->lfUnderline);
    ReadU8(fontElement, "StrikeOut", &font->lfStrikeOut);
    ReadU8(fontElement, "CharSet", &font->lfCharSet);
    // Not carried on the wire: the values every sender uses.
    font->lfItalic = 0;
    font->lfEscapement = 0;
    font->lfOrientation = 0;
    font->lfOutPrecision = 0;
    font->lfClipPrecision = 0;
    font->lfQuality = 0;
    font->lfPitchAndFamily = 0x30;
}

bool ReadTextObj(const XMLElement* element, WBTextGraphics* obj)
{
    if (!ReadHead(element, obj) || !ReadU32(element, "TC", &obj->m_text_color))
        return false;
    const XMLElement* textElement = element->FirstChildElement("Text");
    const tinyxml2::XMLNode* textNode = textElement ? textElement->FirstChild() : nullptr;
    // An empty text has no text node; a text box without text is refused.
    if (!textNode || !textNode->ToText() || !textNode->Value())
        return false;
    obj->m_text = textNode->Value();
    // The font is optional, unlike the text; without it the object keeps its current one.
    if (const XMLElement* fontElement = element->FirstChildElement("Font"))
        ReadFont(fontElement, &obj->m_text_font);
    return ReadCorners(element, obj) && IsValidWBGraphicsObj(obj);
}

bool ReadPictureObj(const XMLElement* element, WBPictureGraphics* obj)
{
    if (!ReadHead(element, obj))
        return false;
    const XMLElement* stream = element->FirstChildElement("Stream");
    if (!stream)
        return false;
    const char* guid = stream->Attribute("Guid");
    const char* name = stream->Attribute("Name");
    if (!guid || !name)
        return false;
    // A file id that is not a GUID names no file: the picture is refused as if it had none.
    if (!ParseGuidText(guid, &obj->m_file_guid))
        return false;
    // Must follow the parsing of the file id: a name of 256 bytes or more is replaced by one built
    // from m_file_guid.
    SetPictureFileName(name, obj);
    if (!ReadU32(stream, "Pos", &obj->m_file_stream_pos) || !ReadU32(stream, "Len", &obj->m_file_stream_length))
        return false;
    return ReadCorners(element, obj) && IsValidWBGraphicsObj(obj);
}

} // namespace

XMLElement* WriteWBGraphicsObj(const WBGraphicsObj* obj, XMLElement* element)
{
    if (!obj || obj->m_obj_type < WBGT_BEELINE || obj->m_obj_type > WBGT_PLANE)
        return element;
    // The type code is a plain public field, so it is checked against the real class before the
    // casts below depend on it.
    if (!element || !IsWBGraphicsOfClass(obj, obj->m_obj_type))
        return nullptr;
    switch (obj->m_obj_type)
    {
    case WBGT_POINT: return WritePointObj(static_cast<const WBPointGraphics*>(obj), element);
    case WBGT_HAND: return WriteHandObj(static_cast<const WBHandGraphics*>(obj), element);
    case WBGT_TEXT: return WriteTextObj(static_cast<const WBTextGraphics*>(obj), element);
    case WBGT_PICTURE: return WritePictureObj(static_cast<const WBPictureGraphics*>(obj), element);
    case WBGT_RECT:
    case WBGT_ROUNDRECT:
    case WBGT_ELLIPSE:
    case WBGT_PLANE: return WritePlaneObj(static_cast<const WBPlaneGraphics*>(obj), element);
    // After the range test and the cases above, only codes 1 to 4 and 12 get here, all line
    // classes.
    default: return WriteLineObj(static_cast<const WBLineGraphics*>(obj), element);
    }
}

// A null object or a code out of range is a failure here, while the writer passes it over.
bool ReadWBGraphicsObj(const XMLElement* element, WBGraphicsObj* obj)
{
    if (!element || !obj || obj->m_obj_type < WBGT_BEELINE || obj->m_obj_type > WBGT_PLANE ||
        !IsWBGraphicsOfClass(obj, obj->m_obj_type))
        return false;
    // Must group the codes as the writer's switch does, or an object would be read in another
    // kind's form.
    switch (obj->m_obj_type)
    {
    case WBGT_POINT: return ReadPointObj(element, static_cast<WBPointGraphics*>(obj));
    case WBGT_HAND: return ReadHandObj(element, static_cast<WBHandGraphics*>(obj));
    case WBGT_TEXT: return ReadTextObj(element, static_cast<WBTextGraphics*>(obj));
    case WBGT_PICTURE: return ReadPictureObj(element, static_cast<WBPictureGraphics*>(obj));
    case WBGT_RECT:
    case WBGT_ROUNDRECT:
    case WBGT_ELLIPSE:
    case WBGT_PLANE: return ReadPlaneObj(element, static_cast<WBPlaneGraphics*>(obj));
    default: return ReadLineObj(element, static_cast<WBLineGraphics*>(obj));
    }
}

} // namespace multiwhiteboard
