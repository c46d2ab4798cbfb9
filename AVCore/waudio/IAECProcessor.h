// The echo-cancellation processor as the audio manager drives it: 10 ms framing of the captured
// (near-end) and played (far-end) audio, the four cleaning modules switched by settings, the
// echo delay the canceller is told, and echo delay detection. Mono 16-bit PCM; counts are in
// samples.
#pragma once

#include "waudiofilter/conversion/WaveFormat.h"

#include <cstdint>

namespace waudio {

// (user value, state, delay): state 1 success with the delay in ms, 0 failure with -1.
using AecDelayFunction = int (*)(void* user, int state, int delay);

class IAECProcessor
{
public:
    virtual ~IAECProcessor() = default;

    // Takes the application format and changes it in place to what the processor accepts
    // (mono, 8, 16, 32 or 48 kHz); every module is off afterwards.
    virtual bool Init(WaveFormatEx* format) = 0;
    virtual void Uninit() = 0;
    // Drops the queued reference audio.
    virtual void Reset() = 0;

    virtual uint32_t GetAEC() = 0;
    virtual void SetAEC(uint32_t value) = 0;
    virtual uint32_t GetAGC() = 0;
    virtual void SetAGC(uint32_t value) = 0;
    virtual uint32_t GetANS() = 0;
    virtual void SetANS(uint32_t value) = 0;
    virtual uint32_t GetVAD() = 0;
    virtual void SetVAD(uint32_t value) = 0;
    virtual uint32_t GetReserved() = 0;
    virtual void SetReserved(uint32_t value) = 0;

    // Near-end samples in; whole processed frames out (produced counts samples). silent becomes
    // true once the voice detector has heard nothing for a while.
    virtual void ProcessCapture(const int16_t* nearSamples, int count, int16_t* output, int* produced,
                                bool* silent) = 0;
    // Far-end (played) samples, queued as reference in whole frames.
    virtual void PutFarEnd(const int16_t* samples, int count) = 0;
    virtual void SetUpdateDelay(int extraMs) = 0;
    virtual void StartDelayDetect(void* user, AecDelayFunction function) = 0;
    virtual void StopDelayDetect() = 0;
    virtual void SetEchoDelayTime(int ms) = 0;
    // One frame of near-end audio against its reference, into output; false when processing
    // failed (the frame is delivered all the same).
    virtual bool DoProcessFrame(const int16_t* nearSamples, const int16_t* farSamples, int16_t* output, int count,
                                bool* silent, int delayMs) = 0;
};

} // namespace waudio
