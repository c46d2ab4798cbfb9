// The C interface every video encoder and decoder user goes through. Opening picks a row of
// the codec table (hardware first while the process budget allows it, then software).
#pragma once

#include "WVideo/codec/VideoCodec.h"

// Null pair when the table is not loaded or no candidate opens.
VideoCodecHandle VIDEO_Encode_StartCompress(const Video_Encoder_Param* param,
                                            const BitmapInfoHeader* format);
bool VIDEO_Encode_Compress(const VideoCodecFuncTable* funcs, void* encoder, VideoEncodeFrame* frame);
// Closes, nulls the pair and gives a hardware slot back.
void VIDEO_Encode_StopCompress(VideoCodecHandle* handle);

VideoCodecHandle VIDEO_Decode_StartDecompress(uint32_t codecType, const BitmapInfoHeader* format);
VideoCodecHandle VIDEO_Decode_StartDecompressEx(uint32_t codecType, intptr_t option,
                                                const BitmapInfoHeader* format);
// Decode and copy the picture out; 0 when either pointer is null.
bool VIDEO_Decode_Decompress(const VideoCodecFuncTable* funcs, void* decoder, VideoDecodeFrame* frame);
bool VIDEO_Decode_DecompressEx(const VideoCodecFuncTable* funcs, void* decoder,
                               VideoDecodeFrame* frame, int copyOut);
void VIDEO_Decode_StopDecompress(VideoCodecHandle* handle);
bool VIDEO_Decode_IsBuiltInRender(const VideoCodecFuncTable* funcs, void* decoder);

// The codec type byte from the info record; 255 without a function table.
uint8_t VIDEO_GetCodecType(const VideoCodecFuncTable* funcs, void* codec);
bool VIDEO_IsHandleValid(const VideoCodecFuncTable* funcs, void* codec);
