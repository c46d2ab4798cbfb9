#include "wbase/WThread.h"

#include "wbase/WClock.h"
#include "wbase/WWakeFd.h"

#include <algorithm>
#include <chrono>
#include <climits>

namespace WBASELIB {

namespace {
constexpr uint32_t kPoolBlock = 100;

// What is left of a wait that lasts until more than `timeout` ms have passed since its start
// (at least 1 ms, so that a wait that reached its time exactly still ends past it).
int RemainingMs(uint32_t timeout, uint32_t elapsed)
{
    const uint32_t left = timeout - elapsed;
    return static_cast<int>(std::min<uint32_t>(left == 0 ? 1 : left, INT_MAX));
}
} // namespace

WThread::WThread() : m_queue(kQueueCapacity), m_pool(kPoolBlock)
{
    m_queue.SetAllocator(&m_pool);
    // For the object's whole life: its waits may also run on a thread of the owner's.
    AddClockShiftListener(&m_clockListener);
}

WThread::~WThread() { RemoveClockShiftListener(&m_clockListener); }

bool WThread::Start(bool, long)
{
    // Check and create under one lock, so that two starters cannot both create a body.
    std::lock_guard<std::mutex> guard(m_handleLock);
    if (m_bHasHandle.load(std::memory_order_acquire))
        return true;
    m_bQuit.store(false, std::memory_order_release);
    pthread_t handle;
    if (pthread_create(&handle, nullptr, &WThread::Entry, this) != 0)
        return false;
    m_hThread = handle;
    m_bHasHandle.store(true, std::memory_order_release);
    return true;
}

void* WThread::Entry(void* self)
{
    auto* thread = static_cast<WThread*>(self);
    thread->m_nExitCode = thread->ThreadProc();
    if (thread->m_bAutoDelete)
        delete thread;
    return nullptr;
}

void WThread::ClockListener::OnClockShifted()
{
    m_owner.m_queue.Interrupt();
    {
        std::lock_guard<std::mutex> guard(m_owner.m_sleepMutex);
        ++m_owner.m_nClockShifts;
    }
    m_owner.m_sleepWake.notify_all();
    // A wake-up set with SetPostWake hears of the shift by itself.
}

void WThread::WakeSleeper()
{
    // Taken and released, so that a Sleep between its flag test and its wait is not missed.
    {
        std::lock_guard<std::mutex> guard(m_sleepMutex);
    }
    m_sleepWake.notify_all();
}

void WThread::SetAutoDelete(bool autoDelete) { m_bAutoDelete = autoDelete; }

bool WThread::GetExitCode(uint32_t* code)
{
    if (code)
        *code = m_nExitCode;
    return true;
}

void WThread::Stop()
{
    std::unique_lock<std::mutex> guard(m_handleLock);
    const bool self = m_bHasHandle.load(std::memory_order_acquire) && pthread_equal(pthread_self(), m_hThread);
    if (m_bJoining)
    {
        // Another Stop is joining: wait for it, unless this is the body stopping itself, which
        // would then wait for its own end.
        if (!self)
            m_joined.wait(guard, [this] { return !m_bJoining; });
    }
    else if (m_bHasHandle.load(std::memory_order_acquire))
    {
        // Quit is asked under the lock, so that no Start slips in between and clears it.
        PostQuitMessage();
        m_bJoining = true;
        const pthread_t handle = m_hThread;
        // The body may ask for its handle while it winds down: join without the lock, and keep
        // the handle visible until the join is over.
        guard.unlock();
        pthread_join(handle, nullptr);
        guard.lock();
        m_hThread = pthread_t{};
        m_bHasHandle.store(false, std::memory_order_release);
        m_bJoining = false;
        m_joined.notify_all();
    }
    // The queue has one consumer: only the body itself, or a caller while no body exists (the
    // lock keeps a new one from starting), may discard what is queued.
    if (self || !m_bHasHandle.load(std::memory_order_acquire))
        DiscardQueued();
}

void WThread::DiscardQueued()
{
    while (m_queue.Take(0, nullptr))
    {
    }
}

void WThread::PostQuitMessage()
{
    if (!m_bHasHandle.load(std::memory_order_acquire))
        return;
    m_bQuit.store(true, std::memory_order_release);
    // A full queue refuses the message: the wait is then ended without it.
    if (!PostMessage(WM_THREAD_QUIT, nullptr, 0))
    {
        m_queue.Interrupt();
        if (WWakeFd* wake = m_pPostWake.load(std::memory_order_acquire))
            wake->Signal();
    }
    WakeSleeper();
}

pthread_t WThread::GetThreadHandle() const
{
    std::lock_guard<std::mutex> guard(m_handleLock);
    return m_bHasHandle.load(std::memory_order_acquire) ? m_hThread : pthread_t{};
}

bool WThread::IsRunning() const { return m_bHasHandle.load(std::memory_order_acquire); }

bool WThread::PostMessage(uint32_t id, void* p, uint64_t v)
{
    if (!m_queue.Post(WBASE_MSG{id, p, v}))
        return false;
    if (WWakeFd* wake = m_pPostWake.load(std::memory_order_acquire))
        wake->Signal();
    return true;
}

int WThread::GetMessage(uint32_t timeout_ms, WBASE_MSG* out)
{
    // Quit wins over a message taken in the same call: that one is dropped. Asked before the
    // wait too, so that a body that already took the quit message does not wait for another.
    if (IsQuitting())
    {
        m_queue.Take(0, nullptr);
        return MSG_QUIT;
    }
    // Waiting for ever needs no clock.
    const uint32_t start = timeout_ms == kInfinite ? 0 : GetTickCount();
    uint32_t elapsed = 0;
    for (;;)
    {
        // One wait for the whole time: a message, the quit request or a clock shift ends it.
        const int wait = timeout_ms == kInfinite ? -1 : timeout_ms == 0 ? 0 : RemainingMs(timeout_ms, elapsed);
        WBASE_MSG msg;
        const bool taken = m_queue.Take(wait, &msg);
        if (IsQuitting())
            return MSG_QUIT;
        if (taken)
        {
            if (out)
                *out = msg;
            return MSG_OK;
        }
        if (timeout_ms == 0)
            break;
        if (timeout_ms != kInfinite)
        {
            elapsed = GetTickCount() - start;
            if (elapsed > timeout_ms)
                break;
        }
    }
    return MSG_TIMEOUT;
}

bool WThread::PeekMessage(WBASE_MSG* out)
{
    return m_queue.Take(0, out);
}

int WThread::Sleep(uint32_t ms)
{
    if (IsQuitting())
        return MSG_QUIT;
    const uint32_t start = GetTickCount();
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    for (;;)
    {
        if (IsQuitting())
            return MSG_QUIT;
        const uint64_t shifts = m_nClockShifts;
        const auto woken = [&] { return IsQuitting() || m_nClockShifts != shifts; };
        if (ms == kInfinite)
        {
            m_sleepWake.wait(lock, woken);
            continue;
        }
        const uint32_t elapsed = GetTickCount() - start;
        // Sleep(0) still lasts until the tick advances.
        if (elapsed > ms)
            return MSG_TIMEOUT;
        m_sleepWake.wait_for(lock, std::chrono::milliseconds(RemainingMs(ms, elapsed)), woken);
    }
}

void WThread::GetTimerNotify(WBASE_NOTIFY* out, uint32_t id)
{
    if (!out)
        return;
    *out = WBASE_NOTIFY{};
    out->nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    out->pfnNotify = &WThread::NotifyPostProc;
    out->nMsgID = id;
    out->pUserData = this;
}

bool WThread::NotifyPostProc(uint32_t id, void* p1, uint64_t p2, uint32_t, void* user)
{
    return user && static_cast<WThread*>(user)->PostMessage(id, p1, p2);
}

} // namespace WBASELIB
