/*
 * Converts interleaved 16-bit PCM between mono and stereo, or copies it when the counts match. The
 * constructor judges the channel pair once, and Convert then works out the whole frames and the
 * required space before it writes anything, so a target that is too small stays untouched.
 */
#include "waudiofilter/conversion/AudioReChannel.h"

#include <cstring>

namespace audio_filter {

namespace {
bool IsMonoOrStereo(uint8_t channels) { return channels == 1 || channels == 2; }
} // namespace

AudioReChannel::AudioReChannel(uint8_t sourceChannels, uint8_t targetChannels)
    : m_nSourceChannels(sourceChannels), m_nTargetChannels(targetChannels),
      m_bValid(IsMonoOrStereo(sourceChannels) && IsMonoOrStereo(targetChannels))
{
}

bool AudioReChannel::Convert(const void* source, uint32_t sourceBytes, void* target,
                             uint32_t* targetBytes) const
{
    if (!source || !target || !targetBytes || sourceBytes == 0 || m_nSourceChannels == 0)
        return false;
    // Only whole sample frames are converted: a trailing partial frame would otherwise be read
    // as half a sample pair.
    const uint32_t frames = m_bValid ? sourceBytes / (2u * m_nSourceChannels) : 0;
    // For stereo to mono, 10 source bytes make 2 whole frames and 4 bytes of output; the last 2
    // bytes are dropped.
    const uint32_t produced = frames * 2u * m_nTargetChannels;
    if (*targetBytes < produced)
        return false;
    *targetBytes = produced;
    // An unsupported channel pair or less than one whole frame ends here, as success with a length
    // of zero.
    if (produced == 0)
        return true;

    const auto* in = static_cast<const int16_t*>(source);
    auto* out = static_cast<int16_t*>(target);
    if (m_nSourceChannels == 2 && m_nTargetChannels == 1)
    {
        // The sum is formed as int, so two loud samples cannot overflow; -3 and 0 average to -1.
        for (uint32_t i = 0; i < frames; ++i)
            out[i] = static_cast<int16_t>((in[2 * i] + in[2 * i + 1]) / 2);
    }
    else if (m_nSourceChannels == 1 && m_nTargetChannels == 2)
    {
        // Backwards, so that converting in place would also work.
        for (uint32_t i = frames; i-- > 0;)
        {
            const int16_t s = in[i];
            out[2 * i] = s;
            out[2 * i + 1] = s;
        }
    }
    else
    {
        std::memmove(target, source, produced);
    }
    return true;
}

} // namespace audio_filter
