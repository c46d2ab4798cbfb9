// The C interface of the video processor: the capture-and-encode source creates one per stream.
// A handle is a CVideoProcessor; every function checks it for null (false, 0 or nothing).
#pragma once

#include "WVideo/IBandwidthAdaptationRangeChange.h"
#include "WVideo/VideoCapEncParam.h"
#include "WVideo/image/BitmapInfoHeader.h"
#include "WVideo/proc/VideoEncodedCallback.h"

#include <cstdint>

namespace WVideo {
class CVideoProcessor;
}

using WVideoProcessor = WVideo::CVideoProcessor;

// Constructed and started; null when the encoder thread cannot start.
WVideoProcessor* WVideo_Processor_Create(int32_t streamId, void* context, WVideo::VideoEncodedCallback callback);
// Stops and deletes *processor and clears it.
void WVideo_Processor_Destroy(WVideoProcessor** processor);
void WVideo_Processor_EnableEncode(WVideoProcessor* processor, bool enable);
bool WVideo_Processor_SetVideoBitRate(WVideoProcessor* processor, uint32_t bitrate);
bool WVideo_Processor_SetVideoMinBitRate(WVideoProcessor* processor, uint32_t bitrate);
bool WVideo_Processor_SetAdaptationListener(WVideoProcessor* processor, IBandwidthAdaptationRangeChange* listener);
bool WVideo_Processor_GetEncoderParam(WVideoProcessor* processor, Video_Encoder_Param* param);
bool WVideo_Processor_SetParam(WVideoProcessor* processor, uint32_t profile, const BitmapInfoHeader* format,
                               int32_t frameRate, bool denoise, bool deinterlace, bool vflip,
                               const Video_Encoder_Param* encoderParam);
void WVideo_Processor_SetRawDataCallback(WVideoProcessor* processor, void* context, WVideo::VideoRawCallback callback);
void WVideo_Processor_SetText(WVideoProcessor* processor, const wchar_t* text);
void WVideo_Processor_SetText2(WVideoProcessor* processor, const wchar_t* text, uint32_t color, int32_t num,
                               int32_t den, int32_t x, int32_t y);
void WVideo_Processor_SetText3(WVideoProcessor* processor, int32_t line, const wchar_t* text, uint32_t color,
                               int32_t num, int32_t den, int32_t x, int32_t y);
// The time is not used: frames are stamped when they are encoded.
void WVideo_Processor_WriteVideoSample(WVideoProcessor* processor, const uint8_t* data, uint32_t length,
                                       uint32_t time);
bool WVideo_Processor_AdjustVideoParamByWndSize(WVideoProcessor* processor, uint16_t width, uint16_t height);
