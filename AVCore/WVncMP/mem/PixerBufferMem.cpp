/*
 * Sorts the rectangles drawn into the viewer's buffer: those that carry the I420 marker and enough
 * bytes for a whole picture are converted directly into the buffer's memory, the others go to the
 * base class. The converter is made for the first such picture and kept, and its format is set
 * again when the rectangle differs from the last one.
 */
#include "WVncMP/mem/PixerBufferMem.h"

#include "WVncMP/rfb/LogWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vncview::mem {

namespace {

rfb::LogWriter vlog("PixerBufferMem");

constexpr uint8_t kI420Marker[4] = {'I', '4', '2', '0'};

// Bytes of a planar 4:2:0 picture whose luma rows are stride bytes apart, as the converter
// reads it.
uint64_t I420Bytes(int stride, int height)
{
    const uint64_t s = static_cast<uint64_t>(stride);
    const uint64_t h = static_cast<uint64_t>(height);
    // Padding counts too: rows 20 apart and 10 high need 200 + 2 * 10 * 5 = 300 bytes.
    return s * h + 2 * ((s + 1) / 2) * ((h + 1) / 2);
}

BitmapInfoHeader Header(int width, int height, int bitCount, uint32_t compression)
{
    BitmapInfoHeader h{};
    h.biSize = sizeof(BitmapInfoHeader);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(bitCount);
    h.biCompression = compression;
    // The division comes last, since 12 / 8 on its own would give 1: 16 x 8 at 12 bits is 1536 / 8
    // = 192 bytes.
    h.biSizeImage = static_cast<uint32_t>(static_cast<uint64_t>(width) * height * bitCount / 8);
    return h;
}

} // namespace

PixerBufferMem::PixerBufferMem() : ViewerPixelBuffer(vlog) {}

PixerBufferMem::~PixerBufferMem()
{
    TImage_Convert_Destroy(&m_pConverter);
}

void PixerBufferMem::imageRect(const rfb::Rect& r, const void* pixels, int srcStride)
{
    // The decoders hand rows of srcStride (or the rectangle's width) input pixels; only that
    // much may be read, whatever the marker promises.
    const int rowPixels = srcStride != 0 ? srcStride : r.width();
    const uint64_t available = r.isEmpty() || rowPixels < 0
                                   ? 0
                                   : static_cast<uint64_t>(rowPixels) * r.height() *
                                         static_cast<uint64_t>(inBytesPerPixel());
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    // The length is tested before the marker is read. A 2 x 2 rectangle of 16-bit pixels has 8
    // bytes, 4 after the marker, but its picture needs 6, so it is drawn as plain pixels.
    if (available >= sizeof(kI420Marker) && std::memcmp(bytes, kI420Marker, 4) == 0 &&
        available - sizeof(kI420Marker) >= I420Bytes(rowPixels, r.height())) {
        drawI420(r, bytes + sizeof(kI420Marker), available - sizeof(kI420Marker), rowPixels);
        return;
    }
    ViewerPixelBuffer::imageRect(r, pixels, srcStride);
}

void PixerBufferMem::drawI420(const rfb::Rect& r, const uint8_t* picture, size_t length,
                              int srcStride)
{
    // The converter writes the whole rectangle: one reaching outside the buffer is dropped.
    int stride = 0;
    uint8_t* dst = r.enclosedBy(getRect()) ? getPixelsRW(r, &stride) : nullptr;
    if (!dst || (m_format.bpp != 16 && m_format.bpp != 32)) {
        log().error("I420 rectangle outside the frame buffer dropped.");
        return;
    }
    // After a failure the pointer stays null, so the next picture tries again.
    if (!m_pConverter) {
        m_pConverter = TImage_Convert_Create();
        if (!m_pConverter) {
            log().error("TImage_Convert_Create failed.");
            return;
        }
    }
    if (!(r == m_lastI420Rect)) {
        const BitmapInfoHeader in = Header(r.width(), r.height(), 12, kFourCC_I420);
        // Only 16 and 32 bits get this far. At 16, a green maximum of 63 means six green bits.
        const uint32_t outCompression = m_format.bpp != 16  ? kFourCC_RGBA
                                        : m_format.greenMax == 63 ? kFourCC_RGB6
                                                                  : kFourCC_RGB5;
        const BitmapInfoHeader out = Header(r.width(), r.height(), m_format.bpp, outCompression);
        if (!TImage_Convert_SetFormat(m_pConverter, &in, &out, false)) {
            log().error("TImage_Convert_SetFormat failed.");
            // Forgetting the rectangle makes the next picture set the format again instead of
            // converting without one.
            m_lastI420Rect = rfb::Rect();
            return;
        }
        log().info("Image size changed,width = %d,height = %d,TImage_Convert_SetFormat success.",
                   r.width(), r.height());
        m_lastI420Rect = r;
    }
    // A longer length is capped, as a plain cast would wrap it to a small number.
    const auto srcLength = static_cast<uint32_t>(std::min<size_t>(length, UINT32_MAX));
    // The buffer's stride is in pixels and the converter takes bytes: 1920 at 32 bits becomes 4 *
    // 1920 = 7680.
    TImage_Convert_Convert(m_pConverter, picture, srcLength, srcStride, dst,
                           m_format.bpp / 8 * stride);
}

} // namespace vncview::mem
