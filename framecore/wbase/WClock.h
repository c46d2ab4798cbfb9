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
// time-outs can be exercised without waiting. Production code never calls it. Every listener
// is told of the shift, so that a loop sleeping until a deadline of these clocks looks at the
// time again.
void SetClockOffsetForTesting(int64_t offset_ms);
int64_t GetClockOffsetForTesting();

// Test seam: with frozen true, both clocks stop at the present instant (the offset above still
// moves them), so a single-threaded test steps time exactly however long its calls take. Only
// for tests whose threads do not wait on these clocks: a deadline never comes while frozen.
void FreezeClockForTesting(bool frozen);

// What a waiting loop registers to hear of a shift of the test offset. The call comes on the
// shifting thread with the listener list's lock held: it must only wake its loop.
class IClockShiftListener
{
public:
    virtual void OnClockShifted() = 0;

protected:
    ~IClockShiftListener() = default;
};

// Once RemoveClockShiftListener returns, the listener is not called any more.
void AddClockShiftListener(IClockShiftListener* listener);
void RemoveClockShiftListener(IClockShiftListener* listener);
// Tells every listener that a clock of a test seam moved (the offset above, or another seam's
// clock, such as the log's time).
void NotifyClockShiftForTesting();

} // namespace WBASELIB
