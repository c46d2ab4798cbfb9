// AMR-WB encoder (vo-amrwbenc) and decoder (opencore-amrwb): 16 kHz mono, 20 ms frames in the
// storage format of RFC 4867.
#pragma once

#include "waudiofilter/codec/AudioCodec.h"

namespace audio_filter {

class CAMRWBEncoder : public IAudioEncoder
{
public:
    ~CAMRWBEncoder() override { Uninit(); }
    // Only 16 kHz mono 16-bit at 6600, 12650, 18250 or 23850 bit/s.
    bool Init(const AudioCodecParam& param) override;
    // One 640-byte frame in, one storage frame out.
    bool Encode(AudioCodecFrame* frame) override;
    void Uninit() override;

private:
    void* m_pState = nullptr;
    int16_t m_nMode = 0;
    int16_t m_nDtx = 0;
};

class CAMRWBDecoder : public IAudioDecoder
{
public:
    ~CAMRWBDecoder() override { Uninit(); }
    bool Init(const AudioCodecParam& param) override;
    // One storage frame in, 640 bytes out. A frame shorter than its header announces, or of a
    // reserved type, fails: received frames are outside input and the decoder would read past
    // them.
    bool Decode(AudioCodecFrame* frame, int badFrame) override;
    void Uninit() override;

private:
    void* m_pState = nullptr;
};

} // namespace audio_filter
