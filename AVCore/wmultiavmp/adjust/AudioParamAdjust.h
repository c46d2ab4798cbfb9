// The audio parameter adjuster of a media sender: feeds receiver reports to the audio decisions,
// steps the encoder up its ladder and passes bad reports on as a request to reduce video.
//
// Calls into the source run under the source lock, which DetachSource takes too, so that once
// DetachSource returns no call reaches a source that may then be released.
#pragma once

#include "wmultiavmp/adjust/AVAutoAdjustParam.h"
#include "wmultiavmp/adjust/AudioAdjustCore.h"
#include "wmultiavmp/adjust/IAVParamAdjust.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class IAudioEncSource;

namespace wmultiavmp {

class CAudioParamAdjust final : public IAVParamAdjust
{
public:
    // reduceVideo: how bad reports ask for the heaviest video stream to give way; empty for the
    // QoS module's ReduceTopVideoSender.
    explicit CAudioParamAdjust(uint32_t streamId,
                               const CAVAutoAdjustParam& params = CAVAutoAdjustParam::Module(),
                               std::function<void()> reduceVideo = {});
    ~CAudioParamAdjust() override;

    CAudioParamAdjust(const CAudioParamAdjust&) = delete;
    CAudioParamAdjust& operator=(const CAudioParamAdjust&) = delete;

    // The encoder source, not referenced: the sender keeps it alive until DetachSource.
    void SetAudioSource(IAudioEncSource* source);

    void EnableAdaptiveBandwidth(bool enable) override;
    void OnQosState(const AVQosState& state) override;
    void DetachSource() override;
    bool IsAtMinimum() override;
    void OnRequestReduce(uint32_t, uint32_t) override {}

private:
    const CAVAutoAdjustParam& m_params;
    const uint32_t m_streamId;
    const std::function<void()> m_reduceVideo;
    std::atomic<bool> m_enabled{false};

    std::mutex m_sourceLock;
    IAudioEncSource* m_source = nullptr; // guarded by m_sourceLock

    mutable std::mutex m_lock;
    CAudioAdjustCore m_core; // guarded by m_lock
};

} // namespace wmultiavmp
