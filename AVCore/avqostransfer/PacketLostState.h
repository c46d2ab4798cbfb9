// Loss counting of one received stream by data-unit sequence number, before any recovery: how
// many units were expected, how many never came, the longest run of lost units, and the bytes
// received, per reporting period. Sequence numbers are 16-bit and wrap; a jump of more than 255
// either way is taken as a restarted sender, not as loss.
#pragma once

#include "avqostransfer/AVQosTypes.h"
#include "avqostransfer/QosClock.h"

#include <cstdint>
#include <mutex>

namespace avqos_transfer {

class CPacketLostState
{
public:
    static constexpr uint32_t kMaxJump = 255;

    explicit CPacketLostState(const IQosClock* clock = nullptr)
        : m_clock(clock ? clock : &SystemQosClock())
    {
    }

    void SetStreamID(uint32_t streamId) { m_streamId = streamId; }
    void OnReceivePacket(uint16_t seq, uint32_t bytes);
    // Fills uiRecvRate (kbit/s), uiLossRate (percent, rounded up) and uiLostDuration, and
    // starts the next period; zeros and no new period when no time passed or nothing came.
    void GetState(AVQosState* state);

    bool SeenAny() const;
    uint32_t ExpectedCount() const;
    uint32_t LostCount() const;

private:
    const IQosClock* m_clock;
    mutable std::mutex m_lock;
    uint32_t m_start = 0;
    uint8_t m_longestRun = 0;
    uint16_t m_last = 0;
    uint32_t m_expected = 0;
    uint32_t m_lost = 0;
    uint64_t m_bytes = 0;
    bool m_first = true;
    uint32_t m_streamId = 0;
};

} // namespace avqos_transfer
