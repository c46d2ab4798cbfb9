// G.722.1 encoding at 16 kHz: each 20 ms frame of 320 samples (640 bytes) becomes bitrate / 50
// bits, sent as 16-bit words low byte first: 60 bytes at 24000 bit/s, 80 at 32000.
#pragma once

#include "waudiofilter/codec/AudioCodec.h"

#include <cstdint>

struct G7221EncState;

// An encoder state for frames of (bitrate / 50) / 8 bytes, or null for a bitrate too small to
// carry a frame or when the transform cannot be set up.
G7221EncState* G7221Enc_Create(int32_t bitrate);
// Encodes exactly 640 bytes of 16-bit samples into `output`, which must hold the frame's bytes;
// answers the bytes written, 0 on failure.
int G7221Enc_Encode(G7221EncState* state, const int16_t* samples, uint32_t inputBytes, uint8_t* output,
                    uint32_t outputCapacity);
void G7221Enc_Destroy(G7221EncState* state);

namespace audio_filter {

class CG7221FixedEncoder : public IAudioEncoder
{
public:
    ~CG7221FixedEncoder() override { Uninit(); }
    bool Init(const AudioCodecParam& param) override;
    // Input of exactly 640 bytes; output capacity of at least the frame's bytes.
    bool Encode(AudioCodecFrame* frame) override;
    void Uninit() override;

private:
    G7221EncState* m_pState = nullptr;
};

} // namespace audio_filter
