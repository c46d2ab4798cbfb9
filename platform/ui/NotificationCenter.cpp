// The notification centre: a list of observers walked on the main thread.
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/QueuedCall.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace platform::ui {

Observation::Observation(Observation&& other) noexcept : m_center(std::move(other.m_center)), m_id(other.m_id)
{
    // The source is emptied so that its destructor does not remove the observer that now belongs
    // to this object.
    other.m_center.reset();
    other.m_id = 0;
}

Observation& Observation::operator=(Observation&& other) noexcept
{
    if (this != &other)
    {
        // The observation held so far ends first; overwriting its id would leave that observer
        // registered with no handle to remove it.
        Reset();
        m_center = std::move(other.m_center);
        m_id = other.m_id;
        other.m_center.reset();
        other.m_id = 0;
    }
    return *this;
}

Observation::~Observation()
{
    Reset();
}

void Observation::Reset()
{
    // The lock fails once the centre is gone, and an id of 0 means nothing is held, so a second
    // Reset does nothing.
    if (const std::shared_ptr<NotificationCenter*> center = m_center.lock(); center && m_id != 0)
        (*center)->Remove(m_id);
    m_center.reset();
    m_id = 0;
}

NotificationCenter::NotificationCenter()
    : m_self(std::make_shared<NotificationCenter*>(this)), m_mainThreadContext(std::make_unique<QObject>())
{
    // The centre may be created on another thread; moving the context makes its thread the
    // application's, which Post compares against. With no application yet, it stays on the
    // creating thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        m_mainThreadContext->moveToThread(app->thread());
}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::Default()
{
    // Allocated once and never deleted, so it can still be reached while static objects are
    // destroyed at exit.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

Observation NotificationCenter::Observe(const QString& name, const void* object, Handler handler)
{
    // Ids start at 1 and are not reused, which leaves 0 free to mark an empty Observation.
    const uint64_t id = m_nextId++;
    m_observers.push_back({id, name, object, std::make_shared<Handler>(std::move(handler))});
    return Observation(m_self, id);
}

void NotificationCenter::Post(const QString& name, const void* object, const QVariantMap& userInfo)
{
    Notification notification{name, object, userInfo};
    if (QThread::currentThread() == m_mainThreadContext->thread())
    {
        Deliver(notification);
        return;
    }
    // The notification is captured by value, since the caller's name and user information may be
    // gone by the time it is delivered.
    platform::ui::QueueCall(m_mainThreadContext.get(), [this, notification] { Deliver(notification); });
}

void NotificationCenter::Deliver(const Notification& notification)
{
    // Handlers may add or remove observers: walk a snapshot of the ids present now, and skip
    // those removed by an earlier handler of the same delivery.
    std::vector<uint64_t> ids;
    for (const Observer& observer : m_observers)
    {
        // An observer with a null object hears every poster; one bound to an object does not hear
        // a post whose object is null. An observer added by a handler waits for the next post.
        if (observer.name == notification.name && (!observer.object || observer.object == notification.object))
            ids.push_back(observer.id);
    }
    for (uint64_t id : ids)
    {
        // Looked up by id each time, because a handler that adds or removes observers invalidates
        // iterators into the vector.
        auto it = std::find_if(m_observers.begin(), m_observers.end(),
                               [id](const Observer& observer) { return observer.id == id; });
        if (it == m_observers.end())
            continue;
        // Held by the delivery, so a handler that removes itself keeps running.
        std::shared_ptr<Handler> handler = it->handler;
        (*handler)(notification);
    }
}

void NotificationCenter::Remove(uint64_t id)
{
    std::erase_if(m_observers, [id](const Observer& observer) { return observer.id == id; });
}

} // namespace platform::ui
