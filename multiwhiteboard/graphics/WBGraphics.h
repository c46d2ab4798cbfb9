// Graphics objects of a whiteboard page: the record classes, their defaults, and the free
// functions that create, copy, validate and shape them. The core and the application's view
// both read the fields one to one.
#pragma once

#include "wbase/WTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace multiwhiteboard {

// Type codes (m_obj_type). 11 to 13 name the base classes; the factory never makes them.
enum WBGraphicsType : int32_t
{
    WBGT_NONE = 0,
    WBGT_BEELINE = 1,
    WBGT_ARROW = 2,
    WBGT_PENCIL = 3,
    WBGT_MASKPENCIL = 4,
    WBGT_RECT = 5,
    WBGT_ROUNDRECT = 6,
    WBGT_ELLIPSE = 7,
    WBGT_TEXT = 8,
    WBGT_HAND = 9,
    WBGT_PICTURE = 10,
    WBGT_POINT = 11,
    WBGT_LINE = 12,
    WBGT_PLANE = 13,
};

// Page pixels.
struct WBPoint
{
    int32_t x;
    int32_t y;
};
static_assert(sizeof(WBPoint) == 8);

// The 60-byte font record the room exchanges (the layout of a LOGFONT with an 8-bit face
// name). The face name is UTF-8, NUL-terminated within its 32 bytes.
struct WBFont
{
    int32_t lfHeight;
    int32_t lfWidth;
    int32_t lfEscapement;
    int32_t lfOrientation;
    int32_t lfWeight;
    uint8_t lfItalic;
    uint8_t lfUnderline;
    uint8_t lfStrikeOut;
    uint8_t lfCharSet;
    uint8_t lfOutPrecision;
    uint8_t lfClipPrecision;
    uint8_t lfQuality;
    uint8_t lfPitchAndFamily;
    char lfFaceName[32];
};
static_assert(sizeof(WBFont) == 60);

// Left, top, right, bottom in any orientation.
struct WBRect
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

class WBGraphicsObj
{
public:
    // Takes the next graphics id; an id received from the room overwrites it later.
    WBGraphicsObj();
    virtual ~WBGraphicsObj() = default;

    uint32_t m_id;
    int32_t m_obj_type = WBGT_NONE;
};

class WBPointGraphics : public WBGraphicsObj
{
public:
    WBPointGraphics();

    std::vector<WBPoint> m_point;
    uint8_t m_point_width;
    uint32_t m_point_color; // 0x00BBGGRR
};

class WBHandGraphics : public WBPointGraphics
{
public:
    WBHandGraphics();
};

class WBLineGraphics : public WBPointGraphics
{
public:
    WBLineGraphics();

    int32_t m_line_style;
};

class WBBeeLineGraphics : public WBLineGraphics
{
public:
    WBBeeLineGraphics();
};

class WBArrowGraphics : public WBLineGraphics
{
public:
    WBArrowGraphics();
};

class WBPencilGraphics : public WBLineGraphics
{
public:
    WBPencilGraphics();
};

class WBMaskPencilGraphics : public WBLineGraphics
{
public:
    WBMaskPencilGraphics();
};

class WBPlaneGraphics : public WBLineGraphics
{
public:
    WBPlaneGraphics();

    int32_t m_fill_mode;
    uint32_t m_brush_color; // 0x00BBGGRR
    int32_t m_brush_style;
};

class WBRectGraphics : public WBPlaneGraphics
{
public:
    WBRectGraphics();
};

class WBRoundRectGraphics : public WBPlaneGraphics
{
public:
    WBRoundRectGraphics();
};

class WBEllipseGraphics : public WBPlaneGraphics
{
public:
    WBEllipseGraphics();
};

class WBTextGraphics : public WBPlaneGraphics
{
public:
    WBTextGraphics();

    std::string m_text; // UTF-8
    uint32_t m_text_color;
    WBFont m_text_font;
};

class WBPictureGraphics : public WBPlaneGraphics
{
public:
    WBPictureGraphics();

    GUID m_file_guid{};
    std::string m_file_name;
    uint32_t m_file_stream_pos = 0;    // byte offset of the image inside its file
    uint32_t m_file_stream_length = 0; // byte length of the image
};

// Default drawing attributes; the out-pointer forms write nothing for null.
int32_t GetDefaultLineStyle();
int32_t GetDefaultLineWidth();
void GetDefaultLineColor(uint32_t* color);
int32_t GetDefaultFillMode();
int32_t GetDefaultFillStyle();
void GetDefaultFillColor(uint32_t* color);
void GetDefaultTextColor(uint32_t* color);
// Leaves the bytes after the face name's terminator as they were.
void GetDefaultFont(WBFont* font);

// Codes 1 to 10; null for any other (the base classes included). A picture gets a fresh file id.
WBGraphicsObj* CreateWBGraphicsObj(int32_t type);
void DestroyWBGraphicsObj(WBGraphicsObj* obj);
// Copies the source's attributes, id included, into an existing destination, chosen by the
// destination's type code; both must be of the class that code names. Null when the
// destination fails that test; the destination, unchanged, when the source fails it or either
// argument is null.
WBGraphicsObj* CopyWBGraphicsObj(WBGraphicsObj* dest, const WBGraphicsObj* src);
// The point-count rule of the object's kind.
bool IsValidWBGraphicsObj(const WBGraphicsObj* obj);
// Rebuilds the eight outline points clockwise from the top-left corner, corners and edge
// midpoints alternating: point 0 is the top-left and point 4 the bottom-right corner.
bool SetRectPoints(WBGraphicsObj* obj, const WBRect& rect);
// Names under 256 bytes are kept; a longer one becomes the braced file id text followed by
// the name's extension, cut so that the whole stays under 256 bytes.
void SetPictureFileName(const std::string& name, WBPictureGraphics* picture);

// True when obj is of the class a type code names (descendants included for 11 to 13).
bool IsWBGraphicsOfClass(const WBGraphicsObj* obj, int32_t type);
// Writes the braced file id text; false when it cannot be formatted.
bool FileGuidText(const GUID& guid, std::string* text);
// The longest prefix of text no longer than maxBytes that does not split a UTF-8 sequence.
std::string CutUtf8(const std::string& text, size_t maxBytes);

} // namespace multiwhiteboard
