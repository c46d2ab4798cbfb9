// Opus packets as a hostile peer may send them, through the decoder wrapper: byte 0 picks the
// channel count, the sample rate and the room the caller gives for the samples; then packets,
// each a 16-bit little-endian length and its bytes (an empty one asks for concealment). What
// decodes must fit the room it was given, which is a heap block of exactly that size.
#include "FuzzCheck.h"
#include "FuzzFrames.h"

#include "waudiofilter/codec/AudioCodec.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const int32_t kRates[] = {8000, 16000, 24000, 48000};
    const int32_t channels = 1 + (data[0] & 1);
    const int32_t rate = kRates[(data[0] >> 1) & 3];
    // 10 ms, 20 ms or 60 ms of samples, or a room one byte short of 20 ms.
    static const uint32_t kMilliseconds[] = {10, 20, 60, 20};
    uint32_t capacity = static_cast<uint32_t>(rate / 1000) * kMilliseconds[(data[0] >> 3) & 3] * channels * 2;
    if (((data[0] >> 3) & 3) == 3)
        capacity -= 1;
    audio_filter::IAudioDecoder* decoder = AudioDec_Create(audio_filter::AUDIO_CODEC_OPUS, 32000, rate, 16, channels);
    FUZZ_CHECK(decoder);
    ForEachFrame<2>(data + 1, size - 1, [&](const uint8_t* packet, uint32_t length) {
        std::vector<uint8_t> pcm(capacity);
        audio_filter::AudioCodecFrame f{};
        f.input = packet;
        f.inputLength = length;
        f.output = pcm.data();
        f.outputCapacity = capacity;
        if (AudioDec_Decode(decoder, &f, length == 0))
            FUZZ_CHECK(f.outputLength >= 0 && static_cast<uint32_t>(f.outputLength) <= capacity &&
                       f.outputLength % (2 * channels) == 0);
    });
    AudioDec_Destroy(decoder);
    return 0;
}
