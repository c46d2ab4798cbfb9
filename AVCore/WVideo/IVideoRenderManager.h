// The render manager: one render per shown stream; received frames, each beginning with the
// full video header, are written to it and drawn on its window.
#pragma once

#include "WVideo/RenderState.h"
#include "avcommon/IPlaySyncTime.h"
#include "framework/IUnknown.h"
#include "wbase/WNotify.h"

#include <cstdint>

// {0BD30380-54BF-4C48-849B-DD410C63C9F1}
inline constexpr IID IID_IVideoRenderManager = {0x0BD30380, 0x54BF, 0x4C48,
                                                {0x84, 0x9B, 0xDD, 0x41, 0x0C, 0x63, 0xC9, 0xF1}};
// {03663AB5-FBFA-43D8-B16A-0FDF52BB9BB7}
inline constexpr CLSID CLSID_VideoRenderManager = {0x03663AB5, 0xFBFA, 0x43D8,
                                                   {0xB1, 0x6A, 0x0F, 0xDF, 0x52, 0xBB, 0x9B, 0xB7}};

struct WRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

using RenderRawDataCallback = void (*)(uint64_t userValue, const void* data, uint32_t length);

class IVideoRenderManager : public IUnknown
{
public:
    // The stream bound to the render, 0 when the id is unknown.
    virtual uint32_t GetStreamID(uint32_t renderId) = 0;
    virtual HRESULT AddRender(void* window, const WBASE_NOTIFY* notify, uint32_t* renderId) = 0;
    virtual HRESULT SetSyncTime(uint32_t renderId, IPlaySyncTime* clock) = 0;
    virtual HRESULT RemoveRender(uint32_t renderId) = 0;
    // One coded frame; E_FAIL for an unknown render.
    virtual HRESULT Write(uint32_t renderId, const void* data, uint32_t length) = 0;
    virtual HRESULT SetRenderPos(uint32_t renderId, const WRect* rect) = 0;
    virtual HRESULT Show(uint32_t renderId, bool shown) = 0;
    virtual HRESULT ShowText(uint32_t renderId, const wchar_t* text) = 0;
    virtual HRESULT OnDraw(uint32_t renderId) = 0;
    virtual HRESULT SavePicture(uint32_t renderId, const char* path) = 0;
    virtual HRESULT GetState(uint32_t renderId, RenderState* state) = 0;
    virtual HRESULT ShowText2(uint32_t renderId, const wchar_t* text, uint32_t color, int32_t num, int32_t den,
                              int32_t x, int32_t y) = 0;
    virtual HRESULT ShowText3(uint32_t renderId, int32_t index, const wchar_t* text, uint32_t color, int32_t num,
                              int32_t den, int32_t x, int32_t y) = 0;
    virtual HRESULT SetDisplayMode(uint32_t renderId, int32_t mode) = 0;
    // The last key frame, header included. *length in: the buffer's room; out (when the buffer
    // is null or too small): the frame's size.
    virtual HRESULT ReadLastFrame(uint32_t renderId, uint8_t* buffer, uint64_t* length) = 0;
    virtual HRESULT SetRawDataCallback(uint32_t renderId, uint64_t userValue, RenderRawDataCallback callback) = 0;
    virtual HRESULT SetRenderWnd(uint32_t renderId, void* window) = 0;
    virtual HRESULT GetDrawRect(uint32_t renderId, WRect* rect) = 0;
    // E_POINTER for a null rectangle.
    virtual HRESULT GetWndRect(uint32_t renderId, WRect* rect) = 0;
    virtual HRESULT SetWndRect(uint32_t renderId, const WRect* rect) = 0;
    // The largest picture the render's sender was asked for, in either orientation: a key frame
    // announcing more is refused before a decoder is opened for it. 0 x 0 leaves only the
    // codecs' own bound. Renders of local pictures ignore it.
    virtual HRESULT SetMaxPictureSize(uint32_t renderId, uint32_t width, uint32_t height) = 0;

protected:
    ~IVideoRenderManager() = default;
};
