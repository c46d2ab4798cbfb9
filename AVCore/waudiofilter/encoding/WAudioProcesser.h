// The C interface of the encode chain, as the audio device component and the desktop-sharing
// host use it. Every function is harmless on a null processer and then answers false or 0.
#pragma once

#include "waudiofilter/codec/AudioCodec.h"
#include "waudiofilter/encoding/AudioProcesserParam.h"

#include <cstdint>

class IConfigCenter;
namespace audio_filter {
class CAudioProcesser;
}
using WAudioProcesser = audio_filter::CAudioProcesser;

// A ready processer, or null when Init fails. autoSelect picks codec and bitrate from the
// selection table; the configuration centre (may be null) sets the table's flags.
WAudioProcesser* WAudio_Processer_Create(bool autoSelect, const AudioProcesserParam* param, IConfigCenter* config);
void WAudio_Processer_Destroy(WAudioProcesser* processer);
bool WAudio_Processer_Encode(WAudioProcesser* processer, audio_filter::AudioCodecFrame* frame);
bool WAudio_Processer_SetParam(WAudioProcesser* processer, uint32_t id, const void* value, uint32_t size);
bool WAudio_Processer_GetParam(WAudioProcesser* processer, uint32_t id, void* value, uint32_t size);
int32_t WAudio_Processer_GetEnergy(WAudioProcesser* processer);
// Bytes of 20 ms in the input format.
uint32_t WAudio_Processer_GetFrameSize(WAudioProcesser* processer);
// The library offers no enumerable encoders: both answer 0.
int32_t WAudio_Encoder_GetCount();
int32_t WAudio_Encoder_GetInfo(uint32_t index, int32_t* encoderId, int32_t* bitrate, wchar_t* name, uint32_t size);
