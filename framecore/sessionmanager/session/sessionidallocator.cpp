/*
 * Hands out random session ids in constant time. m_ids is a permutation of 1 to 65535 split at
 * m_nFree, free ids in front and used ones behind, and Alloc and Free each swap one id across that
 * border and update m_where to match.
 */
#include "sessionmanager/session/sessionidallocator.h"

#include <utility>

CSessionIdAllocator::CSessionIdAllocator() : m_ids(kIdCount), m_where(kIdCount + 1)
{
    Reset();
}

uint16_t CSessionIdAllocator::Alloc()
{
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_nFree == 0)
        return 0;
    uint32_t pick = std::uniform_int_distribution<uint32_t>(0, m_nFree - 1)(m_random);
    if (m_wNextForTesting != 0 && m_where[m_wNextForTesting] < m_nFree)
        pick = m_where[m_wNextForTesting];
    // Cleared even when the requested id was in use, so a request affects one draw at most.
    m_wNextForTesting = 0;
    const uint16_t id = m_ids[pick];
    // The taken id moves behind the free ones.
    --m_nFree;
    // Taking 2 from free ids 1, 2, 3, 4 leaves 1, 4, 3 free and 2 behind them.
    std::swap(m_ids[pick], m_ids[m_nFree]);
    m_where[m_ids[pick]] = pick;
    m_where[id] = m_nFree;
    return id;
}

void CSessionIdAllocator::Free(uint32_t id)
{
    if (id < 1 || id > kIdCount)
        return;
    WBASELIB::WAutoLock guard(&m_lock);
    const uint32_t at = m_where[id];
    if (at < m_nFree)
        return; // already free
    std::swap(m_ids[at], m_ids[m_nFree]);
    m_where[m_ids[at]] = at;
    m_where[id] = m_nFree;
    ++m_nFree;
}

void CSessionIdAllocator::SetNextForTesting(uint16_t id)
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_wNextForTesting = id;
}

void CSessionIdAllocator::Reset()
{
    WBASELIB::WAutoLock guard(&m_lock);
    for (uint32_t i = 0; i < kIdCount; ++i)
    {
        m_ids[i] = static_cast<uint16_t>(i + 1);
        m_where[i + 1] = i;
    }
    m_nFree = kIdCount;
}
