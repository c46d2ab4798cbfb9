// Moves the millisecond clocks of wbase (GetMilliseconds, GetTickCount) for the life of the
// object, so that long intervals and time-outs pass without waiting; the old offset comes back
// at the end.
#pragma once

#include "wbase/WClock.h"

#include <cstdint>

namespace kes_test {

class ClockShift
{
public:
    ClockShift() : m_old(WBASELIB::GetClockOffsetForTesting()) {}
    ~ClockShift() { WBASELIB::SetClockOffsetForTesting(m_old); }
    ClockShift(const ClockShift&) = delete;
    ClockShift& operator=(const ClockShift&) = delete;
    void Advance(int64_t ms) { WBASELIB::SetClockOffsetForTesting(WBASELIB::GetClockOffsetForTesting() + ms); }

private:
    int64_t m_old;
};

} // namespace kes_test
