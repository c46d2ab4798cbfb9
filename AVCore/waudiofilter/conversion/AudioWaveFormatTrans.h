// Converter of 16-bit PCM between two formats (rate and mono/stereo): channel change through
// AudioReChannel, rate change through one mono resampler per channel. Not locked: its owner
// serialises the calls.
#pragma once

#include "waudiofilter/conversion/AudioReChannel.h"
#include "waudiofilter/conversion/AudioResample.h"
#include "waudiofilter/conversion/WaveFormat.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace audio_filter {

class AudioWaveFormatTrans
{
public:
    AudioWaveFormatTrans() = default;
    virtual ~AudioWaveFormatTrans() { Uninit(); }
    AudioWaveFormatTrans(const AudioWaveFormatTrans&) = delete;
    AudioWaveFormatTrans& operator=(const AudioWaveFormatTrans&) = delete;

    // Starts over with these formats; false (not ready) for channel counts other than 1 or 2
    // or a rate the resampler refuses.
    bool Init(const WaveFormatEx& source, const WaveFormatEx& target);
    void Uninit();
    bool IsInited() const { return m_bReady; }

    uint32_t GetOutputSize(uint32_t sourceBytes) const;
    uint32_t GetInputSize(uint32_t targetBytes) const;

    // Converts into a caller buffer: targetBytes carries its capacity in and the produced
    // length out. A stereo rate change takes at most 16384 bytes per call.
    bool Convert(const void* source, uint32_t sourceBytes, void* target, uint32_t* targetBytes);

    // Converts and appends to the internal output buffer.
    bool Write(const void* source, uint32_t sourceBytes);
    const uint8_t* GetBuffer() const { return m_output.data(); }
    uint32_t GetBufferLength() const { return m_nOutputLength; }
    // Drops the first bytes of the output buffer (all of it when bytes reach its length).
    void Consume(uint32_t bytes);
    void Clear() { m_nOutputLength = 0; }

private:
    bool ConvertStereoRate(const void* source, uint32_t sourceBytes, void* target,
                           uint32_t* targetBytes);

    bool m_bReady = false;
    WaveFormatEx m_source{};
    WaveFormatEx m_target{};
    // Scratch space that only grows; the left input doubles as the intermediate buffer when a
    // channel change and a rate change are chained.
    std::vector<uint8_t> m_leftIn;
    std::vector<uint8_t> m_rightIn;
    std::vector<uint8_t> m_leftOut;
    std::vector<uint8_t> m_rightOut;
    std::vector<uint8_t> m_output;
    uint32_t m_nOutputLength = 0;
    std::unique_ptr<libresample::CAudioResample> m_pResample;
    std::unique_ptr<libresample::CAudioResample> m_pResampleRight;
    std::unique_ptr<AudioReChannel> m_pReChannel;
};

} // namespace audio_filter
