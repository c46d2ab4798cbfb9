/*
 * Keeps text items by id, each with its own renderer and size ratio, and passes text, format and
 * draw calls on to those renderers. The last format is stored as well, because items can be added
 * after it was set. One lock covers the map and the format, so one thread may change texts while
 * another draws.
 */
#include "WVideo/proc/VideoTextWriter.h"

namespace WVideo {

ITextRenderer* CreateTextRenderer()
{
    return nullptr;
}

CVideoTextWriter::~CVideoTextWriter()
{
    // Items hold plain pointers, so emptying the map alone would leak the renderers.
    Clear();
}

void CVideoTextWriter::SetText3(int32_t id, const wchar_t* text, uint32_t color, int32_t x, int32_t y,
                                float ratio)
{
    WBASELIB::WAutoLock guard(&m_lock);
    auto found = m_items.find(id);
    if (found == m_items.end()) {
        // Removing an id that is not there does nothing, and no renderer is made for it.
        if (!text)
            return;
        Item item;
        item.renderer = m_factory ? m_factory() : nullptr;
        item.ratio = ratio;
        if (item.renderer) {
            // A new renderer has missed earlier SetFormat calls, so the stored format is handed to
            // it before its text.
            item.renderer->SetFormat(m_format);
            item.renderer->SetText(text, color, x, y);
        }
        m_items.emplace(id, item);
        return;
    }
    if (text) {
        if (found->second.renderer)
            found->second.renderer->SetText(text, color, x, y);
        found->second.ratio = ratio;
        return;
    }
    if (found->second.renderer)
        found->second.renderer->Destroy();
    m_items.erase(found);
}

void CVideoTextWriter::SetText2(const wchar_t* text, uint32_t color, int32_t x, int32_t y, float ratio)
{
    SetText3(0, text, color, x, y, ratio);
}

void CVideoTextWriter::SetText(const wchar_t* text)
{
    // Shares item 0 with SetText2, so each call replaces the other's text, and null removes it.
    SetText3(0, text, 0xFF8000, 0, 0, 0.1f);
}

void CVideoTextWriter::SetFormat(const BitmapInfoHeader& format)
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_format = format;
    for (auto& [id, item] : m_items)
        if (item.renderer)
            item.renderer->SetFormat(format);
}

void CVideoTextWriter::Draw(uint8_t* data, int32_t width)
{
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto& [id, item] : m_items)
        if (item.renderer)
            item.renderer->Draw(data, width);
}

void CVideoTextWriter::DrawScaled(uint8_t* data, int32_t stride, int32_t width, int32_t height,
                                  int32_t reference)
{
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto& [id, item] : m_items) {
        if (!item.renderer)
            continue;
        // The size follows the reference: ratio 0.1 with reference 485 gives 48.5, passed on both
        // cut to 48 and as the exact float.
        const float size = item.ratio * static_cast<float>(reference);
        item.renderer->DrawScaled(data, stride, width, height, static_cast<int32_t>(size), size);
    }
}

uint32_t CVideoTextWriter::GetCount()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return static_cast<uint32_t>(m_items.size());
}

void CVideoTextWriter::Clear()
{
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto& [id, item] : m_items)
        if (item.renderer)
            item.renderer->Destroy();
    m_items.clear();
}

} // namespace WVideo
