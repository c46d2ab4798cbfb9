// G.722.1 frames as a hostile peer may send them, at a bitrate the input picks, through the
// decoder wrapper.
#include "FuzzFrames.h"

#include "waudiofilter/codec/AudioCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // 400 to 102000 bit/s: whole-byte frames of 1 to 255 bytes, the valid rates among them.
    const int32_t bitrate = (data[0] + 1) * 400;
    audio_filter::IAudioDecoder* decoder = AudioDec_Create(2, bitrate, 16000, 16, 1);
    if (!decoder)
        return 0;
    ForEachFrame(data + 1, size - 1, [&](const uint8_t* frame, uint32_t length) {
        int16_t pcm[320];
        audio_filter::AudioCodecFrame f{};
        f.input = frame;
        f.inputLength = length;
        f.output = reinterpret_cast<uint8_t*>(pcm);
        f.outputCapacity = sizeof pcm;
        if (AudioDec_Decode(decoder, &f, 0) && (f.outputLength != 640 || length != static_cast<uint32_t>(bitrate / 400)))
            std::abort();
    });
    AudioDec_Destroy(decoder);
    return 0;
}
