// Rules of the FEC parameter adjustment.
#include "avqostransfer/fec/FecAdjustMath.h"

#include "avqostransfer/AVQosTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace avqos_transfer {

// Turns loss figures into FEC parameters, with no state but the counter the caller passes in.
// AdjustScale derives a redundancy scale from the loss, bounded by ScaleLimit; ChooseGroupSize
// derives k from the loss duration, and ParityFor combines k and scale into r. The scale comes
// first, since k depends on it and r on both.
double ScaleLimit(uint8_t mediaType)
{
    return mediaType == kMediaAudio ? kAudioScaleLimit : kVideoScaleLimit;
}

uint32_t ParityFor(uint32_t k, double scale)
{
    const double raw = std::ceil(k * scale);
    // Also keeps NaN and negative scales from reaching the integer conversion.
    uint32_t r = (raw >= 1.0) ? static_cast<uint32_t>(std::min(raw, 16.0)) : 1;
    if (k == 16 && r < 4)
        r = 3;
    return r;
}

uint32_t ChooseGroupSize(uint32_t lossDurationMs, uint32_t frameDurationMs, uint32_t currentK,
                         bool nack, uint32_t rttBand, double scale)
{
    const uint32_t duration = frameDurationMs != 0 ? frameDurationMs : kDefaultFrameDurationMs;
    // A loss of 80 ms is stretched to 120, which is 3 frames of 40 ms; doubled, the candidate is
    // 6.
    const uint32_t span = std::clamp<uint32_t>(
        static_cast<uint32_t>(std::min<uint64_t>(uint64_t{lossDurationMs} * 3 / 2, 640)), 20, 640);
    uint32_t candidate = (span + duration - 1) / duration * 2;
    // A current size within 25% is kept: with k = 8 and a candidate of 10 the distance is 0.2, so
    // the result stays 8 instead of rising to 12.
    if (std::abs(static_cast<double>(currentK) - candidate) / candidate < 0.25)
        candidate = currentK;

    uint32_t bucket;
    if (scale <= 0.25 && candidate < 5)
        bucket = 4;
    else if (candidate < 9)
        bucket = 8;
    else if (candidate <= 12)
        bucket = 12;
    else
        bucket = 16;

    if (!nack)
        return bucket;
    // With retransmission the group need only cover what a resend cannot reach in time.
    if (rttBand <= 40)
        return 4;
    if (rttBand <= 130)
        return std::min<uint32_t>(bucket, 8);
    if (rttBand <= 200)
        return std::min<uint32_t>(bucket, 12);
    return bucket;
}

double AdjustScale(uint8_t mediaType, uint32_t& counter, uint32_t lossPercent,
                   uint32_t residualPercent, double scale)
{
    const bool audio = mediaType == kMediaAudio;
    counter = residualPercent != 0 ? 0 : counter + 1;
    // Parity per data unit, allowing for lost parity: 20% loss gives 20 / 80 = 0.25, and 0.375 for
    // video after the margin. At 100% the divisor would be 0, so 10 is used and the limit cuts it.
    double need = lossPercent <= 99 ? static_cast<double>(lossPercent) / (100 - lossPercent) : 10.0;
    need *= audio ? 2.0 : 1.5;

    double next = scale;
    if (residualPercent != 0)
    {
        next = scale > need ? scale * 1.25 : need;
    }
    else if (scale < need)
    {
        next = (scale + need) / 2;
    }
    else
    {
        // Clean reports lower a scale above the need only slowly, and in steps.
        const uint32_t patience = audio ? 12 : 6;
        if (counter >= patience)
        {
            // Video at 0.45 with a need of 0.375 goes to 0.4125, then waits for six more clean
            // reports.
            next = scale - (audio ? 0.25 : 0.5) * (scale - need);
            counter = 0;
        }
    }
    return std::clamp(next, 0.0, ScaleLimit(mediaType));
}

} // namespace avqos_transfer
