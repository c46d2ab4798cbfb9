// Opening and closing take the plug-in lock (FFmpeg's context set-up was not always
// thread-safe); decoding runs on the caller's thread, one thread per context.
#include "WVideo/ffdec/FFDecoder.h"

#include "WVideo/WVideoLog.h"
#include "WVideo/ffdec/FFDecodeStep.h"
#include "WVideo/ffdec/FFLock.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>
#include <new>

namespace FFMPEG_DEC {

namespace {

// Turns compressed packets into tightly packed I420 or YV12 pictures through FFmpeg, with the
// state of one decoder held in a DecoderContext. _DllDecOpen builds that context and _DllDecClose
// frees it, both taking the plug-in lock, while _DllDecDecode runs between them without it. A
// decode strips the WMV9 prefix where there is one, sends the packet, checks the picture's layout
// and size, then copies it out or keeps it for a later copy-only call. WMV9 codecs are opened by
// the first decode that brings private data, not by open.
struct KnownDecoders
{
    const AVCodec* h264 = nullptr;
    const AVCodec* hevc = nullptr;
    const AVCodec* wmv3 = nullptr;
    const AVCodec* vp8 = nullptr;
    const AVCodec* vp9 = nullptr;
};

const KnownDecoders& Decoders()
{
    // A function-local static is initialised once even when two threads open decoders at the same
    // moment; later calls only read it.
    static const KnownDecoders decoders = [] {
        KnownDecoders d;
        d.h264 = avcodec_find_decoder(AV_CODEC_ID_H264);
        d.hevc = avcodec_find_decoder(AV_CODEC_ID_HEVC);
        d.wmv3 = avcodec_find_decoder(AV_CODEC_ID_WMV3);
        d.vp8 = avcodec_find_decoder(AV_CODEC_ID_VP8);
        d.vp9 = avcodec_find_decoder(AV_CODEC_ID_VP9);
        return d;
    }();
    return decoders;
}

// Null both for an id outside the five and for a decoder the linked FFmpeg lacks, so open refuses
// the two cases alike.
const AVCodec* DecoderFor(int32_t codecId)
{
    const KnownDecoders& d = Decoders();
    switch (codecId) {
    case kVideoCodecH264: return d.h264;
    case kVideoCodecH265: return d.hevc;
    case kVideoCodecWMV9: return d.wmv3;
    case kVideoCodecVP8: return d.vp8;
    case kVideoCodecVP9: return d.vp9;
    default: return nullptr;
    }
}

// Drops the row padding: with dstWidth 5 and srcStride 64, each row copies 5 bytes and skips the
// other 59.
void CopyPlane(uint8_t* dst, int dstWidth, const uint8_t* src, int srcStride, int rows)
{
    for (int r = 0; r < rows; ++r) {
        std::memcpy(dst, src, static_cast<size_t>(dstWidth));
        dst += dstWidth;
        src += srcStride;
    }
}

// WMV9: reads the prefix and makes sure the context is open with the current private data.
// Returns the offset of the coded picture, or -1 when the frame cannot be decoded.
int32_t PrepareWmv9(DecoderContext* ctx, const VideoDecodeFrame* frame)
{
    const AVCodec* codec = Decoders().wmv3;
    if (!codec)
        return -1;
    Wmv9Prefix prefix;
    if (!ReadWmv9Prefix(frame->pIn, frame->nInLen, ctx->wmv9, &prefix))
        return -1;
    // Private data counts as changed only once a context is open; the first open is the pending
    // case below.
    const bool reopen = !ctx->openPending && prefix.changed;
    // Without private data the codec cannot be opened yet, so the packet is dropped and the
    // context goes on waiting.
    if (ctx->openPending && !prefix.present)
        return -1;
    if (ctx->openPending || reopen) {
        if (reopen)
            WVIDEO_LOG("wmv9 codec private data changed.");
        // The old context is freed whether or not the new one opens, so the result must replace
        // the stored pointer even when it is null.
        ctx->codecCtx = OpenWithExtradata(ctx->codecCtx, codec, ctx->format.biWidth,
                                          ctx->format.biHeight, ctx->wmv9.bytes, ctx->wmv9.length);
        if (!ctx->codecCtx) {
            // The context is gone for good; the caller must close and reopen the decoder.
            WVIDEO_LOG("Failed to open wmv9 codec.");
            return -1;
        }
    }
    return prefix.consumed;
}

} // namespace

// Widened to 64 bits before the sums so large sides cannot overflow. For 5x3 the chroma planes are
// 3x2, giving 15 + 2 * 6 = 27 bytes; an empty size gives 0.
int64_t Planar420Bytes(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    const int64_t cw = (static_cast<int64_t>(width) + 1) / 2;
    const int64_t ch = (static_cast<int64_t>(height) + 1) / 2;
    return static_cast<int64_t>(width) * height + 2 * cw * ch;
}

DecoderContext* _DllDecOpen(const BitmapInfoHeader* format, int32_t codecId)
{
    if (!format)
        return nullptr;
    // The result is dropped on purpose: this forces the one-time lookup before the lock is taken.
    Decoders();
    auto* ctx = new (std::nothrow) DecoderContext();
    if (!ctx)
        return nullptr;
    WVIDEO_LOG("_DllDecOpen,codecid = %d,width = %d,height = %d.compression = %u.\n", codecId,
               format->biWidth, format->biHeight, format->biCompression);
    const char* failure = nullptr;
    {
        FFAutoLock lock(DecoderLock());
        // Each step below runs only if those before it succeeded. Whatever was not reached stays
        // null, which the free calls in _DllDecClose accept. WMV9 skips avcodec_open2 because its
        // private data arrives with the first frame.
        const AVCodec* codec = DecoderFor(codecId);
        if (!codec)
            failure = ""; // an id this plug-in does not serve: refused without a message
        else if (!(ctx->packet = av_packet_alloc()))
            failure = "Failed to alloc codec AVPacket.";
        else if (!(ctx->codecCtx = AllocDecoderContext(codec, format->biWidth, format->biHeight)))
            failure = "Failed to alloc codec context.";
        else if (!(ctx->frame = av_frame_alloc()))
            failure = "Failed to alloc codec frame.";
        else if (codecId != kVideoCodecWMV9 && avcodec_open2(ctx->codecCtx, codec, nullptr) != 0)
            failure = "Failed to open codec.";
        if (!failure) {
            ctx->codecId = codecId;
            ctx->openPending = 1;
            ctx->format = *format;
            // An unsupported output format is found only after everything is allocated, so it must
            // go through the same clean-up as the other failures.
            if (format->biCompression != kFourCC_I420 && format->biCompression != kFourCC_YV12)
                failure = "Not support csp converter.";
        }
    }
    if (failure) {
        // Logged after the lock is let go: the log route is the embedding module's callback.
        if (*failure)
            WVIDEO_LOG("%s", failure);
        // Takes the lock again, which the block above has released, and frees whatever part of the
        // context was built.
        _DllDecClose(ctx);
        return nullptr;
    }
    return ctx;
}

namespace {

// The decoded picture, tightly packed in the output format; out holds one picture of it.
void CopyPicture(const DecoderContext* ctx, uint8_t* out)
{
    const int width = ctx->format.biWidth;
    const int height = ctx->format.biHeight;
    const AVFrame* f = ctx->frame;
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    // FFmpeg gives U in data[1] and V in data[2]; YV12 stores V first, so the two destinations
    // swap. At 640x480 the chroma planes start at bytes 307200 and 384000.
    const bool yv12 = ctx->format.biCompression == kFourCC_YV12;
    CopyPlane(out, width, f->data[0], f->linesize[0], height);
    out += static_cast<size_t>(width) * height;
    uint8_t* first = out;
    uint8_t* second = out + static_cast<size_t>(cw) * ch;
    CopyPlane(yv12 ? second : first, cw, f->data[1], f->linesize[1], ch);
    CopyPlane(yv12 ? first : second, cw, f->data[2], f->linesize[2], ch);
}

// The second half of a keep-then-copy pair. nOutLen is the buffer's capacity on entry and the
// bytes written on return. The kept flag stays set, so the same picture can be copied again until
// the next decode.
bool CopyKeptPicture(const DecoderContext* ctx, VideoDecodeFrame* frame)
{
    const int64_t bytes = Planar420Bytes(ctx->format.biWidth, ctx->format.biHeight);
    if (!ctx->kept || !frame->pOut || frame->nOutLen < bytes)
        return false;
    CopyPicture(ctx, frame->pOut);
    frame->nOutLen = static_cast<int32_t>(bytes);
    return bytes > 7;
}

} // namespace

bool _DllDecDecode(DecoderContext* ctx, VideoDecodeFrame* frame, int copyOut)
{
    if (!ctx || !ctx->codecCtx || !frame)
        return false;
    if (copyOut == kDecodeCopyKept)
        return CopyKeptPicture(ctx, frame);
    if (!frame->pIn)
        return false;
    // Cleared before anything can fail: the decode reuses ctx->frame, so an earlier kept picture
    // must not be offered afterwards.
    ctx->kept = false;
    const uint8_t* data = frame->pIn;
    int32_t remaining = frame->nInLen;
    if (ctx->codecId == kVideoCodecWMV9) {
        const int32_t offset = PrepareWmv9(ctx, frame);
        if (offset < 0)
            return false;
        data += offset;
        remaining -= offset;
    }
    if (remaining <= 0)
        return false;
    // Read and cleared before the decode, so only the first packet sent is flagged as a key frame,
    // even if decoding it fails.
    const bool key = ctx->openPending != 0;
    ctx->openPending = 0;
    const int width = ctx->format.biWidth;
    const int height = ctx->format.biHeight;
    if (!DecodePacket(ctx->codecCtx, ctx->packet, ctx->frame, data, remaining, key)) {
        if (PictureSizeRefused(ctx->codecCtx))
            WVIDEO_LOG("ERR:_DllDecDecode: picture larger than %dx%d refused.\n", width, height);
        return false;
    }

    if (!IsPlanar420Of(ctx->frame, width, height)) {
        // Within the codec's alignment a larger picture passes the context's bound; it is
        // refused here, as the ones beyond it are.
        if (ctx->frame->width > width || ctx->frame->height > height)
            WVIDEO_LOG("ERR:_DllDecDecode: picture larger than %dx%d refused.\n", width, height);
        return false;
    }
    // The kept flag stays false here, so a following kDecodeCopyKept call fails.
    if (copyOut == kDecodeNoCopy)
        return true;
    const int64_t bytes = Planar420Bytes(width, height);
    // Reports the size needed, so the caller can provide a buffer and fetch the picture with
    // kDecodeCopyKept.
    if (copyOut == kDecodeKeep) {
        ctx->kept = true;
        frame->nOutLen = static_cast<int32_t>(bytes);
        return bytes > 7;
    }
    if (!frame->pOut)
        return false;
    CopyPicture(ctx, frame->pOut);
    frame->nOutLen = static_cast<int32_t>(bytes);
    // Pictures of 7 bytes or fewer report false: 2x2 takes 6 bytes, while 4x2 takes 12 and reports
    // true.
    return bytes > 7;
}

// Decoding does not take the lock, so the caller must let any decode on this context finish first.
// Null is accepted.
void _DllDecClose(DecoderContext* ctx)
{
    if (!ctx)
        return;
    WVIDEO_LOG("_DllDecClose,context = %u.\n",
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(ctx)));
    FFAutoLock lock(DecoderLock());
    avcodec_free_context(&ctx->codecCtx);
    av_packet_free(&ctx->packet);
    av_frame_free(&ctx->frame);
    delete ctx;
}

} // namespace FFMPEG_DEC
