// The hand-over of work to the main thread. Every event a component gets on another thread
// that must be handled on the main thread is posted through this interface; the application
// installs one that queues to its UI loop, and until then (and in tests) a pumpable loop stands
// in: whoever plays the main thread calls Pump.
#pragma once

#include "frameclient/Inbox.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class IMainThreadDispatcher
{
public:
    // Queues the task for the main thread and returns at once; tasks run in posting order.
    virtual void Post(std::function<void()> task) = 0;
    // Runs the task on the main thread and returns when it has run: directly when called there.
    virtual void PostAndWait(std::function<void()> task) = 0;
    virtual bool IsMainThread() const = 0;
    virtual ~IMainThreadDispatcher() = default;
};

// The default dispatcher: an inbox that the owning thread empties with Pump. Pump may be called
// from inside a task (a nested loop); tasks still run one at a time in posting order.
class PumpedMainLoop : public IMainThreadDispatcher
{
public:
    PumpedMainLoop();

    void Post(std::function<void()> task) override;
    void PostAndWait(std::function<void()> task) override;
    bool IsMainThread() const override;

    // Makes the calling thread the loop's main thread.
    void BindToCurrentThread();
    // Runs the queued tasks, those queued meanwhile included, until the queue is empty.
    // Returns how many ran.
    size_t Pump();
    // Pumps until `done` holds or the time is up; waits for posts in between. Returns `done`.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    size_t Pending() const;

private:
    mutable std::mutex m_mutex; // guards the owner
    mutable frameclient::Inbox<std::function<void()>> m_tasks;
    std::thread::id m_owner;
};

// The process-wide dispatcher: the installed one, else a PumpedMainLoop bound to the first
// thread that asks (the main thread, in a program that starts the core from there).
std::shared_ptr<IMainThreadDispatcher> GetMainThreadDispatcher();
// Replaces the dispatcher (null restores the default loop). Posts already queued stay with the
// old dispatcher.
void SetMainThreadDispatcher(std::shared_ptr<IMainThreadDispatcher> dispatcher);
// The default loop, for tests and for programs that pump it themselves.
PumpedMainLoop& DefaultMainLoop();
