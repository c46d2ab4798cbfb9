// The framework's timer service. A timer notifies its target every interval on the service's
// thread until the notification answers non-zero or the timer is killed.
//
// Targets (WBASE_NOTIFY):
//   mode 4: pTimerCallback holds an IWTimer*; OnTimer(id) other than S_OK ends the timer.
//   mode 5: pfnNotify holds a FrameTimerProc (see FrameTimerNotify); non-zero ends the timer.
//   A mode-4 or mode-5 target whose pointer is null is never called and never ends by itself;
//   a target of any other mode ends at its first due time without a notification.
#pragma once

#include "framework/IUnknown.h"
#include "framework/IWTimer.h"
#include "wbase/WNotify.h"

#include <cstdint>

// {270A386D-8E0B-4815-815A-ABDFCFE7368F}
inline constexpr IID IID_ITimerAllocator = {0x270A386D, 0x8E0B, 0x4815,
                                            {0x81, 0x5A, 0xAB, 0xDF, 0xCF, 0xE7, 0x36, 0x8F}};

// A mode-5 timer function: the timer id and the target's pUserData.
using FrameTimerProc = int (*)(uint32_t timerId, void* pUserData);

class ITimerAllocator : public IUnknown
{
public:
    // The timer's id (1, 2, 3 …); 0 when the service is not running, for a null target or when
    // no record can be had. The target is copied.
    virtual uint32_t SetTimer(uint32_t intervalMs, const WBASE_NOTIFY* target) = 0;
    // E_UNEXPECTED when the service is not running, else S_OK (also for ids not live). From
    // inside a notification it does not wait; otherwise the timer is gone when it returns.
    virtual HRESULT KillTimer(uint32_t timerId) = 0;

protected:
    ~ITimerAllocator() = default;
};

// Targets in the two notifying modes.
inline WBASE_NOTIFY FrameTimerNotify(IWTimer* sink)
{
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_TIMERCALLBACK;
    notify.pTimerCallback = sink;
    return notify;
}

inline WBASE_NOTIFY FrameTimerNotify(FrameTimerProc proc, void* user)
{
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    // The slot's declared type is the event callback's; the round trip through the generic
    // function type gives the timer service back exactly this function.
    notify.pfnNotify = reinterpret_cast<WBASE_NOTIFY_PROC>(reinterpret_cast<void (*)()>(proc));
    notify.pUserData = user;
    return notify;
}

// The function of a mode-5 target.
inline FrameTimerProc FrameTimerProcOf(const WBASE_NOTIFY& notify)
{
    return reinterpret_cast<FrameTimerProc>(reinterpret_cast<void (*)()>(notify.pfnNotify));
}
