// One chunk of audio queued from an audio thread to the audio device's worker: its bytes and
// what kind of chunk it is.
#pragma once

#include "wbase/WFlexBuffer.h"

#include <cstdint>

namespace av_device {

// Kinds of queued chunk.
enum AudioChunkType : int32_t
{
    kChunkCaptured = 1,  // microphone PCM as the device delivered it, for the raw sinks
    kChunkProcessed = 2, // processed PCM in the device format, for the processed sinks and the encoder
    kChunkPlayed = 3,    // what was played, for the play sinks
};

class CAudioBuffer : public WBASELIB::WFlexBuffer
{
public:
    explicit CAudioBuffer(uint32_t size = 0) : WBASELIB::WFlexBuffer(size) {}

    int32_t m_nType = 0;
};

} // namespace av_device
