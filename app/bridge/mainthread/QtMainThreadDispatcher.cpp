#include "bridge/mainthread/QtMainThreadDispatcher.h"

#include <QMetaObject>
#include <QObject>

#include <deque>
#include <future>
#include <mutex>
#include <utility>

struct QtMainThreadDispatcher::Queue
{
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    // A wake is on its way to the main thread; posts meanwhile need no other.
    bool wakePending = false;
    bool released = false;
    // Lives on the main thread; null once released.
    QObject* waker = nullptr;
    // Main thread only: how many drains are on the stack (a task may run a nested event loop).
    int draining = 0;
};

namespace {

// The object the main thread is woken through. The wake carries nothing: the tasks travel
// through the queue, so Qt's hand-over needs no ordering of its own.
class MainThreadWaker final : public QObject
{
    Q_OBJECT

public:
    explicit MainThreadWaker(std::shared_ptr<QtMainThreadDispatcher::Queue> queue) : m_queue(std::move(queue)) {}

public Q_SLOTS:
    void drain()
    {
        // A task may release the dispatcher and so delete this object: only the local queue
        // is touched after a task has run.
        const std::shared_ptr<QtMainThreadDispatcher::Queue> queue = m_queue;
        ++queue->draining;
        for (;;)
        {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> guard(queue->mutex);
                // Posts made while a task runs wake the main thread again, so a nested event
                // loop inside a task still gets them.
                queue->wakePending = false;
                if (queue->released || queue->tasks.empty())
                    break;
                task = std::move(queue->tasks.front());
                queue->tasks.pop_front();
            }
            task();
        }
        --queue->draining;
    }

private:
    std::shared_ptr<QtMainThreadDispatcher::Queue> m_queue;
};

} // namespace

QtMainThreadDispatcher::QtMainThreadDispatcher()
    : m_queue(std::make_shared<Queue>()), m_mainThread(std::this_thread::get_id())
{
    m_queue->waker = new MainThreadWaker(m_queue);
}

QtMainThreadDispatcher::~QtMainThreadDispatcher()
{
    Release();
}

void QtMainThreadDispatcher::Post(std::function<void()> task)
{
    if (!task)
        return;
    std::function<void()> refused;
    {
        std::lock_guard<std::mutex> guard(m_queue->mutex);
        if (m_queue->released)
        {
            // Freed outside the lock: what the task holds may post again when it goes.
            refused = std::move(task);
        }
        else
        {
            m_queue->tasks.push_back(std::move(task));
            if (!m_queue->wakePending)
            {
                m_queue->wakePending = true;
                // Made under the queue's lock, so the main thread's drain, which takes the
                // lock first, is ordered after everything this wake was built from.
                QMetaObject::invokeMethod(m_queue->waker, "drain", Qt::QueuedConnection);
            }
        }
    }
}

void QtMainThreadDispatcher::PostAndWait(std::function<void()> task)
{
    if (!task)
        return;
    if (IsMainThread())
    {
        {
            std::lock_guard<std::mutex> guard(m_queue->mutex);
            if (m_queue->released)
                return;
        }
        task();
        return;
    }
    // A task dropped by Release breaks its promise, which ends the wait as well.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    // Only the task holds the promise, so dropping the task breaks it.
    Post([task = std::move(task), done = std::move(done)] {
        task();
        done->set_value();
    });
    finished.wait();
}

bool QtMainThreadDispatcher::IsMainThread() const
{
    return std::this_thread::get_id() == m_mainThread;
}

void QtMainThreadDispatcher::Release()
{
    std::deque<std::function<void()>> dropped;
    QObject* waker = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_queue->mutex);
        m_queue->released = true;
        dropped.swap(m_queue->tasks);
        waker = std::exchange(m_queue->waker, nullptr);
    }
    // Outside the lock: a dropped task's captures may post, and waiters wake here.
    dropped.clear();
    if (!waker)
        return;
    // The waker is deleted on its own thread and never under its own running drain.
    if (IsMainThread() && m_queue->draining == 0)
        delete waker;
    else
        waker->deleteLater();
}

std::shared_ptr<QtMainThreadDispatcher> InstallQtMainThreadDispatcher()
{
    auto dispatcher = std::make_shared<QtMainThreadDispatcher>();
    SetMainThreadDispatcher(dispatcher);
    return dispatcher;
}

void postToMainThread(std::function<void()> task)
{
    GetMainThreadDispatcher()->Post(std::move(task));
}

#include "QtMainThreadDispatcher.moc"
