// Tells the encode chain when a long silence is under way, so it can stop sending packets.
#pragma once

#include <cstdint>

namespace audio_filter {

class CSilenceDetection
{
public:
    virtual ~CSilenceDetection() = default;
    // False when no detector could be made; its owner then treats every frame as speech.
    virtual bool Init(int32_t samplesPerFrame, int32_t sampleRate) = 0;
    virtual void Uninit() = 0;
    // One frame of 16-bit mono PCM: true once enough consecutive frames held no speech.
    virtual bool IsSilence(const int16_t* samples, uint32_t count) = 0;
};

} // namespace audio_filter
