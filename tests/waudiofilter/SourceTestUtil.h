// Helpers of the play-out source and group tests: a group through the C interface, packets
// from the encode chain with their headers rewritten, and tones.
#pragma once

#include "AudioTestUtil.h"
#include "ProcesserTestUtil.h"

#include "waudiofilter/mixing/WAudioSourceGroup.h"

#include "avcommon/AVTransHeader.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace audiotest {

struct GroupDeleter
{
    void operator()(WAudioSourceGroup* g) const { WAudio_SourceGroup_Destroy(g); }
};
using Group = std::unique_ptr<WAudioSourceGroup, GroupDeleter>;

inline Group MakeGroup(uint32_t rate, uint16_t channels)
{
    const WaveFormatEx format = Pcm(rate, channels);
    return Group(WAudio_SourceGroup_Create(&format));
}

// Packets of the encode chain for `ms` of a 440 Hz tone (660 Hz on the right) in the given
// capture format; the processer auto-selects unless a codec is fixed.
inline std::vector<std::vector<uint8_t>> TonePackets(double ms, bool autoSelect = true, uint8_t codec = 0,
                                                     uint32_t rate = 16000, uint16_t channels = 1,
                                                     IConfigCenter* config = nullptr, double amplitude = 8000)
{
    const WaveFormatEx format = Pcm(rate, channels);
    Processer p = MakeProcesser(autoSelect, codec, format, format, config);
    if (!p)
        return {};
    const size_t frames = static_cast<size_t>(rate * ms / 1000);
    return EncodePcm(p.get(), Sine(static_cast<int>(rate), channels, {440.0, 660.0}, amplitude, frames),
                     WaveFormatBytesForMs(format, 10));
}

// The packet with its header's timestamp (and, when given, further-byte count) replaced.
inline std::vector<uint8_t> WithTimestamp(std::vector<uint8_t> packet, uint32_t timestamp)
{
    auto h = avcommon::AudioFrameHeader::Read(packet.data());
    h.timestamp = timestamp;
    h.Write(packet.data());
    return packet;
}

inline std::vector<int16_t> Mix(WAudioSourceGroup* group, uint32_t samples)
{
    std::vector<int16_t> out(samples);
    WAudio_SourceGroup_Read(group, out.data(), samples * 2);
    return out;
}

inline std::vector<int16_t> ReadSource(WAudioSourceGroup* group, uint32_t id, uint32_t samples)
{
    std::vector<int16_t> out(samples, 0x5555);
    EXPECT_EQ(WAudio_SourceGroup_ReadSourceData(group, id, out.data(), samples * 2), samples * 2);
    return out;
}

inline bool AllZero(const std::vector<int16_t>& pcm)
{
    for (int16_t s : pcm)
        if (s != 0)
            return false;
    return true;
}

} // namespace audiotest
