// Opus encoder and decoder over libopus: constant bitrate, full band, the frame duration taken
// from each call's input length.
#pragma once

#include "waudiofilter/codec/AudioCodec.h"

struct OpusEncoder;
struct OpusDecoder;

namespace audio_filter {

class COpusFixedEncoder : public IAudioEncoder
{
public:
    ~COpusFixedEncoder() override { Uninit(); }
    // Above 24000 bit/s the audio application, else the voice application.
    bool Init(const AudioCodecParam& param) override;
    // Always true with a frame: the output length holds the byte count or libopus' negative
    // error code, which the caller judges.
    bool Encode(AudioCodecFrame* frame) override;
    void Uninit() override;

    // The libopus application the encoder was created with, 0 before Init.
    int GetApplication() const;

private:
    OpusEncoder* m_pEncoder = nullptr;
    int m_nBitrate = 32000;
    int m_nChannels = 1;
};

class COpusFixedDecoder : public IAudioDecoder
{
public:
    ~COpusFixedDecoder() override { Uninit(); }
    bool Init(const AudioCodecParam& param) override;
    // A null or empty input decodes as a lost packet (libopus conceals it).
    bool Decode(AudioCodecFrame* frame, int badFrame) override;
    void Uninit() override;

private:
    OpusDecoder* m_pDecoder = nullptr;
    int m_nChannels = 1;
};

} // namespace audio_filter
