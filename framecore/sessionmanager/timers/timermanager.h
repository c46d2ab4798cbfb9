// The session layer's process-wide timer thread: a VelTimer wheel of 10 ms ticks. The thread
// sleeps until the next armed slot's tick, without a time-out while no timer is armed; a timer
// armed for an earlier slot wakes it. Expiries are delivered through the TobTimerNotify given
// when the timer was armed (sessions post message 210 to the session manager's thread, with the
// session id as extra value).
#pragma once

#include "sessionmanager/timers/veltimer.h"

#include "wbase/WLock.h"
#include "wbase/WNotify.h"
#include "wbase/WThread.h"

#include <cstdint>
#include <mutex>

// A WBASE_NOTIFY followed by the value delivered as the message's second parameter.
struct TobTimerNotify
{
    WBASE_NOTIFY notify;
    uint64_t extra;
};
static_assert(sizeof(TobTimerNotify) == 40);

class TimerManager : public VelTimer<TobTimerNotify>, public WBASELIB::WThread
{
public:
    // The instance, with its thread running. The object is made once per process; after
    // ReleaseInstance the next call starts it again with every timer free.
    static TimerManager* GetInstance();
    // Stops and joins the thread and gives back the wheel's memory; nothing when not running.
    static void ReleaseInstance();

    // Milliseconds since the wheel was (re)started, from the base library's monotonic clock.
    int64_t GetTime() override;
    uint32_t ThreadProc() override;

    ~TimerManager() override;

protected:
    void OnEarlierDue() override;

private:
    // Posted to the thread by OnEarlierDue; carries nothing.
    static constexpr uint32_t kWakeMessage = 200;

    class MyLock : public VelLock
    {
    public:
        void Lock() override { m_lock.Lock(); }
        void Unlock() override { m_lock.Unlock(); }

    private:
        WBASELIB::WLock m_lock;
    };

    TimerManager() = default;
    void StartWheel();
    void StopWheel();
    static void NotifyTimerOut(void* context, uint8_t group, uint32_t id, const TobTimerNotify* notify);

    MyLock m_lock;
    std::mutex m_lifeMutex; // serialises GetInstance and ReleaseInstance
    bool m_bRunning = false;
    uint64_t m_qwStartUs = 0;
};
