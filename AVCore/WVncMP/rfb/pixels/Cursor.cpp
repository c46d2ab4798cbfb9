/*
 * Keeps a cursor's mask in step with its pixels and trims invisible borders. setSize provides room
 * for both; crop finds the box to keep, copies pixels and mask out of it while the old size is
 * still in force, and then replaces the old ones.
 */
#include "WVncMP/rfb/pixels/Cursor.h"

#include "WVncMP/rfb/LogWriter.h"

#include <algorithm>
#include <cstring>

namespace rfb {

namespace {
LogWriter cursorLog("Cursor");
} // namespace

void Cursor::setSize(int width, int height)
{
    ManagedPixelBuffer::setSize(width, height);
    const size_t needed = static_cast<size_t>(std::max(maskLen(), 0));
    // A reused block still holds old bits while a new one is zeroed, so the mask has to be filled
    // in after a resize.
    if (needed > m_nMaskAllocated) {
        m_pMask = std::make_unique<uint8_t[]>(needed);
        m_nMaskAllocated = needed;
    }
}

void Cursor::crop()
{
    const int w = m_nWidth, h = m_nHeight;
    const int maskRowBytes = (w + 7) / 8;

    // The box starts as the hotspot's pixel, so the hotspot is kept even where the mask has
    // nothing set. With the hotspot at x = 5 and visible columns 3 to 10, left becomes 3 and right
    // 11, a width of 8.
    int left = std::max(0, hotspot.x);
    int top = std::max(0, hotspot.y);
    int right = std::max(left, std::min(hotspot.x + 1, w));
    int bottom = std::max(top, std::min(hotspot.y + 1, h));

    for (int y = 0; y < h && m_pMask; ++y) {
        for (int x = 0; x < w; ++x) {
            if (m_pMask[static_cast<size_t>(y) * maskRowBytes + x / 8] & (0x80 >> (x % 8))) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
        }
    }

    const Rect box(left, top, right, bottom);
    if (box == getRect())
        return;
    if (box.tl.x < 0 || box.tl.y < 0 || box.br.x > w || box.br.y > h) {
        cursorLog.error("Cursor::crop: crop rectangle invalid: x %d y %d width %d height %d", box.tl.x,
                   box.tl.y, box.width(), box.height());
        return;
    }

    const int bw = box.width(), bh = box.height();
    const size_t pixelBytes = static_cast<size_t>(bw) * bh * static_cast<size_t>(bytesPerPixel());
    auto pixels = std::make_unique_for_overwrite<uint8_t[]>(pixelBytes ? pixelBytes : 1);
    getImage(pixels.get(), box);

    const int newRowBytes = (bw + 7) / 8;
    const size_t newMaskLen = static_cast<size_t>(newRowBytes) * bh;
    auto newMask = std::make_unique<uint8_t[]>(newMaskLen ? newMaskLen : 1);
    for (int y = 0; y < bh && m_pMask; ++y) {
        for (int x = 0; x < bw; ++x) {
            const int sx = x + left, sy = y + top;
            if (m_pMask[static_cast<size_t>(sy) * maskRowBytes + sx / 8] & (0x80 >> (sx % 8)))
                newMask[static_cast<size_t>(y) * newRowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }

    ManagedPixelBuffer::setSize(bw, bh);
    // In the example above the hotspot moves from x = 5 to x = 2.
    hotspot = hotspot.translate(box.tl.negate());
    // The cropped pixels are always the cursor's own, whoever owned the old ones.
    adoptData(std::move(pixels));
    // adoptData does not record the size, and checkDataSize relies on it to decide whether to
    // reallocate.
    m_nAllocated = pixelBytes;
    m_pMask = std::move(newMask);
    m_nMaskAllocated = newMaskLen;
}

} // namespace rfb
