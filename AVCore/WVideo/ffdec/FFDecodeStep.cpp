// FFmpeg 5's send/receive calls in place of the single decode call the decoders were written
// for; the codec is kept to one thread so no picture is held back for a later call.
#include "WVideo/ffdec/FFDecodeStep.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>

namespace FFMPEG_DEC {

namespace {

constexpr int64_t kLargestPictureSide = 4095 * 8;
// Room around the picture that the codecs count against the bound: edges of up to 32 columns
// on either side, rows padded for SIMD strides (the chroma rows too, so luma rows to 128),
// sides rounded to coding blocks of up to 64, and the scratch area of 280 rows that the
// block-based decoders (WMV9 among them) check against the same bound whatever the height.
constexpr int64_t kEdgeColumns = 64;
constexpr int64_t kRowAlign = 128;
constexpr int64_t kBlockAlign = 64;
constexpr int64_t kScratchRows = 288;

int64_t AlignUp(int64_t value, int64_t align)
{
    return (value + align - 1) / align * align;
}

} // namespace

bool DecodePacket(AVCodecContext* ctx, AVPacket* pkt, AVFrame* frame, const uint8_t* data,
                  int32_t length, bool key)
{
    // The packet borrows the caller's bytes; FFmpeg copies unowned packet data into a padded
    // buffer of its own before any decoder reads it.
    pkt->data = const_cast<uint8_t*>(data);
    pkt->size = length;
    pkt->flags = key ? AV_PKT_FLAG_KEY : 0;
    const int sent = avcodec_send_packet(ctx, pkt);
    pkt->data = nullptr;
    pkt->size = 0;
    if (sent < 0 && sent != AVERROR(EAGAIN))
        return false;
    av_frame_unref(frame);
    if (avcodec_receive_frame(ctx, frame) < 0)
        return false;
    // A low-delay stream has no second picture ready; should one appear, the newest wins.
    AVFrame* later = av_frame_alloc();
    while (later && avcodec_receive_frame(ctx, later) >= 0) {
        av_frame_unref(frame);
        av_frame_move_ref(frame, later);
    }
    av_frame_free(&later);
    return true;
}

bool IsPlanar420Of(const AVFrame* frame, int width, int height)
{
    if (!frame || !frame->data[0] || !frame->data[1] || !frame->data[2])
        return false;
    const auto fmt = static_cast<AVPixelFormat>(frame->format);
    if (fmt != AV_PIX_FMT_YUV420P && fmt != AV_PIX_FMT_YUVJ420P)
        return false;
    return frame->width == width && frame->height == height;
}

AVCodecContext* AllocDecoderContext(const AVCodec* codec, int width, int height)
{
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx)
        return nullptr;
    ctx->width = width;
    ctx->height = height;
    ctx->bit_rate = 1024000;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1001, 25025};
    ctx->thread_count = 1;
    // Checked by the codec when a stream announces its size, before the picture buffers are
    // made: without it a stream could make a small decoder allocate pictures of any size.
    ctx->max_pixels = MaxDecodePixels(width, height);
    return ctx;
}

int64_t MaxDecodePixels(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    const int64_t w = std::min<int64_t>(width, kLargestPictureSide);
    const int64_t h = std::min<int64_t>(height, kLargestPictureSide);
    const int64_t columns = AlignUp(w + kEdgeColumns, kRowAlign) + kRowAlign;
    const int64_t rows = std::max(AlignUp(h, kBlockAlign) + kBlockAlign, kScratchRows);
    return columns * rows;
}

bool PictureSizeRefused(const AVCodecContext* ctx)
{
    if (!ctx || ctx->max_pixels <= 0)
        return false;
    // FFmpeg's H.264 and H.265 decoders keep the announced size in the context when they
    // refuse its pictures; VP8 and VP9 refuse the size itself and leave 0 x 0 behind, which
    // nothing else does to a context opened with a size.
    const int64_t shown = int64_t{ctx->width} * ctx->height;
    const int64_t coded = int64_t{ctx->coded_width} * ctx->coded_height;
    return std::max(shown, coded) > ctx->max_pixels || (ctx->width == 0 && ctx->height == 0);
}

AVCodecContext* OpenWithExtradata(AVCodecContext* ctx, const AVCodec* codec, int width,
                                  int height, const uint8_t* extradata, int32_t extradataLen)
{
    // FFmpeg 5 does not reopen a closed context: a fresh one replaces it.
    avcodec_free_context(&ctx);
    ctx = AllocDecoderContext(codec, width, height);
    if (!ctx)
        return nullptr;
    if (extradataLen > 0) {
        ctx->extradata = static_cast<uint8_t*>(
            av_mallocz(static_cast<size_t>(extradataLen) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!ctx->extradata) {
            avcodec_free_context(&ctx);
            return nullptr;
        }
        std::memcpy(ctx->extradata, extradata, static_cast<size_t>(extradataLen));
        ctx->extradata_size = extradataLen;
    }
    if (avcodec_open2(ctx, codec, nullptr) != 0) {
        avcodec_free_context(&ctx);
        return nullptr;
    }
    return ctx;
}

} // namespace FFMPEG_DEC
