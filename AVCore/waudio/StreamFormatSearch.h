// How a stream's format is chosen: 48000 Hz stereo when the device takes it, otherwise the
// first channel count (2, 1) and, within it, the first rate (48000, 16000, 44100) it takes.
#pragma once

#include <cstdint>
#include <functional>

namespace waudio {

struct StreamFormat
{
    uint32_t rate = 0;
    int channels = 0;
};

// False when the device takes none of the candidates.
bool ChooseStreamFormat(const std::function<bool(uint32_t rate, int channels)>& supported, StreamFormat& chosen);

} // namespace waudio
