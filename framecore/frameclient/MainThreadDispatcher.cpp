/*
 * Runs tasks on one owning thread and holds the process-wide choice of who does so. Other threads
 * queue into m_tasks, the owner empties it through Pump or PumpUntil, and PostAndWait blocks its
 * caller until the queued task fulfils a promise. With no dispatcher installed, the getter falls
 * back to one loop made on first use.
 */
#include "frameclient/MainThreadDispatcher.h"

#include <algorithm>
#include <future>

PumpedMainLoop::PumpedMainLoop() : m_owner(std::this_thread::get_id()) {}

void PumpedMainLoop::Post(std::function<void()> task)
{
    if (task)
        m_tasks.Post(std::move(task));
}

void PumpedMainLoop::PostAndWait(std::function<void()> task)
{
    if (!task)
        return;
    if (IsMainThread())
    {
        task();
        return;
    }
    // Shared because std::function needs a copyable callable and a promise can only be moved. The
    // owner must keep pumping, or the wait below does not end.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    Post([task = std::move(task), done] {
        task();
        done->set_value();
    });
    finished.wait();
}

bool PumpedMainLoop::IsMainThread() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_owner == std::this_thread::get_id();
}

void PumpedMainLoop::BindToCurrentThread()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_owner = std::this_thread::get_id();
}

// Nested calls count their own tasks: with A and B queued and A pumping, the inner call returns 1
// for B, then the outer one 1 for A.
size_t PumpedMainLoop::Pump()
{
    size_t ran = 0;
    for (;;)
    {
        std::function<void()> task;
        if (!m_tasks.Take(std::chrono::milliseconds(0), &task))
            return ran;
        // The task runs outside the inbox's lock: it may post, or pump again.
        task();
        ++ran;
    }
}

bool PumpedMainLoop::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;)
    {
        Pump();
        if (done())
            return true;
        // The wait is rounded up, so 0.3 ms left becomes 1 ms instead of a zero wait that would
        // spin.
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // `done` may turn true on another thread without a post, so it is looked at again
        // after a short wait even when nothing arrives.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
            std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(5)));
        std::function<void()> task;
        if (m_tasks.Take(wait, &task))
            task();
    }
}

size_t PumpedMainLoop::Pending() const
{
    return m_tasks.Waiting();
}

namespace {

std::mutex g_dispatcherMutex;
std::shared_ptr<IMainThreadDispatcher> g_installed;

std::shared_ptr<PumpedMainLoop> DefaultLoopPtr()
{
    // Never destroyed: posts from threads still running at exit must find it.
    static auto* loop = new std::shared_ptr<PumpedMainLoop>(std::make_shared<PumpedMainLoop>());
    return *loop;
}

} // namespace

PumpedMainLoop& DefaultMainLoop()
{
    return *DefaultLoopPtr();
}

std::shared_ptr<IMainThreadDispatcher> GetMainThreadDispatcher()
{
    std::lock_guard<std::mutex> guard(g_dispatcherMutex);
    // The returned pointer shares ownership, so a dispatcher replaced meanwhile outlives its
    // callers' use.
    if (g_installed)
        return g_installed;
    return DefaultLoopPtr();
}

void SetMainThreadDispatcher(std::shared_ptr<IMainThreadDispatcher> dispatcher)
{
    std::lock_guard<std::mutex> guard(g_dispatcherMutex);
    g_installed = std::move(dispatcher);
}
