/*
 * Turns a codec id and four settings into an initialised encoder or decoder, and wraps its use and
 * release in null-tolerant functions. Creation packs the settings into one record, picks the class
 * by id and hands the object over only after Init accepts the record. The caller then owns a raw
 * pointer and gives it back through the matching destroy function.
 */
#include "waudiofilter/codec/AMRWBCodec.h"
#include "waudiofilter/codec/AudioCodec.h"
#include "waudiofilter/codec/G7221Codec.h"
#include "waudiofilter/codec/G7221Encoder.h"
#include "waudiofilter/codec/OpusCodec.h"

#include <memory>

using namespace audio_filter;

namespace {

// Four neighbouring int32_t arguments can be swapped without a compile error, so each caller must
// keep this order.
AudioCodecParam MakeParam(uint8_t codecId, int32_t bitrate, int32_t sampleRate, int32_t bitsPerSample,
                          int32_t channels)
{
    AudioCodecParam param{};
    param.codecId = codecId;
    param.bitrate = bitrate;
    param.sampleRate = sampleRate;
    param.bitsPerSample = bitsPerSample;
    param.channels = channels;
    return param;
}

// Ownership leaves the unique_ptr only through release, after Init has succeeded; otherwise the
// object is deleted as the parameter goes away.
template <typename Codec>
Codec* Ready(std::unique_ptr<Codec> codec, const AudioCodecParam& param)
{
    // An object whose Init failed never reaches a caller.
    return codec && codec->Init(param) ? codec.release() : nullptr;
}

} // namespace

IAudioEncoder* AudioEnc_Create(uint8_t codecId, int32_t bitrate, int32_t sampleRate, int32_t bitsPerSample,
                               int32_t channels)
{
    const AudioCodecParam param = MakeParam(codecId, bitrate, sampleRate, bitsPerSample, channels);
    std::unique_ptr<IAudioEncoder> encoder;
    switch (codecId)
    {
    case AUDIO_CODEC_OPUS:
        encoder = std::make_unique<COpusFixedEncoder>();
        break;
    case AUDIO_CODEC_G7221:
        encoder = std::make_unique<CG7221FixedEncoder>();
        break;
    case AUDIO_CODEC_AMRWB:
        encoder = std::make_unique<CAMRWBEncoder>();
        break;
    // AUDIO_CODEC_PCM ends here along with unknown ids, since it has no codec object.
    default:
        return nullptr;
    }
    return Ready(std::move(encoder), param);
}

IAudioDecoder* AudioDec_Create(uint8_t codecId, int32_t bitrate, int32_t sampleRate, int32_t bitsPerSample,
                               int32_t channels)
{
    const AudioCodecParam param = MakeParam(codecId, bitrate, sampleRate, bitsPerSample, channels);
    std::unique_ptr<IAudioDecoder> decoder;
    switch (codecId)
    {
    case AUDIO_CODEC_OPUS:
        decoder = std::make_unique<COpusFixedDecoder>();
        break;
    case AUDIO_CODEC_G7221:
        decoder = std::make_unique<CG7221FixedDecoder>();
        break;
    case AUDIO_CODEC_AMRWB:
        decoder = std::make_unique<CAMRWBDecoder>();
        break;
    default:
        return nullptr;
    }
    return Ready(std::move(decoder), param);
}

bool AudioEnc_Encode(IAudioEncoder* encoder, AudioCodecFrame* frame)
{
    // False covers a null argument as well as the codec's own refusal; the caller cannot tell them
    // apart.
    return encoder && frame && encoder->Encode(frame);
}

bool AudioDec_Decode(IAudioDecoder* decoder, AudioCodecFrame* frame, int badFrame)
{
    return decoder && frame && decoder->Decode(frame, badFrame);
}

void AudioEnc_Destroy(IAudioEncoder* encoder)
{
    if (!encoder)
        return;
    // Uninit runs while the object is still whole; the pointer is dangling once this returns, so
    // the caller must drop it.
    encoder->Uninit();
    delete encoder;
}

void AudioDec_Destroy(IAudioDecoder* decoder)
{
    if (!decoder)
        return;
    decoder->Uninit();
    delete decoder;
}
