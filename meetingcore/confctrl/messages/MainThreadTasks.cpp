/*
 * Keeps tasks under a lock until their id is called, then runs each one once. AddTask takes
 * ownership and stores the raw pointer in the list, with an optional second entry in the id index.
 * OnMessage takes the task out of both under the lock, then runs or destroys it after the lock is
 * released.
 */
#include "meetingcore/confctrl/messages/MainThreadTasks.h"

#include <algorithm>
#include <cstdio>

CMainThreadWndProcess& CMainThreadWndProcess::GetInstance()
{
    static CMainThreadWndProcess instance;
    return instance;
}

void CMainThreadWndProcess::AddTask(std::unique_ptr<CMainThreadTask> task, bool indexed)
{
    if (!task)
        return;
    WBASELIB::WAutoLock guard(&m_lock);
    CMainThreadTask* raw = task.release();
    m_tasks.push_back(raw);
    // A second indexed task with the same id replaces the first in the index, but both stay in the
    // list. With two tasks of id 7, the first call runs the newer through the index and the next
    // finds the older by the scan.
    if (indexed)
        m_index[raw->Id()] = raw;
}

bool CMainThreadWndProcess::OnMessage(void* /*context*/, uint32_t msgID, uint32_t taskID, uint64_t /*ignored*/)
{
    if (msgID != kRunTaskMsg || taskID == 0)
        return false;
    CMainThreadTask* task = nullptr;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        auto indexed = m_index.find(taskID);
        if (indexed != m_index.end())
            task = indexed->second;
        else
        {
            auto found = std::find_if(m_tasks.begin(), m_tasks.end(),
                                      [taskID](CMainThreadTask* t) { return t->Id() == taskID; });
            if (found != m_tasks.end())
                task = *found;
        }
        if (task)
        {
            // Taken out before it runs, so that the task may register others without our lock.
            m_tasks.remove(task);
            if (indexed != m_index.end())
                m_index.erase(indexed);
        }
    }
    // A cancelled task has already left the list, so it is destroyed here without running; for an
    // unknown id the delete acts on null and does nothing.
    if (!task || task->IsCancelled())
    {
        std::printf("CMainThreadWndProcess::OnMessage Not Found Task .");
        std::fflush(stdout);
        delete task;
        return false;
    }
    std::unique_ptr<CMainThreadTask> owned(task);
    owned->Run();
    return true;
}

void RunOnUiThreadHelper::runOnUiThread(const std::vector<UiThreadArg>& args)
{
    if (args.size() != 3)
        return;
    // Runs the task directly on the calling thread, with no queueing, so the caller must already
    // be on the main thread. Numbers 101 and 7 run task 7.
    CMainThreadWndProcess::GetInstance().OnMessage(args[2].object, static_cast<uint32_t>(args[0].number),
                                                   static_cast<uint32_t>(args[1].number));
}
