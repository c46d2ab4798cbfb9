/*
 * Keeps the current tick function in an atomic pointer, so that a test can swap it while other
 * threads read the tick.
 */
#include "WRecordFile/RecordTick.h"

#include "wbase/WClock.h"

#include <atomic>

namespace wrecordfile {
namespace {
std::atomic<TickSource> g_tick{&WBASELIB::GetTickCount};
} // namespace

uint32_t RecordTick()
{
    return g_tick.load(std::memory_order_acquire)();
}

void SetTickSourceForTesting(TickSource source)
{
    g_tick.store(source ? source : &WBASELIB::GetTickCount, std::memory_order_release);
}

} // namespace wrecordfile
