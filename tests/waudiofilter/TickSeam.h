// Pins the millisecond tick of the base library to chosen values: the clock stands still for
// the seam's life and each Set moves it through the test offset, so a step lands exactly
// however long the calls in between take on a loaded machine. Clock and offset come back at
// the end. The tests that use it wait on no clock from another thread.
#pragma once

#include "wbase/WClock.h"

#include <cstdint>

namespace audiotest {

class TickSeam
{
public:
    TickSeam() : m_nSaved(WBASELIB::GetClockOffsetForTesting()) { WBASELIB::FreezeClockForTesting(true); }
    ~TickSeam()
    {
        WBASELIB::FreezeClockForTesting(false);
        WBASELIB::SetClockOffsetForTesting(m_nSaved);
    }
    TickSeam(const TickSeam&) = delete;
    TickSeam& operator=(const TickSeam&) = delete;

    // GetTickCount answers tick from now on.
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
