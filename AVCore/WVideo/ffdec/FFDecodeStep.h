// The steps both FFmpeg decoders share: one packet in and the ready picture out, the check
// that a picture has the layout the caller expects, and (re)opening a WMV9 context with its
// private data.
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

// A codec context with the settings every decoder here starts from.
AVCodecContext* AllocDecoderContext(const AVCodec* codec, int width, int height);

} // namespace FFMPEG_DEC
