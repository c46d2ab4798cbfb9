/*
 * Connects the timing wheel to the framework's timer interface. SetTimer stores the caller's
 * notification in a wheel node, and when the wheel calls Notify with that node, the stored mode
 * decides which kind of callback runs. Timers can be set and killed only while the wheel is
 * started.
 */
#include "framework/TimerAllocator.h"

CTimerAllocator::CTimerAllocator(IUnknown* outer, uint32_t tickMs, uint32_t rangeMs)
    : CFrameUnknown("TimerAllocator", outer, nullptr), WTimerWheel(tickMs, rangeMs, IdScheme::Counter, nullptr)
{
}

CTimerAllocator::CTimerAllocator(IUnknown* outer, WBASELIB::WManualClock& clock, uint32_t tickMs,
                                 uint32_t rangeMs)
    : CFrameUnknown("TimerAllocator", outer, nullptr), WTimerWheel(tickMs, rangeMs, IdScheme::Counter, &clock)
{
}

// The wheel has to stop here, while Notify still resolves to this class; once this destructor is
// done, a virtual call no longer reaches it.
CTimerAllocator::~CTimerAllocator() { CTimerAllocator::Stop(); }

void CTimerAllocator::Stop() { WTimerWheelCore::Stop(); }

HRESULT CTimerAllocator::QueryInterface(REFIID iid, void** out) { return GetOwner()->QueryInterface(iid, out); }

uint32_t CTimerAllocator::AddRef() { return GetOwner()->AddRef(); }

uint32_t CTimerAllocator::Release() { return GetOwner()->Release(); }

HRESULT CTimerAllocator::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_ITimerAllocator)
        return GetInterface(static_cast<ITimerAllocator*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

uint32_t CTimerAllocator::SetTimer(uint32_t intervalMs, const WBASE_NOTIFY* target)
{
    if (!IsStarted() || !target)
        return 0;
    TimerNode* node = NewNode();
    if (!node)
        return 0;
    // Copied by value, so the caller's structure may go after the call, but the callback object or
    // user data it points to must outlive the timer.
    node->notify = *target;
    return Insert(node, intervalMs);
}

HRESULT CTimerAllocator::KillTimer(uint32_t timerId)
{
    if (!IsStarted())
        return E_UNEXPECTED;
    Kill(timerId);
    return S_OK;
}

// True when the callback answers anything but S_OK (or 0 for a plain function); a null callback
// gives false, an unknown mode true without a call.
bool CTimerAllocator::Notify(WBASELIB::WTimerNodeBase* base)
{
    const WBASE_NOTIFY& target = static_cast<TimerNode*>(base)->notify;
    switch (target.nNotifyMode)
    {
    case WBASE_NOTIFYMODE_TIMERCALLBACK:
    {
        auto* sink = static_cast<IWTimer*>(target.pTimerCallback);
        return sink && sink->OnTimer(base->id) != S_OK;
    }
    case WBASE_NOTIFYMODE_CALLBACK:
    {
        const FrameTimerProc proc = FrameTimerProcOf(target);
        return proc && proc(base->id, target.pUserData) != 0;
    }
    default:
        return true;
    }
}
