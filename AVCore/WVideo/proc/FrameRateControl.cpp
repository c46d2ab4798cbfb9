/*
 * Paces frames by comparing the average rate since the window's start with the limit. An accepted
 * frame at or after one second opens a new window, so earlier idle time is not saved up for long.
 */
#include "WVideo/proc/FrameRateControl.h"

#include "WVideo/WVideoLog.h"

#include <algorithm>

namespace WVideo {

bool CFrameRateControl::Accept()
{
    const uint32_t now = m_tick();
    if (m_nWindowStart == 0) {
        m_nWindowStart = now;
        m_nAccepted = 0;
        return false;
    }
    // Unsigned subtraction stays correct when the tick wraps past zero.
    const uint32_t elapsed = now - m_nWindowStart;
    if (elapsed == 0)
        return false;
    // Tests the rate as if this frame were accepted. At 15 fps the first passes from 63 ms (1000 /
    // 63 = 15), the second from 126 ms.
    if (static_cast<uint64_t>(m_nAccepted + 1) * 1000 / elapsed > GetFrameRate())
        return false;
    ++m_nAccepted;
    if (elapsed >= 1000) {
        m_nWindowStart = now;
        m_nAccepted = 0;
    }
    return true;
}

void CFrameRateControl::SetFrameRate(int32_t rate)
{
    WVIDEO_LOG("INF:CFrameRateControl::SetFrameRate %d\n", rate);
    if (rate > 0)
        m_nRate.store(static_cast<uint32_t>(std::min(rate, 30)), std::memory_order_relaxed);
}

} // namespace WVideo
