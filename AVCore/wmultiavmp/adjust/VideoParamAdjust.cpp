// Carrying out the video decisions on the encoder source.
#include "wmultiavmp/adjust/VideoParamAdjust.h"

#include "WVideo/IVideoEncSource.h"
#include "log/Log.h"

#include <optional>

namespace wmultiavmp {

// Connects the decision core to a live encoder source and to the sender's pacing. OnQosState reads
// the encoder's current rate, lets m_core decide, applies the result to the source and last hands
// the path figure to the listener. Where both locks are needed, m_sourceLock is taken before
// m_lock, and no call into the source or the listener is made under m_lock. Reports have no effect
// until a source is set and EnableAdaptiveBandwidth has switched the adjuster on.
CVideoParamAdjust::CVideoParamAdjust(uint32_t streamId, const avqos_transfer::IQosClock& clock,
                                     const CAVAutoAdjustParam& params)
    : m_clock(clock), m_params(params), m_streamId(streamId), m_core(clock.Now())
{
}

CVideoParamAdjust::~CVideoParamAdjust()
{
    DetachSource();
}

void CVideoParamAdjust::SetVideoSource(IVideoEncSource* source)
{
    std::lock_guard<std::mutex> guard(m_sourceLock);
    m_source = source;
}

void CVideoParamAdjust::SetListener(AVParamOnREMBChange* listener)
{
    m_listener.store(listener, std::memory_order_release);
}

void CVideoParamAdjust::EnableAdaptiveBandwidth(bool enable)
{
    m_enabled.store(enable, std::memory_order_release);
    KES_LOGT("EnableAdaptiveBandwidth stmid[%d] enable[%d].\n", m_streamId, enable ? 1 : 0);
}

// Waits on the source lock for a report in progress, then clears the listener so the source drops
// its pointer to this object. A second call finds no source and does nothing.
void CVideoParamAdjust::DetachSource()
{
    std::lock_guard<std::mutex> guard(m_sourceLock);
    if (m_source)
        m_source->SetAdaptationListener(nullptr);
    m_source = nullptr;
}

void CVideoParamAdjust::OnQosState(const AVQosState& state)
{
    std::optional<uint32_t> pathKbps;
    {
        std::lock_guard<std::mutex> sourceGuard(m_sourceLock);
        if (!m_source || !m_enabled.load(std::memory_order_acquire))
            return;
        std::optional<uint32_t> bitrate;
        Video_CapEnc_Param param;
        // A failed read or a negative rate leaves the value empty; cast to unsigned, a negative
        // one would look like a huge bit rate.
        if (SUCCEEDED(m_source->GetParam(&param)) && param.encParam.nBitRate >= 0)
            bitrate = static_cast<uint32_t>(param.encParam.nBitRate);

        VideoAdjustActions actions;
        {
            // Held only while deciding. The source calls below may come back into OnEncodeBitrate
            // on this thread, and locking a std::mutex twice there would hang.
            std::lock_guard<std::mutex> guard(m_lock);
            actions = m_core.OnQosState(state, m_clock.Now(), bitrate, m_params.Video());
        }
        // Registration waits for a report; SetVideoSource only stores the pointer.
        if (actions.registerListener)
            m_source->SetAdaptationListener(this);
        if (actions.notifyLowBandwidth)
            m_source->NotifyLowBandwidth();
        if (actions.bitrateUnknown)
            KES_LOGT("m_pVideoSoruce[%p] is NULL or GetParam failed!!!", static_cast<void*>(m_source));
        if (actions.setBitrate)
            m_source->SetVideoBitRate(*actions.setBitrate);
        pathKbps = actions.pathKbps;
    }
    // Outside the source lock: the sender may take its own locks, and it detaches under them.
    if (pathKbps)
        if (AVParamOnREMBChange* listener = m_listener.load(std::memory_order_acquire))
            listener->OnREMBChange(*pathKbps);
}

void CVideoParamAdjust::OnBandwidthAdaptationRange(uint32_t minBitrate, uint32_t maxBitrate,
                                                   bool automatic)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_core.OnBandwidthAdaptationRange(minBitrate, maxBitrate, automatic);
    }
    KES_LOGT("OnBandwidthAdaptationRange,stmid[%d] m_dwMinBitRate[%d],m_dwMaxBitRate[%d],m_bAuto[%d]",
             m_streamId, minBitrate, maxBitrate, automatic ? 1 : 0);
}

void CVideoParamAdjust::OnEncodeBitrate(uint32_t bitrate)
{
    // Carries the decision out of the lock, so the listener runs without m_lock held.
    bool reset = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        reset = m_core.OnEncodeBitrate(bitrate);
    }
    if (reset)
        if (AVParamOnREMBChange* listener = m_listener.load(std::memory_order_acquire))
            listener->OnREMBChange(CVideoAdjustCore::kUnlimitedKbps);
}

uint32_t CVideoParamAdjust::State() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_core.State();
}

uint32_t CVideoParamAdjust::BandwidthCap() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_core.BandwidthCap();
}

} // namespace wmultiavmp
