/*
 * Copies, fills, moves and masks pixels in framebuffers, and manages the memory that holds them.
 * Drawing calls clip the caller's rectangle, get a pointer to the clipped corner and walk the
 * rows; the distance between the clipped and the given corner says where to start in the caller's
 * own data. Strides count pixels, and offsetOf turns them into bytes. m_pData is the pointer in
 * use, while m_pOwned holds the memory when it belongs to the buffer. ManagedPixelBuffer runs
 * checkDataSize after a format or size change.
 */
#include "WVncMP/rfb/pixels/PixelBuffer.h"

#include "WVncMP/rfb/pixels/ColourMap.h"
#include "WVncMP/rfb/LogWriter.h"

#include <algorithm>
#include <cstring>

namespace rfb {

namespace {
// The channel exists for configuration ("PixelBuffer:<logger>:<level>") though nothing here
// writes to it yet.
LogWriter pbLog("PixelBuffer");

size_t rowBytes(int pixels, int bytesPerPixel)
{
    return static_cast<size_t>(pixels) * static_cast<size_t>(bytesPerPixel);
}

// Byte offset of pixel (x, y) in rows stride pixels apart.
ptrdiff_t offsetOf(int x, int y, int stride, int bytesPerPixel)
{
    return (static_cast<ptrdiff_t>(y) * stride + x) * bytesPerPixel;
}
} // namespace

// ---- PixelBuffer

PixelBuffer::PixelBuffer(const PixelFormat& pf, int width, int height, ColourMap* colourMap)
    : m_format(pf), m_nWidth(width), m_nHeight(height), m_pColourMap(colourMap)
{
}

// Parts of r outside the buffer leave imageBuf as it was. With r starting at x = -3, the first
// copied pixel lands 3 pixels into the output row.
void PixelBuffer::getImage(void* imageBuf, const Rect& r, int outStride)
{
    const Rect clipped = r.intersect(getRect());
    if (clipped.isEmpty())
        return;
    int inStride = 0;
    const uint8_t* src = getPixelsR(clipped, &inStride);
    if (!src)
        return;
    const int bpp = bytesPerPixel();
    if (outStride == 0)
        outStride = r.width();
    auto* dst = static_cast<uint8_t*>(imageBuf) +
                offsetOf(clipped.tl.x - r.tl.x, clipped.tl.y - r.tl.y, outStride, bpp);
    const size_t bytes = rowBytes(clipped.width(), bpp);
    for (int y = 0; y < clipped.height(); ++y) {
        std::memcpy(dst, src, bytes);
        src += offsetOf(0, 1, inStride, bpp);
        dst += offsetOf(0, 1, outStride, bpp);
    }
}

// ---- FullFramePixelBuffer

FullFramePixelBuffer::FullFramePixelBuffer(const PixelFormat& pf, int width, int height,
                                           uint8_t* data, ColourMap* colourMap)
    : PixelBuffer(pf, width, height, colourMap), m_pData(data)
{
}

void FullFramePixelBuffer::setExternalData(uint8_t* data)
{
    m_pOwned.reset();
    m_pData = data;
}

// A block owned before is freed. The size is not recorded here, so ManagedPixelBuffer code sets
// m_nAllocated itself.
void FullFramePixelBuffer::adoptData(std::unique_ptr<uint8_t[]> data)
{
    m_pOwned = std::move(data);
    m_pData = m_pOwned.get();
}

// Uses just the top-left corner of r and does not clip, so callers clip first. The stride is set
// even when null is returned.
uint8_t* FullFramePixelBuffer::getPixelsRW(const Rect& r, int* stride)
{
    *stride = getStride();
    if (!m_pData)
        return nullptr;
    return m_pData + offsetOf(r.tl.x, r.tl.y, *stride, bytesPerPixel());
}

void FullFramePixelBuffer::fillRect(const Rect& r, uint32_t pixel)
{
    const Rect clipped = r.intersect(getRect());
    const int bpp = bytesPerPixel();
    if (clipped.isEmpty() || (bpp != 1 && bpp != 2 && bpp != 4))
        return;
    int stride = 0;
    uint8_t* row = getPixelsRW(clipped, &stride);
    if (!row)
        return;

    // Build the first row pixel by pixel, then copy it to the others.
    const int w = clipped.width();
    uint8_t* first = row;
    if (bpp == 1) {
        std::memset(first, static_cast<uint8_t>(pixel), static_cast<size_t>(w));
    } else if (bpp == 2) {
        // Narrowed first so that the low 16 bits are stored whatever the machine's byte order.
        const uint16_t p16 = static_cast<uint16_t>(pixel);
        for (int x = 0; x < w; ++x)
            std::memcpy(first + 2 * x, &p16, 2);
    } else {
        for (int x = 0; x < w; ++x)
            std::memcpy(first + 4 * static_cast<ptrdiff_t>(x), &pixel, 4);
    }
    const size_t bytes = rowBytes(w, bpp);
    for (int y = 1; y < clipped.height(); ++y) {
        row += offsetOf(0, 1, stride, bpp);
        std::memcpy(row, first, bytes);
    }
}

// The source must not overlap the target rows, as memcpy is used; copyRect handles moves inside
// the buffer.
void FullFramePixelBuffer::imageRect(const Rect& r, const void* pixels, int srcStride)
{
    const Rect clipped = r.intersect(getRect());
    if (clipped.isEmpty())
        return;
    int stride = 0;
    uint8_t* dst = getPixelsRW(clipped, &stride);
    if (!dst)
        return;
    const int bpp = bytesPerPixel();
    if (srcStride == 0)
        srcStride = r.width();
    const auto* src = static_cast<const uint8_t*>(pixels) +
                      offsetOf(clipped.tl.x - r.tl.x, clipped.tl.y - r.tl.y, srcStride, bpp);
    const size_t bytes = rowBytes(clipped.width(), bpp);
    for (int y = 0; y < clipped.height(); ++y) {
        std::memcpy(dst, src, bytes);
        dst += offsetOf(0, 1, stride, bpp);
        src += offsetOf(0, 1, srcStride, bpp);
    }
}

void FullFramePixelBuffer::copyRect(const Rect& r, const Point& delta)
{
    // Both the destination and its source must lie inside the buffer.
    const Rect bounds = getRect();
    // Translating the bounds by delta shows where pixels from inside the buffer can land. In a
    // buffer 100 wide with delta.x = 10, destinations start at x = 10, whose source is x = 0.
    const Rect dest = r.intersect(bounds).intersect(bounds.translate(delta));
    if (dest.isEmpty())
        return;
    int stride = 0;
    uint8_t* dst = getPixelsRW(dest, &stride);
    if (!dst)
        return;
    const int bpp = bytesPerPixel();
    const uint8_t* src = dst - offsetOf(delta.x, delta.y, stride, bpp);
    const size_t bytes = rowBytes(dest.width(), bpp);
    const int h = dest.height();
    const ptrdiff_t rowStep = offsetOf(0, 1, stride, bpp);

    // Moving down copies the bottom row first so overlapping rows are read before written.
    if (delta.y > 0) {
        for (int y = h - 1; y >= 0; --y)
            std::memmove(dst + y * rowStep, src + y * rowStep, bytes);
    } else {
        // With delta.y of 0, source and destination share rows, and memmove copes with that
        // overlap in either direction.
        for (int y = 0; y < h; ++y)
            std::memmove(dst + y * rowStep, src + y * rowStep, bytes);
    }
}

// Does the clipping and the mask walk for maskRect and maskRectPixel. For a set bit it calls
// source with the output address and the pixel's x and y within the unclipped r, so that source
// can index data laid out for the whole of r.
template <typename PixelSource>
void FullFramePixelBuffer::maskDraw(const Rect& r, const void* mask, PixelSource source)
{
    const Rect clipped = r.intersect(getRect());
    const int bpp = bytesPerPixel();
    if (clipped.isEmpty() || (bpp != 1 && bpp != 2 && bpp != 4))
        return;
    int stride = 0;
    uint8_t* base = getPixelsRW(clipped, &stride);
    if (!base)
        return;

    // Mask and source are laid out for the unclipped rectangle.
    const auto* maskBytes = static_cast<const uint8_t*>(mask);
    const int maskRowBytes = (r.width() + 7) / 8;
    const int x0 = clipped.tl.x - r.tl.x;
    const int y0 = clipped.tl.y - r.tl.y;
    for (int y = y0; y < y0 + clipped.height(); ++y) {
        uint8_t* out = base + offsetOf(0, y - y0, stride, bpp);
        const uint8_t* maskRow = maskBytes + static_cast<ptrdiff_t>(y) * maskRowBytes;
        for (int x = x0; x < x0 + clipped.width(); ++x) {
            // The leftmost pixel is the top bit: x = 10 tests byte 1 with 0x80 >> 2 = 0x20.
            if (maskRow[x / 8] & (0x80 >> (x % 8)))
                source(out + static_cast<ptrdiff_t>(x - x0) * bpp, x, y, bpp);
        }
    }
}

void FullFramePixelBuffer::maskRect(const Rect& r, const void* pixels, const void* mask)
{
    const auto* src = static_cast<const uint8_t*>(pixels);
    const int w = r.width();
    maskDraw(r, mask, [src, w](uint8_t* out, int x, int y, int bpp) {
        std::memcpy(out, src + offsetOf(x, y, w, bpp), static_cast<size_t>(bpp));
    });
}

void FullFramePixelBuffer::maskRectPixel(const Rect& r, uint32_t pixel, const void* mask)
{
    // The narrow values are made up front because copying the first bytes of the 32-bit value
    // would pick the wrong ones on a big-endian machine.
    const uint16_t p16 = static_cast<uint16_t>(pixel);
    const uint8_t p8 = static_cast<uint8_t>(pixel);
    maskDraw(r, mask, [&](uint8_t* out, int, int, int bpp) {
        if (bpp == 4)
            std::memcpy(out, &pixel, 4);
        else if (bpp == 2)
            std::memcpy(out, &p16, 2);
        else
            *out = p8;
    });
}

// ---- ManagedPixelBuffer

ManagedPixelBuffer::ManagedPixelBuffer(const PixelFormat& pf, int width, int height)
{
    // The fields must be set before checkDataSize, which computes the needed size from them.
    m_format = pf;
    m_nWidth = width;
    m_nHeight = height;
    checkDataSize();
}

ManagedPixelBuffer::~ManagedPixelBuffer()
{
    if (m_bOwnsColourMap)
        delete m_pColourMap;
}

void ManagedPixelBuffer::setPF(const PixelFormat& pf)
{
    m_format = pf;
    checkDataSize();
}

void ManagedPixelBuffer::setSize(int width, int height)
{
    m_nWidth = width;
    m_nHeight = height;
    checkDataSize();
}

void ManagedPixelBuffer::setColourMap(ColourMap* colourMap, bool own)
{
    // Passing the map already held does not delete it; just the ownership flag changes.
    if (m_bOwnsColourMap && m_pColourMap != colourMap)
        delete m_pColourMap;
    m_pColourMap = colourMap;
    m_bOwnsColourMap = own;
}

// Memory grows but does not shrink: going from 100 x 100 to 50 x 50 at 4 bytes per pixel keeps the
// 40000-byte block for the 10000 needed. A new block starts uninitialised, so the caller has to
// draw it afresh. Negative dimensions count as 0.
void ManagedPixelBuffer::checkDataSize()
{
    const size_t w = static_cast<size_t>(std::max(m_nWidth, 0));
    const size_t h = static_cast<size_t>(std::max(m_nHeight, 0));
    const size_t bpp = static_cast<size_t>(std::max(bytesPerPixel(), 0));
    const size_t needed = w * h * bpp;
    if (m_nAllocated >= needed)
        return;
    // Data the buffer does not own is left to its owner.
    m_pOwned.reset();
    // Cleared before allocating, so a failed allocation leaves an empty buffer rather than a stale
    // pointer.
    m_pData = nullptr;
    m_nAllocated = 0;
    if (needed) {
        adoptData(std::make_unique_for_overwrite<uint8_t[]>(needed));
        m_nAllocated = needed;
    }
}

} // namespace rfb
