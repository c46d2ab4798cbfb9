#include "waudiofilter/analysis/JitterEstimation.h"

#include "avcommon/AVTransHeader.h"
#include "log/Log.h"
#include "wbase/WClock.h"

#include <algorithm>
#include <cstdlib>

namespace audio_filter {

void CJitterEstimation::Reset()
{
    m_nFrameMs = 0;
    m_nLastArrival = 0;
    m_lastStamp.reset();
    m_bStamped = false;
    m_nStartDelay = kDefaultStartDelayMs;
    m_nMaxDelayTick = 0;
    m_nEstimate = 0;
    m_nMaxDelay = 0;
    m_bOver = false;
    m_nOverTick = 0;
    m_x = 0;
    m_k = 0;
    m_a = m_h = m_r = m_p = 1.0;
    m_q = 0.05;
}

uint32_t CJitterEstimation::StartDelayFromEstimate() const
{
    int64_t delay = kDefaultStartDelayMs;
    if (m_bStamped && m_nFrameMs != 0)
    {
        // The packet being played runs out as the next one is due: one more in hand covers an
        // arrival that late, and a jittery link needs twice its smoothed jitter.
        delay = m_nFrameMs + std::max<int64_t>(m_nFrameMs, 2 * int64_t{m_nEstimate});
    }
    else if (!m_bStamped && m_nEstimate != 0)
    {
        delay = int64_t{m_nEstimate} + m_nFrameMs + kDefaultStartDelayMs;
    }
    return static_cast<uint32_t>(std::clamp<int64_t>(delay, 0, kMaxStartDelayMs));
}

void CJitterEstimation::Update(std::optional<uint32_t> timestamp, uint32_t frameMs)
{
    const uint32_t now = WBASELIB::GetTickCount();
    const bool stamped = timestamp.has_value();
    int64_t spacing = 0;
    int64_t sent = 0;
    if (frameMs != m_nFrameMs || stamped != m_bStamped)
    {
        Reset();
        m_nFrameMs = frameMs;
        m_bStamped = stamped;
    }
    else
    {
        spacing = std::max<int32_t>(0, static_cast<int32_t>(now - m_nLastArrival));
        // Without stamps the spacing itself is measured, as for PCM chunks written locally.
        sent = stamped ? (*timestamp - *m_lastStamp) & avcommon::kTimestampMask : 0;
    }
    m_nLastArrival = now;
    m_lastStamp = timestamp;
    // Stamps that jump back or far ahead belong to a new timeline: nothing to measure.
    if (sent > static_cast<int64_t>(kMaxDelayLifeMs))
        return;
    const double z = static_cast<double>(std::llabs(spacing - sent));

    const double xPred = m_a * m_x;
    const double pPred = m_a * m_a * m_p + m_q;
    m_k = pPred * m_h / (m_r + m_h * pPred * m_h);
    m_x = xPred + m_k * (z - xPred);
    m_p = (1 - m_k * m_h) * pPred;

    m_nEstimate = static_cast<int32_t>(m_x);
    if (static_cast<int64_t>(m_nMaxDelay) < m_nEstimate)
    {
        m_nMaxDelay = static_cast<uint32_t>(m_nEstimate);
        m_nMaxDelayTick = now;
    }
    if (now - m_nMaxDelayTick > kMaxDelayLifeMs)
    {
        KES_LOGT("jitter: maxdelay timeout, curTime:%d, lastdelaytime:%d\n", static_cast<int>(now),
                 static_cast<int>(m_nMaxDelayTick));
        m_nMaxDelay = 0;
    }
    m_nStartDelay = StartDelayFromEstimate();
}

bool CJitterEstimation::NeedReduce(uint32_t bufferedMs)
{
    // Asked as a packet is taken to play. Stamped packets: one of them is what the start delay
    // holds beyond the packet in play on a steady link, so more behind it than the start delay
    // less that packet and the largest jitter seen is a standing backlog.
    const uint64_t need = m_bStamped ? uint64_t{m_nStartDelay} - m_nFrameMs + m_nMaxDelay
                                     : uint64_t{m_nStartDelay} + m_nMaxDelay + 2ull * m_nFrameMs;
    if (need >= bufferedMs)
    {
        m_bOver = false;
        return false;
    }
    const uint32_t now = WBASELIB::GetTickCount();
    if (!m_bOver)
    {
        m_bOver = true;
        m_nOverTick = now;
        return false;
    }
    if (now - m_nOverTick < kOverBufferMs)
        return false;
    m_nStartDelay = StartDelayFromEstimate();
    m_bOver = false;
    KES_LOGT("adjsut needbuffer:%d, dwBufferDelay:%d, startDely:%d, maxdelay:%d\n", static_cast<int>(need),
             static_cast<int>(bufferedMs), static_cast<int>(m_nStartDelay), static_cast<int>(m_nMaxDelay));
    const uint32_t step = m_nFrameMs / 4;
    m_nMaxDelay = m_nMaxDelay > step ? m_nMaxDelay - step : 0;
    m_nMaxDelayTick = now;
    return true;
}

void CJitterEstimation::Start()
{
    m_nMaxDelay = 0;
    m_nMaxDelayTick = WBASELIB::GetTickCount();
}

} // namespace audio_filter
