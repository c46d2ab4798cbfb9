// A small main-thread task runner: tasks are registered by id from any thread and run (or, when
// cancelled, just destroyed) when the main thread is told to run that id.
#pragma once

#include "wbase/WLock.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

class CMainThreadTask
{
public:
    explicit CMainThreadTask(uint32_t id) : m_id(id) {}
    virtual ~CMainThreadTask() = default;
    virtual void Run() = 0;

    uint32_t Id() const { return m_id; }
    void Cancel() { m_cancelled = 1; }
    bool IsCancelled() const { return m_cancelled != 0; }

private:
    uint32_t m_id;
    int32_t m_cancelled = 0;
};

class CMainThreadWndProcess
{
public:
    static constexpr uint32_t kRunTaskMsg = 101;

    static CMainThreadWndProcess& GetInstance();

    // Any thread. With `indexed`, the task is found through the id index, else by a scan.
    void AddTask(std::unique_ptr<CMainThreadTask> task, bool indexed);
    // Main thread: runs the task of that id unless cancelled, then removes and destroys it.
    // True when it ran. Only message 101 with a non-zero task id is handled.
    bool OnMessage(void* context, uint32_t msgID, uint32_t taskID, uint64_t ignored = 0);

private:
    WBASELIB::WLock m_lock;
    std::list<CMainThreadTask*> m_tasks;
    std::map<uint32_t, CMainThreadTask*> m_index;
};

// One value of the array handed to RunOnUiThreadHelper.
struct UiThreadArg
{
    uint64_t number = 0;
    void* object = nullptr;
};

class RunOnUiThreadHelper
{
public:
    // (message id, task id, context): anything but exactly three elements is ignored.
    static void runOnUiThread(const std::vector<UiThreadArg>& args);
};
