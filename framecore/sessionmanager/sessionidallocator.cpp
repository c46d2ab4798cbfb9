/*
 * Hands out session ids by moving a cursor over one flag per id, under one lock.
 */
#include "sessionidallocator.h"

#include <cstring>

CSessionIdAllocator::CSessionIdAllocator(uint32_t seed)
    : m_used(new uint8_t[kIdCount]()), m_nCursor(seed % kIdCount)
{
}

uint16_t CSessionIdAllocator::Alloc()
{
    WBASELIB::WAutoLock guard(&m_lock);
    // The step limit ends the search after one full lap, so the flag is tested again below to tell
    // a free id from a full table.
    for (uint32_t steps = 0; m_used[m_nCursor] && steps < kIdCount; ++steps)
        m_nCursor = Next(m_nCursor);
    if (m_used[m_nCursor])
        return 0;
    m_used[m_nCursor] = 1;
    const uint16_t id = static_cast<uint16_t>(m_nCursor + 1);
    m_nCursor = Next(m_nCursor);
    return id;
}

void CSessionIdAllocator::Free(uint32_t id)
{
    if (id < 1 || id > kIdCount)
        return;
    WBASELIB::WAutoLock guard(&m_lock);
    m_used[id - 1] = 0;
}

void CSessionIdAllocator::Reset()
{
    WBASELIB::WAutoLock guard(&m_lock);
    std::memset(m_used.get(), 0, kIdCount);
    m_nCursor = 0;
}
