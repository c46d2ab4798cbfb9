#include "wnetwork/udp/pacedSender.h"

#include "wbase/WClock.h"
#include "wnetwork/wnetlog.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace WNET_NETWORK {

void PacedSender::setBitrate(bool bPacedCtr, uint32_t bitrate)
{
    uint64_t interval;
    uint64_t rate;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_dwCheckInterval = kCheckInterval;
        m_dwBitrate = bitrate;
        m_bPacedCtr = bPacedCtr;
        interval = m_dwCheckInterval;
        rate = m_dwBitrate;
    }
    // On standard error: a program's standard output may carry what it reports (a benchmark's
    // JSON), which a line of ours in its middle would spoil.
    std::fprintf(stderr, "setBitrate bPacedCtr = %d,m_dwBitrate = %llu,m_dwCheckInterval = %llu\n",
                 bPacedCtr ? 1 : 0, static_cast<unsigned long long>(rate),
                 static_cast<unsigned long long>(interval));
    WNET_LOG("setBitrate bPacedCtr = %d,m_dwBitrate = %llu,m_dwCheckInterval = %llu\n",
             bPacedCtr ? 1 : 0, static_cast<unsigned long long>(rate),
             static_cast<unsigned long long>(interval));
}

bool PacedSender::CanSend(uint32_t length)
{
    uint64_t (*clock)() = m_clock.load(std::memory_order_acquire);
    const uint64_t now = clock ? clock() : WBASELIB::GetMicroseconds();
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_bPacedCtr)
        return true;
    const uint64_t elapsed = now - m_windowStart;
    // 128-bit product: after a long pause elapsed x bitrate exceeds 64 bits.
    const unsigned __int128 product = static_cast<unsigned __int128>(elapsed) * m_dwBitrate;
    // What the window's time allows plus what earlier windows left over or overdrew.
    const __int128 budget = static_cast<__int128>(product / 8000000u) + m_carry;
    // The budget is compared with what was charged before this datagram, so one datagram may
    // overshoot by its own length; the overshoot is carried into the next window as debt.
    const bool ok = budget >= static_cast<__int128>(m_windowBytes);
    if (ok)
        m_windowBytes += length;
    if (elapsed >= m_dwCheckInterval)
    {
        // Carrying the balance over windows makes the configured rate the rate that leaves:
        // without it the first datagram of every window passed whatever the rate. Credit is
        // capped at one datagram (the bucket's burst); debt is at most one datagram by the
        // test above.
        const __int128 balance = budget - static_cast<__int128>(m_windowBytes);
        m_carry = static_cast<int64_t>(
            std::clamp<__int128>(balance, -static_cast<__int128>(INT64_MAX), length));
        m_windowBytes = 0;
        m_windowStart = now;
    }
    return ok;
}

void PacedSender::SetClockForTesting(uint64_t (*clock)()) { m_clock.store(clock, std::memory_order_release); }

void PacedSender::Refund(uint32_t length)
{
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_windowBytes > length)
        m_windowBytes -= length;
}

bool PacedSender::IsEnabled()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_bPacedCtr;
}

uint64_t PacedSender::GetBitrate()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_dwBitrate;
}

uint64_t PacedSender::GetCheckInterval()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_dwCheckInterval;
}

void PacedSender::SetWindowForTesting(uint64_t windowStart, uint64_t windowBytes)
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_windowStart = windowStart;
    m_windowBytes = windowBytes;
    m_carry = 0;
}

uint64_t PacedSender::GetWindowBytes()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_windowBytes;
}

} // namespace WNET_NETWORK
