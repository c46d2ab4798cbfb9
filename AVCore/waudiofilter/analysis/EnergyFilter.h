// Energy of 16-bit PCM as a level from 0 (20 dB above -96 dBFS or quieter) to 100 (full
// scale): the encode chain writes it into every packet header, play-out sources and the mixing
// group meter what they play. Not locked: each owner calls it under its own lock.
#pragma once

#include <cstdint>

namespace audio_filter {

// Sum of the magnitudes of count samples.
using EnergySumFunc = uint64_t (*)(const void* samples, uint32_t count);

uint64_t EnergySumMono16(const void* samples, uint32_t count);
// Two samples per step: count must be even.
uint64_t EnergySumStereo16(const void* samples, uint32_t count);
// 8-bit routines sum the low seven bits of each byte.
uint64_t EnergySumMono8(const void* samples, uint32_t count);
uint64_t EnergySumStereo8(const void* samples, uint32_t count);

// The routine for 1 or 2 channels of 8 or 16 bits; null for anything else.
EnergySumFunc SelectEnergyFunc(uint32_t channels, uint32_t bitsPerSample);

// The level of a mean magnitude.
int32_t EnergyLevelOfMean(double meanMagnitude);

class CEnergyFilter
{
public:
    CEnergyFilter() = default;
    virtual ~CEnergyFilter() = default;

    // Stamps the current tick and picks the mono 16-bit routine: stereo PCM is summed sample by
    // sample alike.
    void Start();
    // Accumulates over windows of 100 ms; a call after the window closes first turns the
    // window's mean into the current level, then opens the next window with its samples.
    void Process(const void* samples, uint32_t bytes);
    // The current level, 0 once the last computation is more than 500 ms old.
    int32_t GetLevel() const;
    // The level of exactly this buffer (0 before Start); it also becomes the current level.
    int32_t Compute(const void* samples, uint32_t bytes);

private:
    void Accumulate(const void* samples, uint32_t bytes);

    uint64_t m_nSum = 0;
    int32_t m_nCount = 0;
    int32_t m_nLevel = 0;
    uint32_t m_nLevelTick = 0;
    EnergySumFunc m_pSum = nullptr;
};

} // namespace audio_filter
