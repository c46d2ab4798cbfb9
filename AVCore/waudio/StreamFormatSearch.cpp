/*
 * Tries stream formats in a fixed order of preference and returns the first one that the caller's
 * test accepts.
 */
#include "waudio/StreamFormatSearch.h"

namespace waudio {

namespace {

constexpr int kChannelTable[] = {2, 1};
constexpr uint32_t kRateTable[] = {48000, 16000, 44100};

} // namespace

bool ChooseStreamFormat(const std::function<bool(uint32_t rate, int channels)>& supported, StreamFormat& chosen)
{
    if (supported(48000, 2))
    {
        chosen = {48000, 2};
        return true;
    }
    // Channels outrank rate: a device taking 44100 Hz stereo and 48000 Hz mono gets 44100 Hz
    // stereo.
    for (int channels : kChannelTable)
    {
        for (uint32_t rate : kRateTable)
        {
            if (supported(rate, channels))
            {
                chosen = {rate, channels};
                return true;
            }
        }
    }
    return false;
}

} // namespace waudio
