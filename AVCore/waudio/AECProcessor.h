// The framing half of the echo-cancellation processor: cuts the near-end and far-end audio
// into 10 ms frames, queues the reference and hands it out oldest first, keeps the delay the
// canceller is told and runs echo delay detection. What happens to one frame is the
// subclass's DoProcessFrame.
#pragma once

#include "waudio/AECBuffer.h"
#include "waudio/EchoDelayDetect.h"
#include "waudio/IAECProcessor.h"
#include "wbase/WPoolTemplate.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace waudio {

class CAECProcessor : public IAECProcessor
{
public:
    static constexpr uint32_t kQueueBuffers = 40;
    static constexpr uint32_t kQueueBufferBytes = 320;
    // The reference is used once more frames than this are queued ...
    static constexpr uint32_t kReadyFrames = 4;
    // ... and dropped whole when more than this are.
    static constexpr uint32_t kMaxQueuedFrames = 10;
    static constexpr const char* kEchoTimeKey = "avcore.audio.aec.echotime";

    CAECProcessor();
    ~CAECProcessor() override;

    bool Init(WaveFormatEx* format) override;
    void Uninit() override;
    void Reset() override;

    uint32_t GetAEC() override { return m_aec; }
    uint32_t GetAGC() override { return m_agc; }
    uint32_t GetANS() override { return m_ans; }
    uint32_t GetVAD() override { return m_vad; }
    uint32_t GetReserved() override { return m_reserved; }
    void SetReserved(uint32_t) override {}

    void ProcessCapture(const int16_t* nearSamples, int count, int16_t* output, int* produced,
                        bool* silent) override;
    void PutFarEnd(const int16_t* samples, int count) override;
    void SetUpdateDelay(int extraMs) override;
    void StartDelayDetect(void* user, AecDelayFunction function) override;
    void StopDelayDetect() override;
    void SetEchoDelayTime(int ms) override;

    uint32_t SampleRate() const { return m_sampleRate; }
    int FrameSize() const { return m_frameSize; }
    int EffectiveDelay() const { return m_effectiveDelay.load(); }
    int DetectedDelay() const { return m_detectedDelay.load(); }
    bool IsDetecting() const { return m_detecting.load(); }
    // Reference frames waiting in the queue.
    uint32_t QueuedFarFrames() { return m_farQueue.GetDataCount(); }

protected:
    // The subclass switches its modules off here; the base then frees its frames.
    virtual void SwitchModulesOff() = 0;

    uint32_t m_sampleRate = 16000;
    int m_frameSize = 160;
    uint32_t m_aec = 0;
    uint32_t m_agc = 0;
    uint32_t m_ans = 0;
    uint32_t m_vad = 0;
    uint32_t m_reserved = 0;

private:
    static int DelayResultEntry(void* self, int state, int delay);
    int OnDelayResult(int state, int delay);
    void ProcessNearFrame(int16_t* output, bool* silent);

    std::atomic<int> m_detectedDelay{-1};
    std::atomic<int> m_setDelay{-1};
    std::atomic<int> m_effectiveDelay{10};
    uint32_t m_nearFill = 0;
    uint32_t m_farFill = 0;
    std::vector<int16_t> m_nearFrame;
    std::vector<int16_t> m_farFrame;
    std::vector<int16_t> m_silenceFrame;
    WBASELIB::WPoolTemplate<CAECBuffer> m_farQueue{kQueueBuffers, kQueueBufferBytes};
    bool m_farReady = false;
    std::atomic<bool> m_detecting{false};

    // Where delay-detection results go; read on the detector's thread.
    std::mutex m_delayFunctionMutex;
    void* m_delayUser = nullptr;
    AecDelayFunction m_delayFunction = nullptr;

    // Last: its thread is stopped before anything it reports into goes away.
    std::unique_ptr<EchoDelayDetect> m_detector;
};

} // namespace waudio
