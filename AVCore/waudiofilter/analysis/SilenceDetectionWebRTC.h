// Silence detection over the WebRTC voice detector. Debian's audio processing library offers
// the detector only inside its processing module, which takes 10 ms frames: a longer frame is
// fed in 10 ms parts and is speech when any part holds voice or fails to process.
#pragma once

#include "waudiofilter/analysis/SilenceDetection.h"

#include <cstdint>
#include <memory>

namespace webrtc {
class AudioProcessing;
}

namespace audio_filter {

class CSilenceDetectionWebRTC : public CSilenceDetection
{
public:
    // Frames without speech after which IsSilence answers true (5 s of 20 ms frames).
    static constexpr int32_t kSilentFrames = 250;
    // The detector starts over after this many frames, so its noise model does not drift.
    static constexpr int32_t kReinitFrames = 15000;

    CSilenceDetectionWebRTC();
    ~CSilenceDetectionWebRTC() override;

    // samplesPerFrame is not used: the frame length comes with each call.
    bool Init(int32_t samplesPerFrame, int32_t sampleRate) override;
    void Uninit() override;
    bool IsSilence(const int16_t* samples, uint32_t count) override;

private:
    // True for voice, or when the detector could not judge the frame.
    bool HasVoice(const int16_t* samples, uint32_t count);

    std::unique_ptr<webrtc::AudioProcessing> m_pDetector;
    int32_t m_nSilentFrames = 0;
    int32_t m_nFramesSinceInit = 0;
    int32_t m_nSampleRate = 16000;
};

} // namespace audio_filter
