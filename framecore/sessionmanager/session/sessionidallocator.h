// The session-id space 1..65535. Ids are drawn at random from the free ones: a peer that sees
// some of them can neither guess the next nor walk the ids of other sessions.
#pragma once

#include "wbase/WLock.h"

#include <cstdint>
#include <random>
#include <vector>

class CSessionIdAllocator
{
public:
    static constexpr uint32_t kIdCount = 65535;

    CSessionIdAllocator();
    CSessionIdAllocator(const CSessionIdAllocator&) = delete;
    CSessionIdAllocator& operator=(const CSessionIdAllocator&) = delete;

    // An unused id, 0 when all are in use.
    uint16_t Alloc();
    // Ids outside 1..65535, and ids not in use, are ignored.
    void Free(uint32_t id);
    // Every id free.
    void Reset();
    // For tests, which must not guess ids: the next Alloc gives this id when it is free.
    void SetNextForTesting(uint16_t id);

private:
    WBASELIB::WLock m_lock;
    std::random_device m_random;
    // The first m_nFree entries of m_ids are the free ids; m_where[id] is id's index in m_ids,
    // so that taking a random free id and giving one back are both one swap.
    std::vector<uint16_t> m_ids;
    std::vector<uint32_t> m_where;
    uint32_t m_nFree = 0;
    uint16_t m_wNextForTesting = 0;
};
