// The FFmpeg decoder plug-in: one context per open decoder, for H.264, H.265, WMV9, VP8 and
// VP9, delivering tightly packed I420 or YV12 pictures.
#pragma once

#include "WVideo/codec/VideoCodec.h"
#include "WVideo/ffdec/Wmv9PrivateData.h"

#include <cstdint>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace FFMPEG_DEC {

struct DecoderContext
{
    int32_t codecId = 0;
    AVCodecContext* codecCtx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Set by open; for WMV9 it marks a context that waits for its private data. Every codec
    // clears it at the first decode, which is then flagged as a key frame.
    int32_t openPending = 0;
    BitmapInfoHeader format{};
    Wmv9PrivateData wmv9;
    // The last decode kept its picture (kDecodeKeep) and it is still in `frame`.
    bool kept = false;
};

// Null for a null format, an unknown codec id, a decoder FFmpeg lacks or an output
// compression other than I420/YV12.
DecoderContext* _DllDecOpen(const BitmapInfoHeader* format, int32_t codecId);
// True when a picture of the expected layout was decoded, and then, by copyOut: shown by
// nobody (kDecodeNoCopy), copied to frame->pOut, which must hold one picture of the output
// format (kDecodeCopyOut), or kept with its bytes in frame->nOutLen (kDecodeKeep).
// kDecodeCopyKept decodes nothing and copies the kept picture when it fits frame->nOutLen.
// A picture of another size than the output format is refused, one larger with a log line.
bool _DllDecDecode(DecoderContext* ctx, VideoDecodeFrame* frame, int copyOut);
void _DllDecClose(DecoderContext* ctx);

// Bytes of one tightly packed 4:2:0 picture (chroma rounded up for odd sizes).
int64_t Planar420Bytes(int width, int height);

} // namespace FFMPEG_DEC
