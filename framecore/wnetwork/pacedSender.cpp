/*
 * Decides whether a datagram may leave now, by comparing the bytes charged to the current time
 * window with what the bitrate allows for the time elapsed in it. setBitrate switches pacing on or
 * off, CanSend both asks and charges, and Refund takes a charge back. Settings and window counters
 * are shared between threads and stay under m_lock, while the replaceable clock is an atomic
 * pointer read outside it.
 */
#include "pacedSender.h"

#include "wbase/WClock.h"
#include "wnetlog.h"

#include <cstdio>

namespace WNET_NETWORK {

void PacedSender::setBitrate(bool bPacedCtr, uint32_t bitrate)
{
    uint64_t interval;
    uint64_t rate;
    {
        // The values are copied out under the lock and printed after it, so slow log output does
        // not hold up a CanSend on another thread.
        WBASELIB::WAutoLock guard(&m_lock);
        m_dwCheckInterval = kCheckInterval;
        m_dwBitrate = bitrate;
        m_bPacedCtr = bPacedCtr;
        interval = m_dwCheckInterval;
        rate = m_dwBitrate;
    }
    std::printf("setBitrate bPacedCtr = %d,m_dwBitrate = %llu,m_dwCheckInterval = %llu\n",
                bPacedCtr ? 1 : 0, static_cast<unsigned long long>(rate),
                static_cast<unsigned long long>(interval));
    std::fflush(stdout);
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
    // Microseconds times bits per second, divided by 8 bits and 1,000,000 microseconds, gives
    // bytes: 10,000 us at 1,000,000 bit/s allow 1250.
    const unsigned __int128 allowed = product / 8000000u;
    // The budget is compared with what was charged before this datagram: the first datagram of
    // every window passes, and one datagram may overshoot by its own length.
    const bool ok = allowed >= m_windowBytes;
    if (ok)
        m_windowBytes += length;
    // The window ends after the verdict, so the datagram that finds the interval over is still
    // judged by the old window's count.
    if (elapsed >= m_dwCheckInterval)
    {
        m_windowBytes = 0;
        m_windowStart = now;
    }
    return ok;
}

void PacedSender::SetClockForTesting(uint64_t (*clock)()) { m_clock.store(clock, std::memory_order_release); }

void PacedSender::Refund(uint32_t length)
{
    WBASELIB::WAutoLock guard(&m_lock);
    // The window may have restarted since the charge; without this test the unsigned counter would
    // wrap, as 0 less 1200 does.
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
}

uint64_t PacedSender::GetWindowBytes()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_windowBytes;
}

} // namespace WNET_NETWORK
