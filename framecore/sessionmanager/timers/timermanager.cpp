/*
 * Runs the timing wheel on one thread that sleeps until the next armed slot, then fires what is
 * due. GetInstance starts the wheel if needed and ReleaseInstance stops it, while the object
 * itself stays for a later restart. Arming an earlier timer posts a message that ends the sleep.
 */
#include "sessionmanager/timers/timermanager.h"

#include "sessionmanager/sessionlog.h"

#include "wbase/WClock.h"

#include <algorithm>
#include <atomic>
#include <memory>

using sessionlayer::kLogTrace;

namespace {

std::once_flag g_instanceOnce;
std::unique_ptr<TimerManager> g_pInstance;
std::atomic<TimerManager*> g_pInstanceRaw{nullptr};
} // namespace

TimerManager* TimerManager::GetInstance()
{
    std::call_once(g_instanceOnce, [] {
        g_pInstance.reset(new TimerManager);
        g_pInstanceRaw.store(g_pInstance.get(), std::memory_order_release);
    });
    TimerManager* instance = g_pInstanceRaw.load(std::memory_order_acquire);
    // Outside call_once, so a wheel stopped by ReleaseInstance is started again here.
    instance->StartWheel();
    return instance;
}

void TimerManager::ReleaseInstance()
{
    if (TimerManager* instance = g_pInstanceRaw.load(std::memory_order_acquire))
        instance->StopWheel();
}

TimerManager::~TimerManager() { StopWheel(); }

void TimerManager::StartWheel()
{
    std::lock_guard<std::mutex> guard(m_lifeMutex);
    if (m_bRunning)
        return;
    // Set before Init, which reads GetTime to find its first tick.
    m_qwStartUs = WBASELIB::GetMicroseconds();
    Init(&TimerManager::NotifyTimerOut, this, &m_lock);
    m_bRunning = Start();
}

void TimerManager::StopWheel()
{
    std::lock_guard<std::mutex> guard(m_lifeMutex);
    if (!m_bRunning)
        return;
    // The thread must have ended before Reset frees the slots and records it works on.
    Stop();
    Reset();
    m_bRunning = false;
}

int64_t TimerManager::GetTime()
{
    return static_cast<int64_t>(WBASELIB::GetMicroseconds() - m_qwStartUs) / 1000;
}

uint32_t TimerManager::ThreadProc()
{
    while (!IsQuitting())
    {
        // 0 skips the sleep, and a negative value means no timer is armed, so only a message ends
        // the wait.
        const int64_t wait = TimeToNextDue();
        WBASE_MSG wake{};
        // Woken early by a timer armed sooner, by the stop request, or by a shift of the
        // clock's test offset once the shifted time is past the wait.
        if (wait != 0 &&
            GetMessage(wait < 0 ? kInfinite : static_cast<uint32_t>(std::min<int64_t>(wait, UINT32_MAX - 1)),
                       &wake) == MSG_QUIT)
            break;
        // Must precede Tick: after sleeping 500 ticks towards a 5-second timer, this moves the
        // last tick to 499, so Tick sees a gap of 1 instead of one above 200, which it would skip
        // as a stall.
        PassIdleTicks();
        Tick();
    }
    return 0;
}

void TimerManager::OnEarlierDue() { PostMessage(kWakeMessage, nullptr, 0); }

// Called by the wheel with its lock held; the timer id and the extra value travel with the
// notification, and a failed delivery is logged but not retried.
void TimerManager::NotifyTimerOut(void*, uint8_t group, uint32_t id, const TobTimerNotify* notify)
{
    const bool delivered = WBASELIB::DeliverNotify(
        notify->notify, reinterpret_cast<void*>(static_cast<intptr_t>(id)), notify->extra);
    if (!delivered)
        SESSION_LOG(kLogTrace,
                    "Failed to notify timer out event, Notify.nNotifyMode: %d, groupnum = %d, id_idx = %d, result: %d.\n",
                    notify->notify.nNotifyMode, group, id, 0);
}
