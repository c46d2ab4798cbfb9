/*
 * Steers frame rate and quality by two signals, the local send backlog and the network feedback,
 * and requests updates at the resulting pace. AdaptAndSend is one round of the sending loop: it
 * applies changed parameters, judges the backlog, then asks the pacer and returns how long to
 * wait. OnFeedBack supplies the viewer count, without which no update is requested, and moves the
 * level up or down.
 */
#include "vnchost/HostVideoAdaptation.h"

#include "log/Log.h"
#include "wbase/WClock.h"

#include <climits>

namespace vnchost {

void HostVideoAdaptation::ResetParams()
{
    m_pacer.Reset();
    m_caculator.Reset();
}

void HostVideoAdaptation::ResetThreadState()
{
    // Clears backlog, viewer and forced-update state only; the pacer and the quality level are
    // left to ResetParams.
    m_backlogRunning = false;
    m_newViewer = false;
    m_anyForced = false;
    m_lastForcedMs = 0;
    m_viewerCount = 0;
    m_anyBacklog = false;
}

void HostVideoAdaptation::SetQualityBias(int32_t bias)
{
    m_caculator.SetMode(bias == 1 ? VideoParamCaculator::kModeVideo : VideoParamCaculator::kModeDocument);
}

uint32_t HostVideoAdaptation::AdaptAndSend(AdaptationTarget& target, uint32_t currentWaitMs)
{
    const uint32_t now = WBASELIB::GetMilliseconds();
    if (m_caculator.CheckChanged()) {
        const int32_t frameRate = m_caculator.GetFrameRate();
        const int32_t quality = m_caculator.GetQuality();
        target.ApplyVideoParams(frameRate, quality);
        m_pacer.SetFrameRate(frameRate);
        KES_LOGT("adjust video param framerate:%d, quality:%d", frameRate, quality);
    }

    const size_t queued = target.QueuedCount();
    if (queued > 0) {
        m_anyBacklog = true;
        m_lastBacklogMs = now;
        KES_LOGT("buf full size:%d, level:%d", static_cast<int>(queued), m_caculator.Level());
    }
    // Read after SetFrameRate, so the backlog limits follow a rate changed in this round. At 12
    // frames a second, timing starts at 7 queued and sending stops at 13.
    const size_t frameRate = static_cast<size_t>(m_pacer.GetFrameRate());
    if (queued > frameRate / 2) {
        if (!m_backlogRunning) {
            m_backlogRunning = true;
            m_backlogStartMs = now;
        } else if (now - m_backlogStartMs >= kBacklogDownMs) {
            m_caculator.DownFeedback(1);
            KES_LOGT("down feedback because local send buffer too big, bufsize:%d", static_cast<int>(queued));
            // Restarts the timing, so a backlog that persists must last another full
            // kBacklogDownMs before the next step down.
            m_backlogRunning = false;
        }
        // More than a second of frames waiting: another would only wait behind them.
        if (queued > frameRate)
            return currentWaitMs;
    } else {
        m_backlogRunning = false;
    }

    // A new viewer's forced update waits until the last one is more than kForcedUpdateGapMs old;
    // m_newViewer stays set meanwhile, and ordinary updates go on.
    const bool forced = m_newViewer && (!m_anyForced || now - m_lastForcedMs > kForcedUpdateGapMs);
    target.ApplyShareRect();
    if (m_viewerCount == 0)
        return currentWaitMs;
    uint32_t waitMs = currentWaitMs;
    if (!m_pacer.ShouldSend(waitMs))
        return waitMs;
    // Cleared only after the pacer has agreed; otherwise a refused round would lose the new
    // viewer's forced update.
    if (forced) {
        m_anyForced = true;
        m_lastForcedMs = now;
        m_newViewer = false;
    }
    target.RequestUpdate(!forced);
    return waitMs;
}

bool HostVideoAdaptation::OnFeedBack(uint16_t total, uint16_t weak, uint16_t delay, uint16_t flowCmd, size_t queued)
{
    // With no backlog seen since the reset, the span is the maximum, so it cannot block a step up.
    const uint32_t span = m_anyBacklog ? WBASELIB::GetMilliseconds() - m_lastBacklogMs : UINT32_MAX;
    KES_LOGT("OnFeedBack wTotalUserCount:%d, wWeakNetUserCount:%d, wAvgDelay:%d, wNetFlowCmd:%d, nBufFullSpan:%d, "
             "bufsize:%d",
             total, weak, delay, flowCmd, static_cast<int>(span), static_cast<int>(queued));
    if (flowCmd == kFlowUp && queued == 0 && span > kUpQuietMs)
        m_caculator.UpFeedback();
    else if (flowCmd == kFlowDown)
        m_caculator.DownFeedback();
    // Only a rise counts: going from 2 to 3 viewers asks for a forced update, from 3 to 2 does
    // not.
    if (total > m_viewerCount)
        m_newViewer = true;
    m_viewerCount = total;
    return total != 0;
}

} // namespace vnchost
