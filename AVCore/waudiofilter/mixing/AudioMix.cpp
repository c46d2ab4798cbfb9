/*
 * Adds blocks of 16-bit samples, either directly with saturation or in two steps through 32-bit
 * sums and a limiter. A null pointer makes a call return with its output untouched.
 */
#include "waudiofilter/mixing/AudioMix.h"

#include <cstdlib>

using audio_filter::SaturateSample;

void WAudio_MixTwo(int16_t* a, const int16_t* b, uint32_t count)
{
    if (!a || !b)
        return;
    // The sum is formed in 32 bits before clamping: 30000 + 10000 gives 40000 and is stored as
    // 32767 instead of wrapping.
    for (uint32_t i = 0; i < count; ++i)
        a[i] = SaturateSample(int32_t{a[i]} + b[i]);
}

void WAudio_MixThree(const int16_t* a, const int16_t* b, int16_t* c, uint32_t count)
{
    if (!a || !b || !c)
        return;
    for (uint32_t i = 0; i < count; ++i)
        c[i] = SaturateSample(int32_t{a[i]} + b[i]);
}

void WAudio_MixAccumulate(int32_t* sums, const int16_t* samples, uint32_t count)
{
    if (!sums || !samples)
        return;
    for (uint32_t i = 0; i < count; ++i)
        sums[i] += samples[i];
}

void WAudio_MixLimit(const int32_t* sums, int16_t* out, uint32_t count, int32_t* gain)
{
    if (!sums || !out || !gain)
        return;
    // 32767 * 4096: the gain at which a magnitude just reaches full scale.
    constexpr uint64_t kFullScaleProduct = 134213632;
    int64_t g = *gain > audio_filter::kLimiterRestingGain ? audio_filter::kLimiterRestingGain : *gain;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Scaling works on the magnitude and the sign returns at the end, so both polarities round
        // towards zero alike.
        const int64_t v = sums[i];
        // 64 bits: the sum of more than 32 full-scale sources times the gain leaves 32 bits.
        const uint64_t p = static_cast<uint64_t>(v < 0 ? -v : v) * static_cast<uint64_t>(g < 0 ? 0 : g);
        int64_t magnitude = static_cast<int64_t>(p >> 12);
        // At gain 4095 a sum of 40000 scales to 39990, so 32767 goes out and the gain drops to
        // 3356. A sum of 1000 stays below the threshold and goes out as 999.
        if (p >= (uint64_t{1} << 27))
        {
            g = static_cast<int64_t>(kFullScaleProduct / (p >> 12));
            magnitude = 32767;
        }
        // Runs after a clip too: 3356 becomes 3379 for the next sample. A distance under 32 shifts
        // to 0, so a climb from below levels off at 4064.
        if (g <= audio_filter::kLimiterRestingGain - 1)
            g += (audio_filter::kLimiterRestingGain - g) >> 5;
        out[i] = static_cast<int16_t>(v < 0 ? -magnitude : magnitude);
    }
    *gain = static_cast<int32_t>(g);
}
