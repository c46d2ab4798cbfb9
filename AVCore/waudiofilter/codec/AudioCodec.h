// The codec contract of the audio filter library: one encoder and one decoder interface, the
// records that configure and drive them, and the factory functions that create them by id.
#pragma once

#include <cstdint>

namespace audio_filter {

// Codec ids, the numbers that travel in the transport audio header.
enum AudioCodecId : uint8_t
{
    AUDIO_CODEC_PCM = 0, // no codec object: the callers handle raw PCM
    AUDIO_CODEC_OPUS = 1,
    AUDIO_CODEC_G7221 = 2,
    AUDIO_CODEC_AMRWB = 3,
};

struct AudioCodecParam
{
    uint8_t codecId;
    int32_t bitrate;       // bit/s
    int32_t sampleRate;    // Hz
    int32_t bitsPerSample; // 16
    int32_t channels;      // 1 or 2
};

// One encode or decode call: the codec sets inputUsed and outputLength.
struct AudioCodecFrame
{
    const uint8_t* input;
    uint32_t inputLength;
    uint32_t inputUsed;
    uint8_t* output;
    uint32_t outputCapacity;
    int32_t outputLength;
};

class IAudioEncoder
{
public:
    virtual ~IAudioEncoder() = default;
    virtual bool Init(const AudioCodecParam& param) = 0;
    virtual bool Encode(AudioCodecFrame* frame) = 0;
    virtual void Uninit() = 0;
};

class IAudioDecoder
{
public:
    virtual ~IAudioDecoder() = default;
    virtual bool Init(const AudioCodecParam& param) = 0;
    // badFrame asks the codec to conceal a lost frame where it can.
    virtual bool Decode(AudioCodecFrame* frame, int badFrame) = 0;
    virtual void Uninit() = 0;
};

} // namespace audio_filter

// A ready codec object, or null for an unknown id or a refused configuration.
audio_filter::IAudioEncoder* AudioEnc_Create(uint8_t codecId, int32_t bitrate, int32_t sampleRate,
                                             int32_t bitsPerSample, int32_t channels);
audio_filter::IAudioDecoder* AudioDec_Create(uint8_t codecId, int32_t bitrate, int32_t sampleRate,
                                             int32_t bitsPerSample, int32_t channels);
// False for a null object or frame.
bool AudioEnc_Encode(audio_filter::IAudioEncoder* encoder, audio_filter::AudioCodecFrame* frame);
bool AudioDec_Decode(audio_filter::IAudioDecoder* decoder, audio_filter::AudioCodecFrame* frame,
                     int badFrame);
// Uninit, then delete; nothing for null.
void AudioEnc_Destroy(audio_filter::IAudioEncoder* encoder);
void AudioDec_Destroy(audio_filter::IAudioDecoder* decoder);
