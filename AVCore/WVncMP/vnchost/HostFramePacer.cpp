/*
 * Decides from the time of the last allowed update whether another may go out. ShouldSend records
 * the update as sent when it returns true, so the caller should ask only when ready to send.
 */
#include "vnchost/HostFramePacer.h"

#include "wbase/WClock.h"

#include <algorithm>

namespace vnchost {

void HostFramePacer::Reset()
{
    *this = HostFramePacer();
}

void HostFramePacer::SetFrameRate(int32_t rate)
{
    if (rate <= 0)
        return;
    const int32_t capped = std::min(rate, kMaxFrameRate);
    if (capped != m_frameRate)
        m_sent = 0;
    m_frameRate = capped;
    // Integer division rounds down: 12 frames a second give 83 ms.
    m_intervalMs = static_cast<uint32_t>(1000 / capped);
}

bool HostFramePacer::ShouldSend(uint32_t& waitMs)
{
    const uint32_t now = WBASELIB::GetMilliseconds();
    if (!m_anySent) {
        m_anySent = true;
        m_lastMs = now;
        waitMs = m_intervalMs;
        ++m_sent;
        return true;
    }
    const uint32_t target = std::max(m_intervalMs, kMinIntervalMs);
    // Stays right across a tick wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const uint32_t elapsed = now - m_lastMs;
    if (elapsed < target) {
        waitMs = target - elapsed;
        return false;
    }
    waitMs = target;
    m_lastMs = now;
    ++m_sent;
    return true;
}

} // namespace vnchost
