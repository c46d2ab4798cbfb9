// Saturating mixing of 16-bit PCM, and the two steps of a mix of many sources: widening sums,
// then a limiter whose gain drops when the sum clips and recovers by 1/32 of its distance to
// unity per sample. The limiter's gain is 4096 = 1.0 and rests at 4095.
#pragma once

#include <cstdint>

namespace audio_filter {

// x >= 32768 gives 32767 and x <= -32767 gives -32767: the range is symmetric.
inline int16_t SaturateSample(int64_t x)
{
    return static_cast<int16_t>(x >= 32768 ? 32767 : x <= -32767 ? -32767 : x);
}

inline constexpr int32_t kLimiterRestingGain = 4095;

} // namespace audio_filter

// a[i] = saturate(a[i] + b[i]).
void WAudio_MixTwo(int16_t* a, const int16_t* b, uint32_t count);
// c[i] = saturate(a[i] + b[i]).
void WAudio_MixThree(const int16_t* a, const int16_t* b, int16_t* c, uint32_t count);
// sums[i] += samples[i].
void WAudio_MixAccumulate(int32_t* sums, const int16_t* samples, uint32_t count);
// out[i] = the limited sums[i]; gain carries the limiter's gain from one call to the next.
void WAudio_MixLimit(const int32_t* sums, int16_t* out, uint32_t count, int32_t* gain);
