// The play-out source of a PCM stream of a fixed input format (set before Init), converted to
// the group's format when the two differ in rate or channel count.
#pragma once

#include "waudiofilter/mixing/AudioSource.h"

#include <cstdint>

namespace audio_filter {

class RawAudioSource : public AudioSource
{
public:
    explicit RawAudioSource(uint32_t sourceId);
    ~RawAudioSource() override;

    bool Init(AudioBufferAllocator* allocator, const WaveFormatEx& output) override;
    void SetInputFormat(const WaveFormatEx& format) override;
    bool Write(const void* data, uint32_t length) override;

protected:
    bool ProduceNext(uint8_t* out, uint32_t capacity, uint32_t* length) override;
    uint32_t ElementDurationMs(Element*) override { return m_nChunkMs; }

private:
    void AdjustBuffer(int mode);

    WaveFormatEx m_inFormat{};
    // The play time of one chunk, fixed by the first chunk written.
    uint32_t m_nChunkMs = 0;
};

} // namespace audio_filter
