// The video parameter adjuster of a media sender: feeds receiver reports to the video decisions
// and carries them out on the encoder source and the sender's pacing.
//
// Three threads meet here: reports arrive on the QoS thread, the encoder's range and rate on
// the encoder's thread, and the sender detaches the source on its own. Calls into the source
// run under the source lock, which DetachSource takes too, so that once DetachSource returns
// no call reaches a source that may then be released. The decisions run under their own lock,
// which the encoder's callbacks take alone: an encoder that answers SetVideoBitRate with a
// synchronous OnEncodeBitrate does not deadlock.
#pragma once

#include "WVideo/IBandwidthAdaptationRangeChange.h"
#include "avqostransfer/QosClock.h"
#include "wmultiavmp/adjust/AVAutoAdjustParam.h"
#include "wmultiavmp/adjust/IAVParamAdjust.h"
#include "wmultiavmp/adjust/VideoAdjustCore.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class IVideoEncSource;

namespace wmultiavmp {

class CVideoParamAdjust final : public IAVParamAdjust, public IBandwidthAdaptationRangeChange
{
public:
    explicit CVideoParamAdjust(uint32_t streamId,
                               const avqos_transfer::IQosClock& clock = avqos_transfer::SystemQosClock(),
                               const CAVAutoAdjustParam& params = CAVAutoAdjustParam::Module());
    // Detaches the source first.
    ~CVideoParamAdjust() override;

    CVideoParamAdjust(const CVideoParamAdjust&) = delete;
    CVideoParamAdjust& operator=(const CVideoParamAdjust&) = delete;

    // The encoder source, not referenced: the sender keeps it alive until DetachSource.
    void SetVideoSource(IVideoEncSource* source);
    // The sender's pacing; null stops the hand-over.
    void SetListener(AVParamOnREMBChange* listener);

    void EnableAdaptiveBandwidth(bool enable) override;
    void OnQosState(const AVQosState& state) override;
    void DetachSource() override;
    bool IsAtMinimum() override { return false; }
    // The video rate follows the receivers' reports alone.
    void OnRequestReduce(uint32_t, uint32_t) override {}

    void OnBandwidthAdaptationRange(uint32_t minBitrate, uint32_t maxBitrate, bool automatic) override;
    // bit/s.
    void OnEncodeBitrate(uint32_t bitrate) override;

    // The decisions' state, for tests.
    uint32_t State() const;
    uint32_t BandwidthCap() const;

private:
    const avqos_transfer::IQosClock& m_clock;
    const CAVAutoAdjustParam& m_params;
    const uint32_t m_streamId;
    std::atomic<bool> m_enabled{false};
    std::atomic<AVParamOnREMBChange*> m_listener{nullptr};

    std::mutex m_sourceLock;
    IVideoEncSource* m_source = nullptr; // guarded by m_sourceLock

    mutable std::mutex m_lock;
    CVideoAdjustCore m_core; // guarded by m_lock
};

} // namespace wmultiavmp
