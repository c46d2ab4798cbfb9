// The echo-cancellation processor over one WebRTC audio-processing instance that carries all
// four modules: echo cancellation (moderate suppression), noise suppression (high), adaptive
// digital gain control and voice detection (least aggressive). Each 10 ms frame is one
// reverse-stream analysis of the reference and one processing call on the near end.
#pragma once

#include "waudio/AECProcessor.h"

#include <memory>

namespace webrtc {
class AudioProcessing;
struct AudioFrame;
} // namespace webrtc

namespace waudio {

class CWebRTCAECProcessor : public CAECProcessor
{
public:
    // Voice detection calls the input silent after this many 160-sample chunks without voice.
    static constexpr uint32_t kSilentChunks = 300;
    static constexpr uint32_t kChunkSamples = 160;
    // The microphone level the gain control is told every frame, on its 0 to 100 scale.
    static constexpr int kStreamAnalogLevel = 80;

    CWebRTCAECProcessor();
    ~CWebRTCAECProcessor() override;

    bool Init(WaveFormatEx* format) override;
    void SetAEC(uint32_t value) override;
    void SetAGC(uint32_t value) override;
    void SetANS(uint32_t value) override;
    void SetVAD(uint32_t value) override;
    bool DoProcessFrame(const int16_t* nearSamples, const int16_t* farSamples, int16_t* output, int count,
                        bool* silent, int delayMs) override;

    // Chunks of silence in a row, up to kSilentChunks.
    uint32_t SilentChunks() const { return m_silentSamples / kChunkSamples; }

protected:
    void SwitchModulesOff() override;
    // The two calls into the library per frame; a test puts a failing library in their place.
    virtual int AnalyzeReverseStream(webrtc::AudioFrame* frame);
    virtual int ProcessStream(webrtc::AudioFrame* frame);
    webrtc::AudioProcessing* Apm() { return m_apm.get(); }

private:
    bool AnyModuleOn() const { return m_aec || m_agc || m_ans || m_vad; }
    void ProcessOneFrame(const int16_t* nearSamples, const int16_t* farSamples, int16_t* output, bool* silent,
                         int delayMs, bool* ok);

    std::unique_ptr<webrtc::AudioProcessing> m_apm;
    std::unique_ptr<webrtc::AudioFrame> m_nearFrame;
    std::unique_ptr<webrtc::AudioFrame> m_farFrame;
    // Counted in samples so that the count keeps its meaning at every rate (at 8 kHz a frame
    // is half a chunk).
    uint32_t m_silentSamples = 0;
};

} // namespace waudio
