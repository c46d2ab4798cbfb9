// libFuzzer target for the decode entry of all five codecs. The first byte picks the codec,
// the output order and whether the picture is copied out, the second the expected size; the
// rest is a run of frames, each a little-endian 16-bit length and its bytes, decoded in turn
// on one decoder so that state carries from frame to frame (WMV9 opens and reopens on the
// private data it finds in front of the frames).

#include "WVideo/codec/VideoCodec.h"
#include "WVideo/ffdec/FFDecoder.h"
#include "WVideo/image/TImage.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    static const int32_t kCodecs[] = {kVideoCodecH264, kVideoCodecH265, kVideoCodecWMV9,
                                      kVideoCodecVP8, kVideoCodecVP9};
    const int32_t codec = kCodecs[data[0] % 5];
    const bool yv12 = (data[0] >> 3) & 1;
    const int copyOut = (data[0] >> 4) & 1;
    static const int kSizes[][2] = {{16, 16}, {64, 48}, {176, 144}, {33, 17}};
    const int w = kSizes[data[1] & 3][0];
    const int h = kSizes[data[1] & 3][1];

    BitmapInfoHeader format{};
    TImage_MakeBitmapInfoHeader(yv12 ? kCsYV12 : kCsI420, w, h, &format);
    FFMPEG_DEC::DecoderContext* ctx = FFMPEG_DEC::_DllDecOpen(&format, codec);
    if (!ctx)
        return 0;
    std::vector<uint8_t> out(static_cast<size_t>(FFMPEG_DEC::Planar420Bytes(w, h)));
    size_t at = 2;
    for (int frames = 0; frames < 16 && at + 2 <= size; ++frames) {
        size_t len = data[at] | (static_cast<size_t>(data[at + 1]) << 8);
        at += 2;
        if (len > size - at)
            len = size - at;
        // A copy of exactly the frame's bytes, so any read past them is caught.
        std::vector<uint8_t> frame(data + at, data + at + len);
        at += len;
        VideoDecodeFrame f{frame.data(), static_cast<int32_t>(frame.size()), out.data(), 0};
        FFMPEG_DEC::_DllDecDecode(ctx, &f, copyOut);
    }
    FFMPEG_DEC::_DllDecClose(ctx);
    return 0;
}
