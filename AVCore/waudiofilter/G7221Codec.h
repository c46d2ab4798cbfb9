// G.722.1 decoding at 16 kHz: 20 ms frames of 320 samples, 14 coded regions, at 8000 to 32000
// bit/s. The bitstream is decoded by libavcodec; this system frames it as 16-bit words low byte
// first (the encoder is in G7221Encoder.h). libavcodec categorises frames of more than 320
// coefficient bits (above 16 kbit/s) without the bitstream's reduced bit budget, so such frames
// from a standard encoder decode wrongly here.
#pragma once

#include "waudiofilter/AudioCodec.h"

#include <cstdint>

struct G7221DecState;

// A decoder state for frames of (bitrate / 50) / 8 bytes, or null when the bitrate gives no
// whole byte or libavcodec cannot open its decoder.
G7221DecState* G7221Dec_Create(int32_t bitrate);
// Decodes one frame of exactly the state's frame size into 320 samples; answers the output
// bytes (640), 0 on failure.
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
