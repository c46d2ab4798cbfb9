// The C interface of the mixing group, as the audio device component uses it, and the plain
// mixing operations on 16-bit buffers. Every group function does nothing on a null group and
// then answers false or 0.
#pragma once

#include "waudiofilter/conversion/WaveFormat.h"
#include "waudiofilter/mixing/AudioMix.h"

#include <cstdint>

class IPlaySyncTime;
namespace audio_filter {
class CAudioGroup;
}
using WAudioSourceGroup = audio_filter::CAudioGroup;

// A ready group, or null unless the format is 16-bit PCM.
WAudioSourceGroup* WAudio_SourceGroup_Create(const WaveFormatEx* format);
void WAudio_SourceGroup_Destroy(WAudioSourceGroup* group);
// kind 1 encoded, 2 raw (needs its format). The source id, 0 on failure.
uint32_t WAudio_SourceGroup_AddSource(WAudioSourceGroup* group, uint32_t kind, const WaveFormatEx* format);
bool WAudio_SourceGroup_RemoveSource(WAudioSourceGroup* group, uint32_t id);
bool WAudio_SourceGroup_IsSourceExist(WAudioSourceGroup* group, uint32_t id);
bool WAudio_SourceGroup_SetSyncTime(WAudioSourceGroup* group, uint32_t id, IPlaySyncTime* clock);
// True when the source exists.
bool WAudio_SourceGroup_WriteSource(WAudioSourceGroup* group, uint32_t id, const void* data, uint32_t length);
uint32_t WAudio_SourceGroup_ReadSourceData(WAudioSourceGroup* group, uint32_t id, void* buffer, uint32_t length);
bool WAudio_SourceGroup_SetSourceVolume(WAudioSourceGroup* group, uint32_t id, int32_t volume);
int32_t WAudio_SourceGroup_GetSourceVolume(WAudioSourceGroup* group, uint32_t id);
bool WAudio_SourceGroup_EnableSourceCalEnergy(WAudioSourceGroup* group, uint32_t id, bool on);
int32_t WAudio_SourceGroup_GetSourceEnergy(WAudioSourceGroup* group, uint32_t id);
// The mix of all sources; length.
uint32_t WAudio_SourceGroup_Read(WAudioSourceGroup* group, void* buffer, uint32_t length);
bool WAudio_SourceGroup_EnableCalEnergy(WAudioSourceGroup* group, bool on);
int32_t WAudio_SourceGroup_GetEnergy(WAudioSourceGroup* group);
