// G.722.1 decoding at 16 kHz: 20 ms frames of 320 samples, 14 coded regions, at 8000 to 32000
// bit/s, framed as 16-bit words low byte first (the encoder is in G7221Encoder.h). Every frame of
// the right length gives 320 samples: a damaged one repeats the last good frame's sound once and
// is silent after that.
#pragma once

#include "waudiofilter/codec/AudioCodec.h"

#include <cstdint>

struct G7221DecState;

// A decoder state for frames of (bitrate / 50) / 8 bytes, or null when the bitrate gives no
// whole byte or the inverse transform cannot be set up.
G7221DecState* G7221Dec_Create(int32_t bitrate);
// Decodes one frame of exactly the state's frame size into 320 samples; answers the output
// bytes (640), 0 for a null argument or a frame of another length.
int G7221Dec_Decode(G7221DecState* state, const uint8_t* input, uint32_t inputBytes, int16_t* samples);
void G7221Dec_Destroy(G7221DecState* state);

namespace audio_filter {

class CG7221FixedDecoder : public IAudioDecoder
{
public:
    ~CG7221FixedDecoder() override { Uninit(); }
    bool Init(const AudioCodecParam& param) override;
    // Input of exactly (bitrate / 50) / 8 bytes, output capacity of at least 640 bytes.
    bool Decode(AudioCodecFrame* frame, int badFrame) override;
    void Uninit() override;

private:
    G7221DecState* m_pState = nullptr;
};

} // namespace audio_filter
