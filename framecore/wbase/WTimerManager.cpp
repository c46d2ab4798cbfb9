/*
 * Gives callers periodic timers that notify either a sink object or a plain callback. Both setters
 * take a pooled record, fill in its target and pass it to Insert, which links it and returns the
 * id; the wheel later calls Notify to reach that target. Timers are accepted only between Start
 * and Stop.
 */
#include "wbase/WTimerManager.h"

namespace WBASELIB {

WTimerManager::WTimerManager(uint32_t tickMs, uint32_t rangeMs, void* reserved)
    : WTimerWheel(tickMs, rangeMs, IdScheme::PerRecord, nullptr), m_pReserved(reserved)
{
}

WTimerManager::WTimerManager(WManualClock& clock, uint32_t tickMs, uint32_t rangeMs)
    : WTimerWheel(tickMs, rangeMs, IdScheme::PerRecord, &clock), m_pReserved(nullptr)
{
}

// Stopping here ends the thread while Notify and the record pool still exist; the base destructor
// does not stop it.
WTimerManager::~WTimerManager() { WTimerManager::Stop(); }

bool WTimerManager::Start(bool flag) { return WTimerWheelCore::Start(flag, 0); }

bool WTimerManager::Start(bool flag, long reserved) { return WTimerWheelCore::Start(flag, reserved); }

void WTimerManager::Stop() { WTimerWheelCore::Stop(); }

uint32_t WTimerManager::SetTimer(ITimer* sink, uint32_t intervalMs)
{
    if (!IsStarted() || !sink)
        return 0;
    TimerNode* node = NewNode();
    if (!node)
        return 0;
    node->sink = sink;
    node->callback = nullptr;
    node->user = nullptr;
    return Insert(node, intervalMs);
}

uint32_t WTimerManager::SetCallbackTimer(WTimerCallback callback, void* user, uint32_t intervalMs)
{
    if (!IsStarted() || !callback)
        return 0;
    TimerNode* node = NewNode();
    if (!node)
        return 0;
    // Records are reused and Notify tests the sink first, so a leftover sink would be called
    // instead of this callback.
    node->sink = nullptr;
    node->callback = callback;
    node->user = user;
    return Insert(node, intervalMs);
}

void WTimerManager::KillTimer(uint32_t timerId)
{
    if (IsStarted())
        Kill(timerId);
}

bool WTimerManager::Notify(WTimerNodeBase* base)
{
    auto* node = static_cast<TimerNode*>(base);
    if (node->sink)
        return node->sink->OnTimer(node->id) == 1;
    if (node->callback)
        return node->callback(node->id, node->user) == 1;
    return false;
}

} // namespace WBASELIB
