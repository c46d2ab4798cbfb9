#include "platform/ui/QueuedCall.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>

#include <deque>
#include <mutex>
#include <utility>

namespace platform::ui {
namespace {

class CallQueue final : public QObject
{
public:
    void Push(QObject* receiver, std::function<void()> call)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.push_back({QPointer<QObject>(receiver), std::move(call)});
        if (m_wakePending)
            return;
        m_wakePending = true;
        // The wake carries nothing: Qt reads its type and frees it in its own code, and the
        // calls travel through the queue.
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

protected:
    // Qt's event dispatch, not this object, tells the wake apart, so nothing of the event
    // allocated on the queueing thread is read here.
    void customEvent(QEvent*) override
    {
        for (;;)
        {
            Pending next;
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                // Calls queued while one runs wake the main thread again, so a nested event
                // loop inside a call (a modal window) still gets them.
                m_wakePending = false;
                if (m_calls.empty())
                    return;
                next = std::move(m_calls.front());
                m_calls.pop_front();
            }
            if (next.receiver)
                next.call();
        }
    }

private:
    struct Pending
    {
        QPointer<QObject> receiver;
        std::function<void()> call;
    };

    std::mutex m_mutex;
    std::deque<Pending> m_calls;
    bool m_wakePending = false;
};

CallQueue& Queue()
{
    // Made by whichever thread queues first and handed to the main thread; kept for the
    // process's life, as calls may be queued until its end.
    static CallQueue* const queue = [] {
        auto* made = new CallQueue;
        made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return *queue;
}

} // namespace

void QueueCall(QObject* receiver, std::function<void()> call)
{
    if (!receiver || !call)
        return;
    Queue().Push(receiver, std::move(call));
}

} // namespace platform::ui
