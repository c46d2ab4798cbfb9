// The graphics helper component ("MultiWBGraphicsHelper"): lets a client of the whiteboard
// create, copy, change and free graphics objects and read the default drawing attributes
// without depending on the record classes' constructors.
#pragma once

#include "framework/IUnknown.h"
#include "multiwhiteboard/graphics/WBGraphics.h"

#include <vector>

namespace multiwhiteboard {

// {41D5250F-573E-41E4-855A-1CAA0CAD8CCF}
inline constexpr IID IID_IMultiWBGraphicsHelper = {
    0x41D5250F, 0x573E, 0x41E4, {0x85, 0x5A, 0x1C, 0xAA, 0x0C, 0xAD, 0x8C, 0xCF}};

// The modify operations take every attribute by pointer; null leaves that attribute as it is.
// Each answers null for a null obj (or *obj), the object unchanged when all attributes are null
// or when it is not of the operation's kind, else the changed object.
class IMultiWBGraphicsHelper : public IUnknown
{
public:
    // Queries the whiteboard component for its interface and keeps it. 0; 1 for null; the
    // query's failure otherwise.
    virtual HRESULT Initialize(IUnknown* whiteboard) = 0;
    virtual HRESULT Destroy() = 0;
    virtual WBGraphicsObj* AllocEmptyWBGraphicsObj(int32_t type) = 0;
    // A new object of the source's type holding a copy of it, the id included.
    virtual WBGraphicsObj* AllocWBGraphicsObj(const WBGraphicsObj* source) = 0;
    // Frees *obj; the caller's pointer is not cleared.
    virtual HRESULT FreeWBGraphincsObj(WBGraphicsObj** obj) = 0;
    // Widths outside 2 to 8 are ignored.
    virtual WBGraphicsObj* ModifyPointAttributes(WBGraphicsObj** obj, const std::vector<WBPoint>* points,
                                                 const int32_t* width, const uint32_t* color) = 0;
    // Style 0 is ignored.
    virtual WBGraphicsObj* ModifyLineAttributes(WBGraphicsObj** obj, const int32_t* style) = 0;
    virtual WBGraphicsObj* ModifyPlaneAttributes(WBGraphicsObj** obj, const int32_t* fillMode,
                                                 const uint32_t* fillColor, const int32_t* fillStyle) = 0;
    // text is UTF-8; the font replaces the whole record.
    virtual WBGraphicsObj* ModifyTextAttributes(WBGraphicsObj** obj, const char* text,
                                                const uint32_t* color, const WBFont* font) = 0;
    // The name is stored as given.
    virtual WBGraphicsObj* ModifyPictureAttributes(WBGraphicsObj** obj, const char* fileName,
                                                   const uint32_t* streamPos, const uint32_t* streamLength) = 0;
    virtual int32_t GetDefaultLineStyle() = 0;
    virtual int32_t GetDefaultLineWidth() = 0;
    virtual HRESULT GetDefaultLineColor(uint32_t* color) = 0;
    virtual int32_t GetDefaultFillMode() = 0;
    virtual int32_t GetDefaultFillStyle() = 0;
    virtual HRESULT GetDefaultFillColor(uint32_t* color) = 0;
    virtual HRESULT GetDefaultTextColor(uint32_t* color) = 0;
    virtual HRESULT GetDefaultFont(WBFont* font) = 0;

protected:
    ~IMultiWBGraphicsHelper() = default;
};

} // namespace multiwhiteboard
