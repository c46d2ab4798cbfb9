// Loss counting by sequence number.
#include "avqostransfer/PacketLostState.h"

#include "avqostransfer/QosLog.h"

#include <algorithm>

namespace avqos_transfer {

// Turns arriving sequence numbers into loss and bitrate figures for one reporting period. A step
// forward from the newest number books the skipped units as lost, a late unit takes one loss back,
// and a far jump only moves the position. Reading the state closes the period but keeps the newest
// number, so a gap across the boundary still counts.
void CPacketLostState::OnReceivePacket(uint16_t seq, uint32_t bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_first)
    {
        m_first = false;
        m_last = seq;
        m_expected = 1;
        m_lost = 0;
        m_bytes = bytes;
        m_start = m_clock->Now();
        return;
    }
    if (seq == m_last)
    {
        AVQOS_LOG("ERR:CPacketLostState::OnReceivePacket stmid[%d] repeat packet[%d]\n", m_streamId,
                  seq);
        return;
    }
    // Distances modulo 65536, so 65535 → 0 is the next unit, not a jump.
    const uint16_t ahead = static_cast<uint16_t>(seq - m_last);
    const uint16_t behind = static_cast<uint16_t>(m_last - seq);
    if (ahead <= kMaxJump)
    {
        // A repeat has already returned, so ahead is at least 1. From 10 to 13 it is 3: two units
        // lost, three expected. The gap is at most 254, which fits the one-byte run length.
        const uint32_t gap = ahead - 1u;
        m_longestRun = static_cast<uint8_t>(std::max<uint32_t>(m_longestRun, gap));
        m_lost += gap;
        m_expected += ahead;
        m_last = seq;
    }
    else if (behind <= kMaxJump)
    {
        // A late unit was counted lost when the units after it came.
        if (m_lost > 0)
            --m_lost;
    }
    else
    {
        AVQOS_LOG("WAR:CPacketLostState::OnReceivePacket stmid[%d] reset packet[pre:%d cur:%d]\n",
                  m_streamId, m_last, seq);
        // Only this unit is expected; the numbers jumped over count neither as expected nor as
        // lost.
        m_last = seq;
        m_expected += 1;
    }
    m_bytes += bytes;
}

void CPacketLostState::GetState(AVQosState* state)
{
    if (!state)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    const uint32_t now = m_clock->Now();
    const uint32_t elapsed = TickElapsed(now, m_start);
    if (elapsed == 0 || m_expected == 0)
    {
        state->uiRecvRate = 0;
        state->uiLossRate = 0;
        state->uiLostDuration = 0;
        return;
    }
    state->uiLostDuration = m_longestRun;
    // Adding m_expected - 1 rounds up, so even a single loss shows: 1 lost of 3 gives (100 + 2) /
    // 3 = 34.
    const uint64_t percent = (uint64_t{m_lost} * 100 + m_expected - 1) / m_expected;
    state->uiLossRate = static_cast<uint32_t>(std::min<uint64_t>(percent, 100));
    // Bits per millisecond equal kbit/s: 125000 bytes in 1000 ms give 1000.
    state->uiRecvRate = static_cast<uint32_t>(m_bytes * 8 / elapsed);
    m_expected = 0;
    m_lost = 0;
    m_bytes = 0;
    m_longestRun = 0;
    m_start = now;
}

bool CPacketLostState::SeenAny() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return !m_first;
}

uint32_t CPacketLostState::ExpectedCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_expected;
}

uint32_t CPacketLostState::LostCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lost;
}

} // namespace avqos_transfer
