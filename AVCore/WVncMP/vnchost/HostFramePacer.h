// Spaces the host's updates to its frame rate. The host thread asks it before each update and
// sleeps the time it answers, so that an update goes out as soon as the next one is due rather
// than at the next arbitrary wake-up. Times are the millisecond tick (WBASELIB::GetMilliseconds),
// compared by unsigned 32-bit difference because the tick wraps.
#pragma once

#include <cstdint>

namespace vnchost {

class HostFramePacer
{
public:
    static constexpr int32_t kMaxFrameRate = 25;
    // No two updates closer than this, whatever the rate.
    static constexpr uint32_t kMinIntervalMs = 30;

    // No update sent yet; 12 frames a second.
    void Reset();
    // Ignored at 0 or below; at most 25.
    void SetFrameRate(int32_t rate);
    int32_t GetFrameRate() const { return m_frameRate; }
    uint32_t IntervalMs() const { return m_intervalMs; }
    // Whether an update may go out now; waitMs: how long until the host thread looks again.
    bool ShouldSend(uint32_t& waitMs);
    // Updates allowed since the rate last changed (statistics only).
    uint32_t SentSinceRateChange() const { return m_sent; }

private:
    bool m_anySent = false;
    uint32_t m_lastMs = 0;
    int32_t m_frameRate = 12;
    uint32_t m_intervalMs = 83;
    uint32_t m_sent = 0;
};

} // namespace vnchost
