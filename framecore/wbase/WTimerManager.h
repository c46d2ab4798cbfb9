// The base library's timer thread object. Timers are periodic; a notification that returns
// exactly 1 ends its timer. Timer ids belong to the records that hold the timers: a killed
// timer's id comes back when its record is reused, after every record that was free before it.
#pragma once

#include "wbase/WTimerWheel.h"

#include <cstdint>

namespace WBASELIB {

// Sink of a timer; OnTimer runs on the timer thread with the level's lock held.
class ITimer
{
public:
    virtual ~ITimer() = default;
    // 1 ends the timer; any other value keeps it.
    virtual int OnTimer(uint32_t timerId) = 0;
};

// Callback of a timer set with SetCallbackTimer; 1 ends the timer.
using WTimerCallback = int (*)(uint32_t timerId, void* user);

class ITimerManager
{
public:
    virtual ~ITimerManager() = default;
    virtual bool Start(bool flag) = 0;
    virtual void Stop() = 0;
    // 0 when not running, for a null sink or when no record can be had.
    virtual uint32_t SetTimer(ITimer* sink, uint32_t intervalMs) = 0;
    // 0 when not running, for a null function or when no record can be had.
    virtual uint32_t SetCallbackTimer(WTimerCallback callback, void* user, uint32_t intervalMs) = 0;
    // Ignored while not running and for ids that are not live.
    virtual void KillTimer(uint32_t timerId) = 0;
};

struct WTimerManagerNode : WTimerNodeBase
{
    ITimer* sink = nullptr;             // null for a callback timer
    WTimerCallback callback = nullptr;  // null for a sink timer
    void* user = nullptr;
};

class WTimerManager : public WTimerWheel<WTimerManagerNode>, public ITimerManager
{
public:
    using TimerNode = WTimerManagerNode;

    // Levels of tick, 10×tick … up to range (ms). The third value is kept and never read.
    WTimerManager(uint32_t tickMs, uint32_t rangeMs, void* reserved = nullptr);
    // Runs on a manual clock without a thread of its own; the owner drives it with Pump.
    WTimerManager(WManualClock& clock, uint32_t tickMs, uint32_t rangeMs);
    ~WTimerManager() override;

    bool Start(bool flag) override;
    bool Start(bool flag, long reserved) override;
    void Stop() override;
    uint32_t SetTimer(ITimer* sink, uint32_t intervalMs) override;
    uint32_t SetCallbackTimer(WTimerCallback callback, void* user, uint32_t intervalMs) override;
    void KillTimer(uint32_t timerId) override;

protected:
    bool Notify(WTimerNodeBase* node) override;

private:
    [[maybe_unused]] void* m_pReserved;
};

} // namespace WBASELIB
