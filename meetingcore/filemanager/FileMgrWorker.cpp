/*
 * Carries notices from the threads that raise them to a handler on the main thread. NotifyProc
 * packs the callback's arguments into a message and Post puts it in the inbox; the worker's thread
 * takes it out and posts a task to the main thread, where Gate::Run calls the handler. Inbox,
 * handler and lifetime flag sit in the shared Gate, so a task that runs after the worker's
 * destruction finds the gate closed and does nothing. Start can be called again after Stop, which
 * discards what still waits.
 */
#include "filemanager/FileMgrWorker.h"

#include "frameclient/Inbox.h"
#include "frameclient/MainThreadDispatcher.h"
#include "filemanager/FileMgrLog.h"

#include <condition_variable>

using filemanager::FileMgrLog;

// What a task posted to the main thread needs of the worker: it may run after the worker is
// gone, so it holds this, not the worker. A session's notice keeps its mark until the handler
// takes it up on the main thread.
struct FileMgrWorker::Gate
{
    std::mutex mutex;
    std::condition_variable idle;
    bool open = true;
    int running = 0;
    Handler handler;
    frameclient::Inbox<FileMgrMsg> inbox{frameclient::Inbox<FileMgrMsg>::kUnbounded, frameclient::KeyFree::OnRelease};

    // The session is the low 16 bits: 0x00030005 gives key 5, so notices differing only in the
    // upper half share one place.
    static uint32_t SessionKey(const FileMgrMsg& msg) { return msg.param2 & 0xFFFF; }

    void Run(const FileMgrMsg& msg)
    {
        {
            std::lock_guard guard(mutex);
            if (!open)
                return;
            ++running;
            // The mark goes before the handler runs: an event arriving meanwhile then queues a new
            // notice instead of being lost.
            if (msg.id == FILEMGR_MSG_SESSION)
                inbox.Release(SessionKey(msg));
        }
        // Called without the lock, since a handler that destroys the worker makes the destructor
        // take this mutex.
        handler(msg);
        {
            std::lock_guard guard(mutex);
            --running;
        }
        idle.notify_all();
    }
};

FileMgrWorker::FileMgrWorker(Handler handler) : m_gate(std::make_shared<Gate>())
{
    m_gate->handler = std::move(handler);
}

FileMgrWorker::~FileMgrWorker()
{
    Stop();
    const bool onMain = GetMainThreadDispatcher()->IsMainThread();
    std::unique_lock lock(m_gate->mutex);
    m_gate->open = false;
    // On the main thread the handler may be further up this very stack, and waiting for it would
    // never end.
    if (!onMain)
        m_gate->idle.wait(lock, [&] { return m_gate->running == 0; });
}

void FileMgrWorker::Start()
{
    std::lock_guard guard(m_mutex);
    if (m_thread.joinable())
        return;
    m_quit = false;
    m_thread = std::thread([this] { Run(); });
}

void FileMgrWorker::Stop()
{
    std::thread thread;
    {
        std::lock_guard guard(m_mutex);
        m_quit = true;
        // Joining happens outside the lock, on a thread object moved out, so IsRunning does not
        // block meanwhile.
        thread.swap(m_thread);
        m_gate->inbox.TakeAll();
    }
    m_gate->inbox.Wake();
    if (thread.joinable())
        thread.join();
}

bool FileMgrWorker::IsRunning() const
{
    std::lock_guard guard(m_mutex);
    return m_thread.joinable();
}

size_t FileMgrWorker::Waiting() const
{
    return m_gate->inbox.Waiting();
}

bool FileMgrWorker::IsAsleep() const
{
    return m_gate->inbox.OwnerWaiting() != frameclient::Inbox<FileMgrMsg>::OwnerWait::None;
}

bool FileMgrWorker::SleepsUntilWork() const
{
    return m_gate->inbox.OwnerWaiting() == frameclient::Inbox<FileMgrMsg>::OwnerWait::Untimed;
}

void FileMgrWorker::GetNotify(WBASE_NOTIFY* out, uint32_t msgId)
{
    *out = WBASE_NOTIFY{};
    out->nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    out->pfnNotify = &FileMgrWorker::NotifyProc;
    out->nMsgID = msgId;
    // A raw pointer: the worker must outlive every use of this registration.
    out->pUserData = this;
}

bool FileMgrWorker::NotifyProc(uint32_t id, void* p1, uint64_t p2, uint32_t, void* user)
{
    auto* self = static_cast<FileMgrWorker*>(user);
    if (!self)
        return false;
    FileMgrMsg msg;
    msg.id = id;
    // The pointer argument carries a number, of which the low 32 bits are kept.
    msg.param1 = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p1));
    msg.param2 = static_cast<uint32_t>(p2);
    if (id == FILEMGR_MSG_SESSION)
        FileMgrLog("FileManagerNotify Add:%u,%u..\n", msg.param1, msg.param2);
    return self->Post(msg);
}

bool FileMgrWorker::Post(const FileMgrMsg& msg)
{
    // The waiting notice of a session drains this event too.
    if (msg.id == FILEMGR_MSG_SESSION)
        m_gate->inbox.PostOnce(Gate::SessionKey(msg), msg);
    else
        m_gate->inbox.Post(msg);
    return true;
}

void FileMgrWorker::Run()
{
    FileMgrLog("FileManager:ThreadProcEx.begin.\n");
    const std::shared_ptr<IMainThreadDispatcher> main = GetMainThreadDispatcher();
    while (!m_quit)
    {
        // No time-out: with no transfer the thread sleeps until a notice or Stop's wake-up.
        FileMgrMsg msg;
        // When nothing is taken, the loop goes back to test m_quit. The task copies the gate and
        // message, not this.
        if (m_gate->inbox.Take(&msg))
            main->Post([gate = m_gate, msg] { gate->Run(msg); });
    }
}
