// libFuzzer target for the decode entry of all five codecs. The first byte picks the codec,
// the output order and whether the picture is copied out, the second the expected size; the
// rest is a run of frames, each a little-endian 16-bit length and its bytes, decoded in turn
// on one decoder so that state carries from frame to frame (WMV9 opens and reopens on the
// private data it finds in front of the frames).
//
// The decoders are kept for the whole run, one per codec, output order and size, as a viewer
// keeps its decoder between pictures: opening one (the H.264 and H.265 contexts above all, whose
// tables are megabytes to clear) cost far more than decoding an input's frames. Each input gets
// its decoder as a new one stands: FFmpeg's own flush drops what the last input left (pictures,
// references, parser state, as a player's seek does), the first frame counts as a key frame
// again and WMV9 waits for its private data again.

#include "WVideo/codec/VideoCodec.h"
#include "WVideo/ffdec/FFDecoder.h"
#include "WVideo/image/TImage.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kCodecs[] = {kVideoCodecH264, kVideoCodecH265, kVideoCodecWMV9, kVideoCodecVP8, kVideoCodecVP9};
constexpr int kSizes[][2] = {{16, 16}, {64, 48}, {176, 144}, {33, 17}};

FFMPEG_DEC::DecoderContext* KeptDecoder(int codec, bool yv12, int size)
{
    static FFMPEG_DEC::DecoderContext* kept[5][2][4] = {};
    FFMPEG_DEC::DecoderContext*& ctx = kept[codec][yv12 ? 1 : 0][size];
    // A WMV9 context whose reopening failed is gone for good: it is made again.
    if (ctx && !ctx->codecCtx)
    {
        FFMPEG_DEC::_DllDecClose(ctx);
        ctx = nullptr;
    }
    if (!ctx)
    {
        BitmapInfoHeader format{};
        TImage_MakeBitmapInfoHeader(yv12 ? kCsYV12 : kCsI420, kSizes[size][0], kSizes[size][1], &format);
        ctx = FFMPEG_DEC::_DllDecOpen(&format, kCodecs[codec]);
        return ctx;
    }
    // A WMV9 context that never saw private data was never opened, and has nothing to flush.
    if (avcodec_is_open(ctx->codecCtx))
        avcodec_flush_buffers(ctx->codecCtx);
    ctx->openPending = 1;
    ctx->wmv9 = FFMPEG_DEC::Wmv9PrivateData{};
    return ctx;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    const int codec = data[0] % 5;
    const bool yv12 = (data[0] >> 3) & 1;
    const int copyOut = (data[0] >> 4) & 1;
    const int sizeIndex = data[1] & 3;
    const int w = kSizes[sizeIndex][0];
    const int h = kSizes[sizeIndex][1];
    FFMPEG_DEC::DecoderContext* ctx = KeptDecoder(codec, yv12, sizeIndex);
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
    return 0;
}
