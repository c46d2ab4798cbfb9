// Pins the millisecond tick of the base library to chosen values through its test offset, and
// puts the offset back at the end. Each Set anchors again, so real time that passes between
// calls does not add up: a step of the test is off by at most the time of one call.
#pragma once

#include "wbase/WClock.h"

#include <cstdint>

namespace audiotest {

class TickSeam
{
public:
    TickSeam() : m_nSaved(WBASELIB::GetClockOffsetForTesting()) {}
    ~TickSeam() { WBASELIB::SetClockOffsetForTesting(m_nSaved); }
    TickSeam(const TickSeam&) = delete;
    TickSeam& operator=(const TickSeam&) = delete;

    // GetTickCount answers tick from now on (until real time moves on by a millisecond).
    void Set(uint32_t tick)
    {
        const int64_t offset = WBASELIB::GetClockOffsetForTesting();
        const uint32_t real = WBASELIB::GetTickCount() - static_cast<uint32_t>(offset);
        m_nTick = tick;
        WBASELIB::SetClockOffsetForTesting(static_cast<int64_t>(tick) - real);
    }
    void Advance(uint32_t ms) { Set(m_nTick + ms); }
    uint32_t Now() const { return m_nTick; }

private:
    int64_t m_nSaved;
    uint32_t m_nTick = 0;
};

} // namespace audiotest
