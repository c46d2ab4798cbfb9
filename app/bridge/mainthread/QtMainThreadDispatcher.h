// The application's hand-over of work to the main thread: the Qt implementation of the core's
// IMainThreadDispatcher. Tasks wait in a queue under a standard mutex and Qt only wakes the main
// thread (a queued invocation on an object that lives there), so a race checker that does not see
// Qt's own locks still sees every task change hands through that mutex.
//
// Make it on the main thread, with the QCoreApplication in place; that thread is its main thread.
// After Release (or destruction) nothing more runs: queued tasks are dropped, later posts are
// ignored, and a thread blocked in PostAndWait returns without its task having run.
#pragma once

#include "frameclient/MainThreadDispatcher.h"

#include <functional>
#include <memory>
#include <thread>

class QtMainThreadDispatcher final : public IMainThreadDispatcher
{
public:
    QtMainThreadDispatcher();
    ~QtMainThreadDispatcher() override;
    QtMainThreadDispatcher(const QtMainThreadDispatcher&) = delete;
    QtMainThreadDispatcher& operator=(const QtMainThreadDispatcher&) = delete;

    // Queues the task; tasks run one at a time on the main thread, in posting order.
    void Post(std::function<void()> task) override;
    // On the main thread the task runs at once; elsewhere the caller blocks until it has run on
    // the main thread (or was dropped by Release).
    void PostAndWait(std::function<void()> task) override;
    bool IsMainThread() const override;

    // Drops what is queued and refuses what comes later. Main thread only.
    void Release();

    struct Queue; // shared with the waker that runs on the main thread

private:
    std::shared_ptr<Queue> m_queue;
    const std::thread::id m_mainThread;
};

// Installs a Qt dispatcher as the process's hand-over (SetMainThreadDispatcher) and answers it.
// Main thread, with the QCoreApplication in place.
std::shared_ptr<QtMainThreadDispatcher> InstallQtMainThreadDispatcher();

// The one way the bridge hands work to the main thread: through the installed dispatcher, so the
// bridge's deliveries keep their order with the core's.
void postToMainThread(std::function<void()> task);
