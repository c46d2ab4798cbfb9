#include "avcommon/AVPlaySyncTime.h"

#include "wbase/WClock.h"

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
    return static_cast<uint32_t>(static_cast<double>(m_nBasePlayTime) + static_cast<double>(elapsed) * m_dRate);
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
