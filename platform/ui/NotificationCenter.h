// Named notifications, posted with an object and user information and delivered to every
// observer of that name, in the order the observers were added, always on the main thread.
// A post on the main thread is delivered before Post returns; a post from another thread is
// handed to the main thread's event loop and delivered there in posting order.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform::ui {

struct Notification
{
    QString name;
    // The poster, for observers that watch one object only; compared, never dereferenced.
    const void* object = nullptr;
    QVariantMap userInfo;
};

class NotificationCenter;

// Keeps one observation alive; destroying it (or calling Reset) removes the observer, also
// from inside a delivery. An observation may outlive its centre.
class Observation
{
public:
    Observation() = default;
    Observation(Observation&& other) noexcept;
    Observation& operator=(Observation&& other) noexcept;
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;
    ~Observation();

    void Reset();
    bool Active() const { return m_id != 0; }

private:
    friend class NotificationCenter;
    Observation(std::weak_ptr<NotificationCenter*> center, uint64_t id) : m_center(std::move(center)), m_id(id) {}

    std::weak_ptr<NotificationCenter*> m_center;
    uint64_t m_id = 0;
};

class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The program's centre.
    static NotificationCenter& Default();

    // Observes notifications of that name, of every poster when object is null, else of that
    // poster only. Main thread only. The handler runs while the returned Observation lives.
    [[nodiscard]] Observation Observe(const QString& name, const void* object, Handler handler);

    // From any thread; delivery is always on the main thread.
    void Post(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});

private:
    friend class Observation;
    struct Observer
    {
        uint64_t id;
        QString name;
        const void* object;
        std::shared_ptr<Handler> handler;
    };

    void Deliver(const Notification& notification);
    void Remove(uint64_t id);

    std::vector<Observer> m_observers;
    uint64_t m_nextId = 1;
    // What observations reach the centre through; it empties when the centre goes.
    std::shared_ptr<NotificationCenter*> m_self;
    // Carries posts of other threads to the main thread; dies with the centre, so a post that
    // arrives after the centre is gone is dropped with it.
    std::unique_ptr<QObject> m_mainThreadContext;
};

} // namespace platform::ui
