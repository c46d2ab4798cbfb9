// The framework's timer allocator component: a decimal timing wheel with its own thread. The
// framework object owns one, aggregated, with tick 100 ms and range 10000 ms (levels of 100,
// 1000 and 10000 ms), started after the memory allocator and stopped before it.
#pragma once

#include "framework/FrameUnknown.h"
#include "framework/ITimerAllocator.h"
#include "wbase/WNotify.h"
#include "wbase/WTimerWheel.h"

#include <cstdint>

struct CTimerAllocatorNode : WBASELIB::WTimerNodeBase
{
    WBASE_NOTIFY notify{};
};

class CTimerAllocator : public FRAMEWORKSDK::CFrameUnknown,
                        public ITimerAllocator,
                        public WBASELIB::WTimerWheel<CTimerAllocatorNode>
{
public:
    using TimerNode = CTimerAllocatorNode;

    // outer: the controlling unknown (the framework object), or null.
    CTimerAllocator(IUnknown* outer, uint32_t tickMs, uint32_t rangeMs);
    // Runs on a manual clock without a thread of its own; the owner drives it with Pump.
    CTimerAllocator(IUnknown* outer, WBASELIB::WManualClock& clock, uint32_t tickMs, uint32_t rangeMs);
    ~CTimerAllocator() override;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    uint32_t SetTimer(uint32_t intervalMs, const WBASE_NOTIFY* target) override;
    HRESULT KillTimer(uint32_t timerId) override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // Start (the flag has no effect) and Stop are the framework object's.
    using WTimerWheelCore::Start;
    void Stop() override;

protected:
    bool Notify(WBASELIB::WTimerNodeBase* node) override;
};
