// The steps both FFmpeg decoders share: one packet in and the ready picture out, the check
// that a picture has the layout the caller expects, the bound on the pictures a context may
// allocate, and (re)opening a WMV9 context with its private data.
#pragma once

#include <cstdint>

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace FFMPEG_DEC {

// Sends data as one packet and leaves the last picture that became ready in frame. False
// when none is ready: the decoder holds no picture back, so each frame's picture belongs to
// its own call.
bool DecodePacket(AVCodecContext* ctx, AVPacket* pkt, AVFrame* frame, const uint8_t* data,
                  int32_t length, bool key);

// A picture is delivered only as 8-bit 4:2:0 of exactly the expected size: a remote stream
// may decode to gray, 4:2:2, 4:4:4 or deeper samples, whose planes the 4:2:0 copy would
// misread.
bool IsPlanar420Of(const AVFrame* frame, int width, int height);

// Frees ctx and makes a new one with the given settings and extradata, opened; null (with
// the old one freed) when opening fails. Used for WMV9, whose context opens only once the
// private data is known and reopens when it changes.
AVCodecContext* OpenWithExtradata(AVCodecContext* ctx, const AVCodec* codec, int width,
                                  int height, const uint8_t* extradata, int32_t extradataLen);

// A codec context with the settings every decoder here starts from, pictures bounded by
// MaxDecodePixels of the size.
AVCodecContext* AllocDecoderContext(const AVCodec* codec, int width, int height);

// The most pixels a context opened for width x height lets the codec allocate a picture for:
// the size with room for the codecs' padding, alignment and scratch rows, the size taken at
// most as the largest picture a frame header can announce (4095 x 8 on either side); 0 for an
// empty size. A stream that announces more is refused before any picture of its size is
// allocated.
int64_t MaxDecodePixels(int width, int height);

// After a failed decode: whether the codec refused the picture size the stream announced as
// above the context's bound.
bool PictureSizeRefused(const AVCodecContext* ctx);

} // namespace FFMPEG_DEC
