// The text items drawn over video pictures, one renderer object per item. Drawing is the
// platform layer's: the renderer factory here yields none, so items are kept, updated and
// counted but pictures are left as they are.
#pragma once

#include "WVideo/image/BitmapInfoHeader.h"

#include "wbase/WLock.h"

#include <cstdint>
#include <map>

namespace WVideo {

class ITextRenderer
{
public:
    virtual ~ITextRenderer() = default;
    virtual void Destroy() = 0;
    virtual void DrawScaled(uint8_t* data, int32_t stride, int32_t width, int32_t height,
                            int32_t size, float sizeF) = 0;
    virtual void Draw(uint8_t* data, int32_t width) = 0;
    virtual void SetText(const wchar_t* text, uint32_t color, int32_t x, int32_t y) = 0;
    virtual void Reserved() {}
    virtual void SetFormat(const BitmapInfoHeader& format) = 0;
};

// The platform's renderer factory: none on this platform.
ITextRenderer* CreateTextRenderer();
using TextRendererFactory = ITextRenderer* (*)();

class CVideoTextWriter
{
public:
    explicit CVideoTextWriter(TextRendererFactory factory = &CreateTextRenderer) : m_factory(factory) {}
    virtual ~CVideoTextWriter();
    CVideoTextWriter(const CVideoTextWriter&) = delete;
    CVideoTextWriter& operator=(const CVideoTextWriter&) = delete;

    // Adds, changes or (null text) removes item id.
    void SetText3(int32_t id, const wchar_t* text, uint32_t color, int32_t x, int32_t y, float ratio);
    void SetText2(const wchar_t* text, uint32_t color, int32_t x, int32_t y, float ratio);
    void SetText(const wchar_t* text);
    void SetFormat(const BitmapInfoHeader& format);
    void Draw(uint8_t* data, int32_t width);
    void DrawScaled(uint8_t* data, int32_t stride, int32_t width, int32_t height, int32_t reference);
    uint32_t GetCount();
    void Clear();

private:
    struct Item
    {
        ITextRenderer* renderer = nullptr; // owned; may be none
        float ratio = 0;
    };

    const TextRendererFactory m_factory;
    WBASELIB::WLock m_lock;
    std::map<int32_t, Item> m_items; // under m_lock
    BitmapInfoHeader m_format{};     // under m_lock
};

} // namespace WVideo
