// Channel-count conversion of 16-bit interleaved PCM between mono and stereo.
#pragma once

#include <cstdint>

namespace audio_filter {

class AudioReChannel
{
public:
    // Valid only for the pairs 1→2, 2→1 and equal counts of 1 or 2.
    AudioReChannel(uint8_t sourceChannels, uint8_t targetChannels);
    virtual ~AudioReChannel() = default;

    bool IsValid() const { return m_bValid; }
    // Converts whole sample frames of source into target; targetBytes carries the capacity in
    // and the produced length out. Stereo to mono averages the pair (truncating toward zero);
    // mono to stereo writes each sample twice; equal counts copy.
    bool Convert(const void* source, uint32_t sourceBytes, void* target, uint32_t* targetBytes) const;

private:
    uint8_t m_nSourceChannels;
    uint8_t m_nTargetChannels;
    bool m_bValid;
};

} // namespace audio_filter
