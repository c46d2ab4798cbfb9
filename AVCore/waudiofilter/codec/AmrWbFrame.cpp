#include "waudiofilter/codec/AmrWbFrame.h"

namespace audio_filter {

size_t AmrWbStorageFrameSize(uint8_t header)
{
    // Speech modes 0..8 (6.60 to 23.85 kbit/s), SID (9), reserved (10..13), speech lost (14)
    // and no data (15): speech bits rounded up to bytes, plus the header byte.
    static constexpr uint8_t kSizes[16] = {18, 24, 33, 37, 41, 47, 51, 59, 61, 6, 0, 0, 0, 0, 1, 1};
    return kSizes[(header >> 3) & 0x0F];
}

} // namespace audio_filter
