// AMR-WB frames as a hostile peer may send them, through the decoder wrapper.
#include "FuzzFrames.h"

#include "waudiofilter/codec/AudioCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Runs every frame of one input through a single decoder, so what one frame leaves in it meets the
// next; a successful decode must report exactly 640 bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    audio_filter::IAudioDecoder* decoder = AudioDec_Create(3, 23850, 16000, 16, 1);
    if (!decoder)
        std::abort();
    // One flag for the whole input: a first byte of 3 gives 1, 2 gives 0.
    const int badFrame = data[0] & 1;
    ForEachFrame(data + 1, size - 1, [&](const uint8_t* frame, uint32_t length) {
        // 320 samples of 2 bytes make the 640 checked below.
        int16_t pcm[320];
        audio_filter::AudioCodecFrame f{};
        // Null with length 0 for an empty frame.
        f.input = frame;
        f.inputLength = length;
        f.output = reinterpret_cast<uint8_t*>(pcm);
        f.outputCapacity = sizeof pcm;
        if (AudioDec_Decode(decoder, &f, badFrame) && f.outputLength != 640)
            std::abort();
    });
    AudioDec_Destroy(decoder);
    return 0;
}
