#include "meetingcore/filemanager/FileMgrWorker.h"

#include "meetingcore/confctrl/MainThreadDispatcher.h"
#include "meetingcore/filemanager/FileMgrLog.h"

#include <chrono>
#include <set>

using filemanager::FileMgrLog;

// What a task posted to the main thread needs of the worker: it may run after the worker is
// gone, so it holds this, not the worker.
struct FileMgrWorker::Gate
{
    std::mutex mutex;
    std::condition_variable idle;
    bool open = true;
    int running = 0;
    std::set<uint32_t> announced; // sessions with a notice waiting
    Handler handler;

    void Run(const FileMgrMsg& msg)
    {
        {
            std::lock_guard guard(mutex);
            if (!open)
                return;
            ++running;
            if (msg.id == FILEMGR_MSG_SESSION)
                announced.erase(msg.param2 & 0xFFFF);
        }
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
        thread.swap(m_thread);
        m_queue.clear();
    }
    m_wake.notify_all();
    if (thread.joinable())
        thread.join();
    std::lock_guard guard(m_gate->mutex);
    m_gate->announced.clear();
}

bool FileMgrWorker::IsRunning() const
{
    std::lock_guard guard(m_mutex);
    return m_thread.joinable();
}

size_t FileMgrWorker::Waiting() const
{
    std::lock_guard guard(m_mutex);
    return m_queue.size();
}

void FileMgrWorker::GetNotify(WBASE_NOTIFY* out, uint32_t msgId)
{
    *out = WBASE_NOTIFY{};
    out->nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    out->pfnNotify = &FileMgrWorker::NotifyProc;
    out->nMsgID = msgId;
    out->pUserData = this;
}

bool FileMgrWorker::NotifyProc(uint32_t id, void* p1, uint64_t p2, uint32_t, void* user)
{
    auto* self = static_cast<FileMgrWorker*>(user);
    if (!self)
        return false;
    FileMgrMsg msg;
    msg.id = id;
    msg.param1 = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p1));
    msg.param2 = static_cast<uint32_t>(p2);
    if (id == FILEMGR_MSG_SESSION)
        FileMgrLog("FileManagerNotify Add:%u,%u..\n", msg.param1, msg.param2);
    return self->Post(msg);
}

bool FileMgrWorker::Post(const FileMgrMsg& msg)
{
    if (msg.id == FILEMGR_MSG_SESSION)
    {
        std::lock_guard guard(m_gate->mutex);
        if (!m_gate->announced.insert(msg.param2 & 0xFFFF).second)
            return true; // the waiting notice drains this event too
    }
    {
        std::lock_guard guard(m_mutex);
        m_queue.push_back(msg);
    }
    m_wake.notify_one();
    return true;
}

void FileMgrWorker::Run()
{
    FileMgrLog("FileManager:ThreadProcEx.begin.\n");
    const std::shared_ptr<IMainThreadDispatcher> main = GetMainThreadDispatcher();
    std::unique_lock lock(m_mutex);
    while (!m_quit)
    {
        if (m_queue.empty())
        {
            m_wake.wait_for(lock, std::chrono::milliseconds(10));
            continue;
        }
        const FileMgrMsg msg = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        main->Post([gate = m_gate, msg] { gate->Run(msg); });
        lock.lock();
    }
}
