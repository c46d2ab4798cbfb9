// libFuzzer target for the conversion of captured V4L2 buffers to BGRA: the first six bytes
// give the layout a driver negotiated (format, width and height in steps of two, row padding),
// the rest is the buffer as the device filled it. Short, long and undecodable buffers must be
// refused without a read past the buffer or a write past the picture.

#include "platform/camera/FrameToBgra.h"

#include <linux/videodev2.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    platform::CaptureLayout layout;
    layout.pixelFormat = (data[0] & 1) ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV;
    layout.width = 2 * (1 + data[1] % 160);
    layout.height = 2 * (1 + data[2] % 120);
    const uint32_t padding = data[3] % 64;
    layout.bytesPerLine = layout.pixelFormat == V4L2_PIX_FMT_YUYV ? static_cast<uint32_t>(layout.width) * 2 + padding : 0;
    layout.imageSize = layout.bytesPerLine * static_cast<uint32_t>(layout.height) + (data[4] % 2) * data[5];
    // An exact copy, so that the sanitizer sees any read beyond the buffer's end.
    const std::vector<uint8_t> buffer(data + 6, data + size);
    std::vector<uint8_t> bgra(static_cast<size_t>(layout.width) * static_cast<size_t>(layout.height) * 4);
    std::vector<uint8_t> scratch;
    platform::FrameToBgra(layout, buffer.data(), buffer.size(), bgra.data(), scratch);
    return 0;
}
