#include "WThread.h"

#include "WClock.h"

#include <algorithm>

namespace WBASELIB {

namespace {
constexpr uint32_t kMessageSliceMs = 50;
constexpr uint32_t kSleepSliceMs = 10;
constexpr uint32_t kPoolBlock = 100;
} // namespace

WThread::WThread() : m_queue(kQueueCapacity), m_pool(kPoolBlock)
{
    m_queue.SetAllocator(&m_pool);
}

WThread::~WThread() = default;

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
    PostMessage(WM_THREAD_QUIT, nullptr, 0);
}

pthread_t WThread::GetThreadHandle() const
{
    std::lock_guard<std::mutex> guard(m_handleLock);
    return m_bHasHandle.load(std::memory_order_acquire) ? m_hThread : pthread_t{};
}

bool WThread::IsRunning() const { return m_bHasHandle.load(std::memory_order_acquire); }

bool WThread::PostMessage(uint32_t id, void* p, uint64_t v)
{
    return m_queue.Post(WBASE_MSG{id, p, v});
}

int WThread::GetMessage(uint32_t timeout_ms, WBASE_MSG* out)
{
    // Waiting for ever needs no clock.
    const uint32_t start = timeout_ms == kInfinite ? 0 : GetTickCount();
    uint32_t elapsed = 0;
    while (timeout_ms == kInfinite || elapsed <= timeout_ms)
    {
        const uint32_t slice =
            timeout_ms == kInfinite ? kMessageSliceMs : std::min(kMessageSliceMs, timeout_ms - elapsed);
        WBASE_MSG msg;
        const bool taken = m_queue.Take(static_cast<int>(slice), &msg);
        // Quit wins over a message taken in the same call: that one is dropped.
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
            elapsed = GetTickCount() - start;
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
    uint32_t elapsed = 0;
    while (elapsed <= ms)
    {
        const uint32_t step = ms == kInfinite ? kSleepSliceMs : std::min(kSleepSliceMs, ms - elapsed);
        // A zero step still yields, so Sleep(0) lasts until the tick advances.
        SleepMs(step ? step : 1);
        if (IsQuitting())
            return MSG_QUIT;
        if (ms != kInfinite)
            elapsed = GetTickCount() - start;
    }
    return IsQuitting() ? MSG_QUIT : MSG_TIMEOUT;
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
