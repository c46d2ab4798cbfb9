// Monotonic clocks. The millisecond tick is 32 bits and wraps about every 49.7 days: callers
// take intervals by unsigned 32-bit subtraction.
#pragma once

#include <cstdint>

namespace WBASELIB {

uint32_t GetMilliseconds();
uint32_t GetTickCount();
uint64_t GetMicroseconds();
void SleepMs(uint32_t ms);

// Test seam: shifts both clocks by a process-wide offset, so that wrap-around and long
// time-outs can be exercised without waiting. Production code never calls it.
void SetClockOffsetForTesting(int64_t offset_ms);
int64_t GetClockOffsetForTesting();

} // namespace WBASELIB
