/*
 * Derives the millisecond and microsecond clocks from one monotonic reading, so a test's freeze or
 * offset moves both alike. The test setters store their value first and then notify the registered
 * listeners, whose list is guarded by a mutex.
 */
#include "wbase/WClock.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace WBASELIB {

namespace {
std::atomic<int64_t> g_clockOffsetMs{0};
constexpr int64_t kNotFrozen = -1;
std::atomic<int64_t> g_frozenAtUs{kNotFrozen};

struct ShiftListeners
{
    std::mutex mutex;
    std::vector<IClockShiftListener*> list;
};

ShiftListeners& Listeners()
{
    // Never destroyed: threads may still come and go while statics are torn down.
    static auto* listeners = new ShiftListeners;
    return *listeners;
}

int64_t RealMicroseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t MonotonicMicroseconds()
{
    const int64_t frozen = g_frozenAtUs.load(std::memory_order_relaxed);
    const int64_t base = frozen == kNotFrozen ? RealMicroseconds() : frozen;
    // The offset also applies to a frozen clock: frozen at 5000000 us with an offset of 250 ms, it
    // reads 5250000 us, or 5250 ms.
    return base + g_clockOffsetMs.load(std::memory_order_relaxed) * 1000;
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
    NotifyClockShiftForTesting();
}

void NotifyClockShiftForTesting()
{
    ShiftListeners& listeners = Listeners();
    std::lock_guard<std::mutex> guard(listeners.mutex);
    // The lock is held during the calls, so RemoveClockShiftListener waits for a running round to
    // end. A listener that adds or removes one from within its call would deadlock.
    for (IClockShiftListener* listener : listeners.list)
        listener->OnClockShifted();
}

void FreezeClockForTesting(bool frozen)
{
    // Freezing again takes a fresh instant, and unfreezing jumps to real time plus the offset.
    g_frozenAtUs.store(frozen ? RealMicroseconds() : kNotFrozen, std::memory_order_relaxed);
    NotifyClockShiftForTesting();
}

int64_t GetClockOffsetForTesting() { return g_clockOffsetMs.load(std::memory_order_relaxed); }

void AddClockShiftListener(IClockShiftListener* listener)
{
    if (!listener)
        return;
    ShiftListeners& listeners = Listeners();
    std::lock_guard<std::mutex> guard(listeners.mutex);
    listeners.list.push_back(listener);
}

void RemoveClockShiftListener(IClockShiftListener* listener)
{
    ShiftListeners& listeners = Listeners();
    std::lock_guard<std::mutex> guard(listeners.mutex);
    // Erases one entry only: a listener added twice needs two removals, and an unknown one is
    // ignored.
    auto it = std::find(listeners.list.begin(), listeners.list.end(), listener);
    if (it != listeners.list.end())
        listeners.list.erase(it);
}

} // namespace WBASELIB
