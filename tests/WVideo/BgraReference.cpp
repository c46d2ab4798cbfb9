/*
 * Converts a tightly packed I420 picture to BGRA with swscale at unchanged size, using a context
 * made and freed within the call.
 */
#include "BgraReference.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace wvideo_test {

std::vector<uint8_t> SwscaleI420ToBgra(const std::vector<uint8_t>& i420, int width, int height)
{
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    // Chroma sides round up: for 5 × 3, cw is 3 and ch is 2, so V starts at byte 15 + 6 = 21.
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    const uint8_t* in[4] = {i420.data(), i420.data() + static_cast<size_t>(width) * height,
                            i420.data() + static_cast<size_t>(width) * height + static_cast<size_t>(cw) * ch,
                            nullptr};
    const int inLines[4] = {width, cw, cw, 0};
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dstLines[4] = {width * 4, 0, 0, 0};
    SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGRA,
                                     SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    // Without a context the result is empty, which callers can tell by its size.
    if (!sws)
        return {};
    sws_scale(sws, in, inLines, 0, height, dst, dstLines);
    sws_freeContext(sws);
    return out;
}

} // namespace wvideo_test
