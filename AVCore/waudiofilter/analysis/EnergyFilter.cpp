/*
 * Measures how loud PCM is by averaging sample magnitudes and mapping the mean to a decibel-based
 * level. Start picks the summing routine, and without it no samples are counted. From there a
 * caller either streams buffers through Process, which averages over windows, or calls Compute for
 * the level of a single buffer. Both store their result in the same level and tick, which GetLevel
 * reads and lets expire.
 */
#include "waudiofilter/analysis/EnergyFilter.h"

#include "wbase/WClock.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace audio_filter {

namespace {

constexpr uint32_t kWindowMs = 100;
constexpr uint32_t kLevelLifeMs = 500;

int16_t Sample16(const uint8_t* p)
{
    int16_t s;
    std::memcpy(&s, p, sizeof s); // the caller's PCM need not be aligned
    return s;
}

} // namespace

uint64_t EnergySumMono16(const void* samples, uint32_t count)
{
    const auto* p = static_cast<const uint8_t*>(samples);
    uint64_t sum = 0;
    // Widening to 32 bits before abs matters for -32768, whose magnitude 32768 does not fit in 16
    // bits.
    for (uint32_t i = 0; i < count; ++i)
        sum += static_cast<uint64_t>(std::abs(static_cast<int32_t>(Sample16(p + 2 * i))));
    return sum;
}

uint64_t EnergySumStereo16(const void* samples, uint32_t count)
{
    const auto* p = static_cast<const uint8_t*>(samples);
    uint64_t sum = 0;
    // The test on i + 1 keeps the second read inside the buffer: with a count of 5, four samples
    // are summed and the last is left out.
    for (uint32_t i = 0; i + 1 < count; i += 2)
        sum += static_cast<uint64_t>(std::abs(static_cast<int32_t>(Sample16(p + 2 * i)))) +
               static_cast<uint64_t>(std::abs(static_cast<int32_t>(Sample16(p + 2 * i + 2))));
    return sum;
}

uint64_t EnergySumMono8(const void* samples, uint32_t count)
{
    const auto* p = static_cast<const uint8_t*>(samples);
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i)
        sum += p[i] & 0x7F;
    return sum;
}

uint64_t EnergySumStereo8(const void* samples, uint32_t count)
{
    const auto* p = static_cast<const uint8_t*>(samples);
    uint64_t sum = 0;
    for (uint32_t i = 0; i + 1 < count; i += 2)
        sum += static_cast<uint64_t>(p[i] & 0x7F) + (p[i + 1] & 0x7F);
    return sum;
}

EnergySumFunc SelectEnergyFunc(uint32_t channels, uint32_t bitsPerSample)
{
    if (bitsPerSample == 16)
        return channels == 1 ? EnergySumMono16 : channels == 2 ? EnergySumStereo16 : nullptr;
    if (bitsPerSample == 8)
        return channels == 1 ? EnergySumMono8 : channels == 2 ? EnergySumStereo8 : nullptr;
    return nullptr;
}

int32_t EnergyLevelOfMean(double meanMagnitude)
{
    const double x = meanMagnitude / 32768.0;
    // The logarithm of zero is minus infinity, which cannot be converted to an integer, so digital
    // silence leaves here.
    if (x <= 0)
        return 0;
    // Whole dB above -96 dBFS; 20 dB maps to level 0 and full scale (96 dB) to 100.
    const int32_t db = static_cast<int32_t>(20.0 * std::log10(x) + 96.0);
    // A mean of 1024 is 1/32 of full scale, about -30.1 dB, so db is 65 and the level (6500 -
    // 2000) / 76 = 59. A mean of 1 gives db 5 and a negative level, which is raised to 0.
    const int32_t level = (100 * db - 2000) / 76;
    return level < 0 ? 0 : level > 100 ? 100 : level;
}

void CEnergyFilter::Start()
{
    m_nLevelTick = WBASELIB::GetTickCount();
    m_pSum = SelectEnergyFunc(1, 16);
}

void CEnergyFilter::Accumulate(const void* samples, uint32_t bytes)
{
    if (!m_pSum || !samples)
        return;
    // Counts 16-bit samples over all channels, not sample frames; an odd last byte is ignored.
    m_nCount += static_cast<int32_t>(bytes / 2);
    m_nSum += m_pSum(samples, bytes / 2);
}

void CEnergyFilter::Process(const void* samples, uint32_t bytes)
{
    const uint32_t now = WBASELIB::GetTickCount();
    if (now - m_nLevelTick >= kWindowMs)
    {
        // A window that gathered no samples gives level 0 instead of dividing by zero.
        m_nLevel = m_nCount > 0 ? EnergyLevelOfMean(static_cast<double>(m_nSum) / m_nCount) : 0;
        m_nSum = 0;
        m_nCount = 0;
        m_nLevelTick = now;
    }
    Accumulate(samples, bytes);
}

int32_t CEnergyFilter::GetLevel() const
{
    // Only the answer drops to 0; the stored level stays. Process renews the tick just when a
    // window closes, so the limit has to stay well above the window length.
    return WBASELIB::GetTickCount() - m_nLevelTick > kLevelLifeMs ? 0 : m_nLevel;
}

// Leaves the sums of Process alone but moves the tick they share, so mixing the two calls on one
// object postpones the close of the running window.
int32_t CEnergyFilter::Compute(const void* samples, uint32_t bytes)
{
    if (!m_pSum)
        return 0;
    const uint32_t count = bytes / 2;
    const double mean = count > 0 && samples ? static_cast<double>(m_pSum(samples, count)) / count : 0.0;
    m_nLevel = EnergyLevelOfMean(mean);
    m_nLevelTick = WBASELIB::GetTickCount();
    return m_nLevel;
}

} // namespace audio_filter
