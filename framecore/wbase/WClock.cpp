#include "WClock.h"

#include <atomic>
#include <ctime>
#include <unistd.h>

namespace WBASELIB {

namespace {
std::atomic<int64_t> g_clockOffsetMs{0};

int64_t MonotonicMicroseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000 +
           g_clockOffsetMs.load(std::memory_order_relaxed) * 1000;
}
} // namespace

uint32_t GetMilliseconds()
{
    // Truncation to 32 bits is the wrap the callers expect.
    return static_cast<uint32_t>(MonotonicMicroseconds() / 1000);
}

uint32_t GetTickCount() { return GetMilliseconds(); }

uint64_t GetMicroseconds() { return static_cast<uint64_t>(MonotonicMicroseconds()); }

void SleepMs(uint32_t ms)
{
    if (ms == 0)
        return;
    usleep(static_cast<useconds_t>(ms * 1000u));
}

void SetClockOffsetForTesting(int64_t offset_ms)
{
    g_clockOffsetMs.store(offset_ms, std::memory_order_relaxed);
}

int64_t GetClockOffsetForTesting() { return g_clockOffsetMs.load(std::memory_order_relaxed); }

} // namespace WBASELIB
