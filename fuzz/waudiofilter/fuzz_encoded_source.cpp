// Packets as a hostile peer may send them, written into an encoded play-out source and read
// out as PCM: headers with any codec, rate, duration and further-byte count, and payloads of
// any length.
#include "FuzzFrames.h"

#include "waudiofilter/conversion/WaveFormat.h"
#include "waudiofilter/mixing/EncodedAudioSource.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Byte 0: the group's format (16 or 48 kHz, mono or stereo) and how often to read.
    WaveFormatEx output{};
    InitPcmWaveFormat(&output, data[0] & 1 ? 48000 : 16000, data[0] & 2 ? 2 : 1);
    const unsigned readEvery = 1 + ((data[0] >> 2) & 3);
    const uint32_t block = WaveFormatBytesForMs(output, 10);

    audio_filter::AudioBufferAllocator allocator(5);
    audio_filter::EncodedAudioSource source(1);
    source.Init(&allocator, output);
    std::vector<uint8_t> pcm(block);
    unsigned written = 0;
    auto read = [&] {
        if (source.Read(pcm.data(), block) != block)
            std::abort();
    };
    ForEachFrame<2>(data + 1, size - 1, [&](const uint8_t* packet, uint32_t length) {
        source.Write(packet, length);
        if (++written % readEvery == 0)
            read();
    });
    // Everything still queued comes out.
    for (int i = 0; i < 300 && source.GetBufferedMs() > 0; ++i)
        read();
    source.GetEnergy();
    return 0;
}
