#include "avcommon/AVPlaySyncTime.h"

#include "wbase/WClock.h"

#include <cmath>
#include <cstdint>

CAVPlaySyncTime::CAVPlaySyncTime(TickFunction tick) : m_tick(tick ? tick : &WBASELIB::GetTickCount)
{
    Reset();
}

HRESULT CAVPlaySyncTime::SetPlayTime(uint32_t t)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_nBasePlayTime = t;
    m_nBaseTick = m_tick();
    return S_OK;
}

uint32_t CAVPlaySyncTime::PlayTimeLocked() const
{
    const uint32_t elapsed = m_tick() - m_nBaseTick;
    // Play time wraps at 32 bits as the timestamps it is compared with do: a base near the
    // top (a sender's timestamps run on from any value) plus what has played since would not
    // fit, and converting such a value to 32 bits is undefined. So the advance is taken modulo
    // 2^32 and added in unsigned arithmetic.
    const double advance = std::fmod(static_cast<double>(elapsed) * m_dRate, 4294967296.0);
    if (!std::isfinite(advance))
        return m_nBasePlayTime;
    return m_nBasePlayTime + static_cast<uint32_t>(static_cast<int64_t>(advance));
}

uint32_t CAVPlaySyncTime::GetPlayTime()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return PlayTimeLocked();
}

HRESULT CAVPlaySyncTime::SetRate(double rate)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (rate != m_dRate)
    {
        // Re-anchor and change the rate in one step, so no reader sees the new rate applied to
        // the ticks that passed at the old one.
        m_nBasePlayTime = PlayTimeLocked();
        m_nBaseTick = m_tick();
        m_dRate = rate;
    }
    return S_OK;
}

double CAVPlaySyncTime::GetRate()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_dRate;
}

uint32_t CAVPlaySyncTime::GetBaseTick()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_nBaseTick;
}

void CAVPlaySyncTime::Reset()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_nBasePlayTime = 0;
    m_nBaseTick = 0;
    m_dRate = 1.0;
}

uint32_t CAVPlaySyncTime::ShiftPlayTime(int32_t shift, uint32_t unsetTime)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const uint32_t from = m_nBaseTick != 0 ? PlayTimeLocked() : unsetTime;
    m_nBasePlayTime = from + static_cast<uint32_t>(shift);
    m_nBaseTick = m_tick();
    return m_nBasePlayTime;
}
