// The PCM format of the shared sound: 16 kHz mono 16-bit in share mode 4, where the caller
// gives that PCM; otherwise the format the audio device answers for the system's playback, as
// long as that answer holds whole 10 ms frames (the source cuts and encodes in 10 ms frames),
// else 16 kHz mono again.
#pragma once

#include "waudiofilter/conversion/WaveFormat.h"

#include <cstdint>

namespace vnchost
{

inline constexpr int32_t kExternalMediaShareMode = 4;
inline constexpr uint32_t kShareSoundRate = 16000;

// True for 16-bit PCM of one or two channels whose fields agree and whose 10 ms are a whole,
// non-zero number of sample frames at a rate the capture and the encoder can take.
bool HasWholeTenMsFrame(const WaveFormatEx& format);

WaveFormatEx ShareSoundFormat(int32_t shareMode, const WaveFormatEx& playbackAnswer);

} // namespace vnchost
