#include "platform/camera/FrameToBgra.h"

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <linux/videodev2.h>

namespace platform {

namespace {

constexpr int32_t kMaxSide = 8192;

} // namespace

bool CaptureLayoutUsable(const CaptureLayout& layout)
{
    if (layout.width <= 0 || layout.height <= 0 || layout.width > kMaxSide || layout.height > kMaxSide)
        return false;
    if (layout.pixelFormat == V4L2_PIX_FMT_YUYV)
        return (layout.width & 1) == 0 && layout.bytesPerLine >= static_cast<uint32_t>(layout.width) * 2;
    return layout.pixelFormat == V4L2_PIX_FMT_MJPEG;
}

bool FrameToBgra(const CaptureLayout& layout, const uint8_t* data, size_t used, uint8_t* dst,
                 std::vector<uint8_t>& scratch)
{
    if (!data || !dst || !CaptureLayoutUsable(layout))
        return false;
    const int dstStride = layout.width * 4;
    if (layout.pixelFormat == V4L2_PIX_FMT_YUYV) {
        // The last row need not carry its padding; anything beyond the driver's picture size
        // is not a frame of this layout.
        const size_t needed = static_cast<size_t>(layout.bytesPerLine) * static_cast<size_t>(layout.height - 1) +
                              static_cast<size_t>(layout.width) * 2;
        const size_t whole = static_cast<size_t>(layout.bytesPerLine) * static_cast<size_t>(layout.height);
        const size_t most = layout.imageSize > whole ? layout.imageSize : whole;
        if (used < needed || used > most)
            return false;
        return libyuv::YUY2ToARGB(data, static_cast<int>(layout.bytesPerLine), dst, dstStride, layout.width,
                                  layout.height) == 0;
    }
    // A JPEG of another size than negotiated would be clipped or leave pixels unwritten.
    int width = 0;
    int height = 0;
    if (used < 4 || libyuv::MJPGSize(data, used, &width, &height) != 0 || width != layout.width ||
        height != layout.height)
        return false;
    // JPEG carries full-range YCbCr: decoded to planes, then converted with the full-range
    // matrix (the limited-range one would stretch every colour).
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    const size_t lumaBytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t chromaBytes = static_cast<size_t>(chromaWidth) * static_cast<size_t>(chromaHeight);
    scratch.resize(lumaBytes + 2 * chromaBytes);
    uint8_t* y = scratch.data();
    uint8_t* u = y + lumaBytes;
    uint8_t* v = u + chromaBytes;
    if (libyuv::MJPGToI420(data, used, y, width, u, chromaWidth, v, chromaWidth, width, height, width, height) != 0)
        return false;
    return libyuv::J420ToARGB(y, width, u, chromaWidth, v, chromaWidth, dst, dstStride, width, height) == 0;
}

} // namespace platform
