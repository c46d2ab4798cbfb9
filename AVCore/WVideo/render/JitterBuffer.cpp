/*
 * Compares each frame's arrival delay with a target and moves the target up or down. The first
 * frame sets both base and target. The callback runs last, when the new state is already stored.
 */
#include "WVideo/render/JitterBuffer.h"

#include <algorithm>

namespace wvideo {

JitterBuffer::JitterBuffer(JitterBufferUpdataCallBack* callback, WVideo::TickSource tick)
    : m_pCallback(callback), m_tick(tick ? tick : WVideo::kSystemTick)
{
}

void JitterBuffer::Update(uint32_t timestamp)
{
    // The sender's clock offset is part of every delay and cancels out of the differences.
    const int32_t delay = static_cast<int32_t>(m_tick() - timestamp);
    if (m_bFirst)
    {
        m_nBaseDelay = m_nTargetDelay = delay;
        m_bFirst = false;
        return;
    }
    m_nLargest = std::max(m_nLargest, delay);
    const int32_t oldTarget = m_nTargetDelay;
    int32_t step = 0;
    if (delay < m_nTargetDelay)
    {
        if (m_nCalm++ >= kCalmArrivals)
        {
            const int64_t distance = int64_t{m_nTargetDelay} - m_nLargest;
            // With target 130 and recent worst 100 the step is 30 / 3 = 10, giving 120. The
            // minimum of 1 keeps the target falling when the distance is under 3.
            step = static_cast<int32_t>(std::max<int64_t>(1, distance / 3));
            m_nTargetDelay -= step;
            m_nLargest = kNoLargest;
            m_nCalm = 0;
        }
    }
    else
    {
        if (delay > m_nTargetDelay)
            m_nTargetDelay = m_nLargest;
        // An arrival exactly at the target also ends the calm run.
        m_nCalm = 0;
    }
    if (m_nTargetDelay != oldTarget && m_pCallback)
        m_pCallback->OnJitterDelayChanged(m_nTargetDelay - m_nBaseDelay, step != 0 ? step : m_nTargetDelay,
                                          oldTarget);
}

} // namespace wvideo
