// The session-id space 1..65535, handed out round-robin from a cursor so that an id just given
// back is not reused until the cursor comes round again.
#pragma once

#include "wbase/WLock.h"

#include <cstdint>
#include <memory>

class CSessionIdAllocator
{
public:
    static constexpr uint32_t kIdCount = 65535;

    // The cursor starts at seed modulo 65535; the component seeds it from the clock.
    explicit CSessionIdAllocator(uint32_t seed);
    CSessionIdAllocator(const CSessionIdAllocator&) = delete;
    CSessionIdAllocator& operator=(const CSessionIdAllocator&) = delete;

    // An unused id, 0 when all are in use.
    uint16_t Alloc();
    // Ids outside 1..65535 are ignored.
    void Free(uint32_t id);
    // Every id free, cursor at 0 (the next id is 1).
    void Reset();

private:
    static uint32_t Next(uint32_t cursor) { return cursor + 1 >= kIdCount ? 0 : cursor + 1; }

    WBASELIB::WLock m_lock;
    std::unique_ptr<uint8_t[]> m_used; // flag i stands for id i + 1
    uint32_t m_nCursor;
};
