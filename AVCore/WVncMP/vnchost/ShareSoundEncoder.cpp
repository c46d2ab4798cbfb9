/*
 * Puts one audio processor handle behind the encoder interface. The factory creates the handle for
 * the wave format, hands it to the wrapper and sets the bit rate; the wrapper passes each block of
 * PCM through it and destroys it when it goes.
 */
#include "vnchost/ShareSoundEncoder.h"

#include "WAVDevice/IAudioEncSource.h"
#include "waudiofilter/encoding/WAudioProcesser.h"

namespace vnchost
{

namespace
{

constexpr int32_t kShareSoundBitrate = 32000;
// The codec asked for; the processor picks codec and rate from the bit rate all the same.
constexpr uint8_t kShareSoundCodec = 2;

class ProcesserSoundEncoder final : public IShareSoundEncoder
{
public:
    explicit ProcesserSoundEncoder(WAudioProcesser* processer) : m_processer(processer) {}
    ~ProcesserSoundEncoder() override { WAudio_Processer_Destroy(m_processer); }
    // Two copies would destroy the same handle twice, so copying is ruled out.
    ProcesserSoundEncoder(const ProcesserSoundEncoder&) = delete;
    ProcesserSoundEncoder& operator=(const ProcesserSoundEncoder&) = delete;

    uint32_t Encode(const uint8_t* pcm, uint32_t length, uint8_t* out, uint32_t capacity) override
    {
        audio_filter::AudioCodecFrame frame{pcm, length, 0, out, capacity, 0};
        if (!WAudio_Processer_Encode(m_processer, &frame) || frame.outputLength <= 0)
            return 0;
        // A length above the capacity counts as no packet, so a caller never reads past its own
        // buffer.
        return static_cast<uint32_t>(frame.outputLength) <= capacity
                   ? static_cast<uint32_t>(frame.outputLength)
                   : 0;
    }

private:
    WAudioProcesser* m_processer;
};

} // namespace

std::unique_ptr<IShareSoundEncoder> CreateProcesserSoundEncoder(const WaveFormatEx& format,
                                                                IConfigCenter* config)
{
    const AudioProcesserParam param{kShareSoundCodec, format, format};
    WAudioProcesser* processer = WAudio_Processer_Create(true, &param, config);
    if (!processer)
        return nullptr;
    // The wrapper owns the handle from here on.
    auto encoder = std::make_unique<ProcesserSoundEncoder>(processer);
    WAudio_Processer_SetParam(processer, AUDIO_PARAM_ENC_BITRATE, &kShareSoundBitrate,
                              sizeof(kShareSoundBitrate));
    return encoder;
}

} // namespace vnchost
