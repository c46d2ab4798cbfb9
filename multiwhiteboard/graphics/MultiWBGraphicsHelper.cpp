/*
 * Creates, copies, frees and edits drawing objects for callers of a COM-style component, and
 * reports the defaults of new objects. Creation, copying and deletion go to the free functions of
 * WBGraphics. The modify operations share one opening, ModifyTarget, then write into the caller's
 * own object, so the pointer they return is that object and no new one; a null attribute pointer
 * leaves its field alone. The whiteboard given to Initialize is held with a reference and plays no
 * part in the edits.
 */
#include "multiwhiteboard/graphics/MultiWBGraphicsHelper.h"

#include "multiwhiteboard/MultiWhiteBoardModule.h"
#include "multiwhiteboard/WBLog.h"

#include <new>

namespace multiwhiteboard {

namespace {

// The shared opening of the modify operations: the object to change, or null when the
// operation must answer without changing anything (*result then holds the answer).
template <typename TKind>
TKind* ModifyTarget(WBGraphicsObj** obj, bool anyAttribute, const char* operation, WBGraphicsObj** result)
{
    *result = nullptr;
    // The order of the tests sets the answer: no holder gives null, no attributes gives the object
    // unchanged, and an empty holder gives null.
    if (!obj)
    {
        WBLog("IMultiWBGraphicsHelperImp::%s Fail .", operation);
        return nullptr;
    }
    if (!anyAttribute)
    {
        WBLog("IMultiWBGraphicsHelperImp::%s Fail2 .", operation);
        *result = *obj;
        return nullptr;
    }
    if (!*obj)
        return nullptr;
    // The real class decides here, not m_obj_type, and derived kinds pass too: a rectangle is
    // accepted as a WBPlaneGraphics, WBLineGraphics or WBPointGraphics target.
    auto* target = dynamic_cast<TKind*>(*obj);
    if (!target)
    {
        // Another kind's object comes back as it is.
        *result = *obj;
        return nullptr;
    }
    WBLog("IMultiWBGraphicsHelperImp::%s :%p .", operation, static_cast<void*>(*obj));
    *result = *obj;
    return target;
}

} // namespace

// Reports through hr, so without it nothing is built. A missing framework gives E_FAIL, a failed
// allocation E_OUTOFMEMORY, and the return is non-null only together with S_OK.
FRAMEWORKSDK::INonDelegatingUnknown* IMultiWBGraphicsHelperImp::CreateInstance(IUnknown* outer,
                                                                               IUnknown* framework, HRESULT* hr)
{
    if (!hr)
        return nullptr;
    IMultiWBGraphicsHelperImp* object = nullptr;
    if (!framework)
        *hr = E_FAIL;
    else if (!(object = new (std::nothrow) IMultiWBGraphicsHelperImp(outer, framework)))
        *hr = E_OUTOFMEMORY;
    else
        *hr = S_OK;
    WBLog("IMultiWBGraphicsHelperImp::CreateInstance %p.", static_cast<void*>(object));
    return object ? static_cast<FRAMEWORKSDK::CFrameUnknown*>(object) : nullptr;
}

IMultiWBGraphicsHelperImp::IMultiWBGraphicsHelperImp(IUnknown* outer, IUnknown* framework)
    : CFrameUnknown("MultiWhiteBoard", outer, framework)
{
}

IMultiWBGraphicsHelperImp::~IMultiWBGraphicsHelperImp()
{
    if (m_pWhiteBoard)
        m_pWhiteBoard->Release();
}

// Answers the helper interface itself and leaves other ids to the base class. The cast selects the
// IMultiWBGraphicsHelper part, whose address can differ from the object's start.
HRESULT IMultiWBGraphicsHelperImp::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IMultiWBGraphicsHelper)
        return GetInterface(static_cast<IMultiWBGraphicsHelper*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

// Keeps the interface found by the query, not the pointer passed in. On either failure
// m_pWhiteBoard stays as it was, so an earlier whiteboard survives.
HRESULT IMultiWBGraphicsHelperImp::Initialize(IUnknown* whiteboard)
{
    if (!whiteboard)
    {
        WBLog("IMultiWBGraphicsHelperImp::Initialize Fail.");
        return 1;
    }
    IUnknown* found = nullptr;
    // The reference that a successful query adds is the one m_pWhiteBoard keeps, which is why no
    // AddRef follows.
    const HRESULT hr = whiteboard->QueryInterface(IID_IWMultiWhiteBoard, reinterpret_cast<void**>(&found));
    if (FAILED(hr) || !found)
    {
        WBLog("IMultiWBGraphicsHelperImp::Initialize Fail2.");
        return FAILED(hr) ? hr : E_FAIL;
    }
    WBLog("IMultiWBGraphicsHelperImp::Initialize :%p.", static_cast<void*>(found));
    IUnknown* previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        previous = m_pWhiteBoard;
        m_pWhiteBoard = found;
    }
    // Released outside the lock: the release may end the other component.
    if (previous)
        previous->Release();
    return S_OK;
}

// Changes no state: the whiteboard reference stays held until the destructor or a later Initialize
// lets it go.
HRESULT IMultiWBGraphicsHelperImp::Destroy()
{
    WBLog("IMultiWBGraphicsHelperImp::Destroy .");
    return S_OK;
}

// The caller owns the result and ends it with FreeWBGraphincsObj. Null for WBGT_POINT, WBGT_LINE,
// WBGT_PLANE and unknown codes.
WBGraphicsObj* IMultiWBGraphicsHelperImp::AllocEmptyWBGraphicsObj(int32_t type)
{
    WBLog("IMultiWBGraphicsHelperImp::AllocEmptyWBGraphicsObj :%d .", type);
    return CreateWBGraphicsObj(type);
}

// Builds an object from the source's type code, then overwrites its fields. The copy therefore
// ends with the source's m_id, and a picture with the source's m_file_guid, not fresh ones.
WBGraphicsObj* IMultiWBGraphicsHelperImp::AllocWBGraphicsObj(const WBGraphicsObj* source)
{
    WBGraphicsObj* copy = source ? CreateWBGraphicsObj(source->m_obj_type) : nullptr;
    if (!copy)
    {
        WBLog("IMultiWBGraphicsHelperImp::AllocWBGraphicsObj Fail.");
        return nullptr;
    }
    WBLog("IMultiWBGraphicsHelperImp::AllocWBGraphicsObj :%u ,%d.", source->m_id, source->m_obj_type);
    // A source whose class disagrees with its type code copies nothing; hand out nothing then.
    if (!IsWBGraphicsOfClass(source, source->m_obj_type))
    {
        DestroyWBGraphicsObj(copy);
        return nullptr;
    }
    // CopyWBGraphicsObj returns its destination even when the source does not fit and nothing was
    // copied, so the class test has to come first.
    CopyWBGraphicsObj(copy, source);
    return copy;
}

// Deletes the object but leaves the caller's pointer as it is, so that pointer must not be used or
// freed again. Null is accepted at both levels.
HRESULT IMultiWBGraphicsHelperImp::FreeWBGraphincsObj(WBGraphicsObj** obj)
{
    WBLog("IMultiWBGraphicsHelperImp::FreeWBGraphincsObj .");
    if (obj)
        DestroyWBGraphicsObj(*obj);
    return S_OK;
}

// Replaces the whole point list, not single points. The count is not checked here;
// IsValidWBGraphicsObj does that for each kind.
WBGraphicsObj* IMultiWBGraphicsHelperImp::ModifyPointAttributes(WBGraphicsObj** obj,
                                                                const std::vector<WBPoint>* points,
                                                                const int32_t* width, const uint32_t* color)
{
    WBGraphicsObj* result = nullptr;
    auto* target = ModifyTarget<WBPointGraphics>(obj, points || width || color, "ModifyPointAttributes", &result);
    if (!target)
        return result;
    if (points)
        target->m_point = *points;
    // Pens thinner than 2 or thicker than 8 pixels are not offered; other values are ignored.
    if (width && *width >= 2 && *width <= 8)
        target->m_point_width = static_cast<uint8_t>(*width);
    // A refused width does not stop the rest: width 9 with a colour keeps the old width and still
    // sets the colour.
    if (color)
        target->m_point_color = *color;
    return result;
}

WBGraphicsObj* IMultiWBGraphicsHelperImp::ModifyLineAttributes(WBGraphicsObj** obj, const int32_t* style)
{
    WBGraphicsObj* result = nullptr;
    auto* target = ModifyTarget<WBLineGraphics>(obj, style != nullptr, "ModifyLineAttributes", &result);
    // Style 0 counts as not given, so an object whose style was changed does not return to 0
    // through here.
    if (target && *style != 0)
        target->m_line_style = *style;
    return result;
}

// Accepts text and picture objects as well as the shapes, since they derive from WBPlaneGraphics.
// Values are stored without a range check, 0 included.
WBGraphicsObj* IMultiWBGraphicsHelperImp::ModifyPlaneAttributes(WBGraphicsObj** obj, const int32_t* fillMode,
                                                                const uint32_t* fillColor,
                                                                const int32_t* fillStyle)
{
    WBGraphicsObj* result = nullptr;
    auto* target = ModifyTarget<WBPlaneGraphics>(obj, fillMode || fillColor || fillStyle,
                                                 "ModifyPlaneAttributes", &result);
    if (!target)
        return result;
    if (fillMode)
        target->m_fill_mode = *fillMode;
    if (fillColor)
        target->m_brush_color = *fillColor;
    if (fillStyle)
        target->m_brush_style = *fillStyle;
    return result;
}

WBGraphicsObj* IMultiWBGraphicsHelperImp::ModifyTextAttributes(WBGraphicsObj** obj, const char* text,
                                                               const uint32_t* color, const WBFont* font)
{
    WBGraphicsObj* result = nullptr;
    auto* target = ModifyTarget<WBTextGraphics>(obj, text || color || font, "ModifyTextAttributes", &result);
    if (!target)
        return result;
    // An empty string is not null: it clears the text.
    if (text)
        target->m_text = text;
    if (color)
        target->m_text_color = *color;
    if (font)
        target->m_text_font = *font;
    return result;
}

WBGraphicsObj* IMultiWBGraphicsHelperImp::ModifyPictureAttributes(WBGraphicsObj** obj, const char* fileName,
                                                                  const uint32_t* streamPos,
                                                                  const uint32_t* streamLength)
{
    WBGraphicsObj* result = nullptr;
    auto* target = ModifyTarget<WBPictureGraphics>(obj, fileName || streamPos || streamLength,
                                                   "ModifyPictureAttributes", &result);
    if (!target)
        return result;
    if (fileName)
        target->m_file_name = fileName;
    if (streamPos)
        target->m_file_stream_pos = *streamPos;
    if (streamLength)
        target->m_file_stream_length = *streamLength;
    return result;
}

int32_t IMultiWBGraphicsHelperImp::GetDefaultLineStyle()
{
    WBLog("IMultiWBGraphicsHelperImp::GetDefaultLineStyle .");
    // The namespace is needed: unqualified, the name would find this member and the method would
    // call itself without end. The getters below do the same.
    return multiwhiteboard::GetDefaultLineStyle();
}

int32_t IMultiWBGraphicsHelperImp::GetDefaultLineWidth()
{
    WBLog("IMultiWBGraphicsHelperImp::GetDefaultLineWidth .");
    return multiwhiteboard::GetDefaultLineWidth();
}

HRESULT IMultiWBGraphicsHelperImp::GetDefaultLineColor(uint32_t* color)
{
    WBLog("IMultiWBGraphicsHelperImp::GetDefaultLineColor .");
    multiwhiteboard::GetDefaultLineColor(color);
    return S_OK;
}

int32_t IMultiWBGraphicsHelperImp::GetDefaultFillMode()
{
    WBLog("IMultiWBGraphicsHelperImp::GetDefaultFillMode .");
    return multiwhiteboard::GetDefaultFillMode();
}

int32_t IMultiWBGraphicsHelperImp::GetDefaultFillStyle()
{
    WBLog("IMultiWBGraphicsHelperImp::GetDefaultFillStyle .");
    return multiwhiteboard::GetDefaultFillStyle();
}

HRESULT IMultiWBGraphicsHelperImp::GetDefaultFillColor(uint32_t* color)
{
    WBLog("IMultiWBGraphicsHelperImp::GetDefaultFillColor .");
    multiwhiteboard::GetDefaultFillColor(color);
    return S_OK;
}

HRESULT IMultiWBGraphicsHelperImp::GetDefaultTextColor(uint32_t* color)
{
    WBLog("IMultiWBGraphicsHelperImp::GetDefaultTextColor .");
    multiwhiteboard::GetDefaultTextColor(color);
    return S_OK;
}

// The face name is filled only up to its ending zero; clear the WBFont first if the rest of it
// matters.
HRESULT IMultiWBGraphicsHelperImp::GetDefaultFont(WBFont* font)
{
    WBLog("IMultiWBGraphicsHelperImp::GetDefaultFont .");
    multiwhiteboard::GetDefaultFont(font);
    return S_OK;
}

} // namespace multiwhiteboard
