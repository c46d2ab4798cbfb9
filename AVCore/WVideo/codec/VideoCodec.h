// The records every video codec module and its users share: encoder parameters, frame
// records, the codec information record and the function table a module publishes.
#pragma once

#include "WVideo/VideoEncoderParam.h"
#include "WVideo/image/BitmapInfoHeader.h"

#include <cstdint>

// Codec types.
inline constexpr uint32_t kVideoCodecWMV9 = 2;
inline constexpr uint32_t kVideoCodecH264 = 3;
inline constexpr uint32_t kVideoCodecVP8 = 6;
inline constexpr uint32_t kVideoCodecVP9 = 7;
inline constexpr uint32_t kVideoCodecH265 = 9;

// The largest picture any level of H.264 or H.265 allows (139264 macroblocks of 16 x 16): a
// size beyond it comes from no real encoder, and no decoder here is opened for it.
inline constexpr uint64_t kVideoMaxPicturePixels = 139264ull * 256;

struct VideoEncodeFrame
{
    const uint8_t* pIn;
    uint32_t nInLen;
    uint8_t* pOut;
    uint32_t nOutLen;   // in: capacity of pOut; out: bytes written
    uint8_t bKeyFrame;  // in: force a key frame; out: the picture is one
};

// The copy-out flag of a decoder's decompress slot.
inline constexpr int kDecodeNoCopy = 0;  // the decoder shows its picture itself
inline constexpr int kDecodeCopyOut = 1; // the picture goes to pOut, which holds one of the output format
// The decoder keeps the picture and reports its bytes in nOutLen, so that the caller makes room
// for what was decoded, not for what a stream could announce, before it asks for it.
inline constexpr int kDecodeKeep = 2;
// Nothing is decoded: the picture kept by the last kDecodeKeep goes to pOut when it fits
// (nOutLen in: the room; out: the picture's bytes).
inline constexpr int kDecodeCopyKept = 3;

// One coded frame in, one picture out (tightly packed in the decoder's output format).
struct VideoDecodeFrame
{
    const uint8_t* pIn;
    int32_t nInLen;
    uint8_t* pOut;
    int32_t nOutLen; // out: bytes of the delivered picture
};

struct VideoCodecInfo
{
    uint32_t nCodecID;   // module's codec id (the x264 module: 103; decoders: 2, their kind)
    uint32_t nCodecType; // low byte goes into encoded-frame headers
    uint32_t nReserved;  // decoders: their priority
    uint8_t bHWAccel;
    uint8_t bSelfRender;
    uint8_t bEncoder;
    uint8_t bAvailable;  // H.264 and H.265 decoders are taken only with it
    wchar_t szName[64];  // 32-bit wide characters, zero-terminated
};
static_assert(sizeof(wchar_t) == 4 && sizeof(VideoCodecInfo) == 272, "272-byte record");

// The unit a codec module publishes; null where the codec lacks the operation.
struct VideoCodecFuncTable
{
    void (*GetInfo)(VideoCodecInfo* info);
    void* (*OpenEncoder)(const Video_Encoder_Param* param, const BitmapInfoHeader* format);
    bool (*Compress)(void* encoder, VideoEncodeFrame* frame);
    bool (*Reconfigure)(void* encoder, const Video_Encoder_Param* param);
    void (*CloseEncoder)(void* encoder);
    // option: a window handle or similar, ignored by the linked decoders; format: the
    // pictures to deliver.
    void* (*OpenDecoder)(intptr_t option, const BitmapInfoHeader* format);
    bool (*Decompress)(void* decoder, VideoDecodeFrame* frame, int copyOut);
    void (*CloseDecoder)(void* decoder);
    void* pReserved[5];
};
static_assert(sizeof(VideoCodecFuncTable) == 13 * sizeof(void*), "13 slots");

// Entry points of one codec module.
struct VideoCodecModule
{
    int32_t (*GetCodecCount)(int* count);
    // 0, or E_INVALIDARG for an index out of range or a null out pointer.
    int32_t (*GetCodecInfo)(int index, VideoCodecFuncTable* table);
};

// What every open call hands out; both parts are needed for the handle to be valid.
struct VideoCodecHandle
{
    const VideoCodecFuncTable* pFuncs = nullptr;
    void* hCodec = nullptr;
};
