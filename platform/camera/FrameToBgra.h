// Turns one captured V4L2 buffer (YUYV or Motion JPEG) into tightly packed BGRA. Every length is
// checked before a byte is read: a short, long or undecodable buffer is refused, never read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct CaptureLayout
{
    uint32_t pixelFormat = 0;  // V4L2_PIX_FMT_YUYV or V4L2_PIX_FMT_MJPEG
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bytesPerLine = 0; // YUYV rows, padding included
    uint32_t imageSize = 0;    // the driver's size of one picture
};

// The layout is usable for conversion: a known format, a sane size and rows long enough.
bool CaptureLayoutUsable(const CaptureLayout& layout);
// dst holds width × height × 4 bytes; scratch is the caller's to keep between frames (the
// decoded JPEG planes). False (dst unspecified) for a buffer that is not one whole picture of
// the layout.
bool FrameToBgra(const CaptureLayout& layout, const uint8_t* data, size_t used, uint8_t* dst,
                 std::vector<uint8_t>& scratch);

} // namespace platform
