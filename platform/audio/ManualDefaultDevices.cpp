/*
 * Installs a factory whose watchers only register their callback in a shared list, which Change
 * then calls in turn. The factory and each watcher hold that list through a shared pointer, so a
 * watcher may outlive the object that installed the factory and still unregister itself.
 */
#include "platform/audio/ManualDefaultDevices.h"

#include <algorithm>

namespace platform {

struct ManualDefaultDevices::Shared
{
    std::mutex mutex;
    std::vector<std::shared_ptr<IDefaultDeviceWatcher::Callback>> live;
    int started = 0;
};

namespace {

class ManualWatcher final : public IDefaultDeviceWatcher
{
public:
    ManualWatcher(std::shared_ptr<ManualDefaultDevices::Shared> shared, Callback onChange)
        : m_shared(std::move(shared)), m_callback(std::make_shared<Callback>(std::move(onChange)))
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->live.push_back(m_callback);
        // Not lowered when a watcher ends: start, destroy, start gives a StartCount of 2 and a
        // WatcherCount of 1.
        ++m_shared->started;
    }
    ~ManualWatcher() override
    {
        std::lock_guard lock(m_shared->mutex);
        auto& live = m_shared->live;
        // Compares pointers, because two std::function objects cannot be compared; each watcher
        // thus removes only its own entry.
        live.erase(std::remove(live.begin(), live.end(), m_callback), live.end());
    }

private:
    std::shared_ptr<ManualDefaultDevices::Shared> m_shared;
    std::shared_ptr<Callback> m_callback;
};

} // namespace

ManualDefaultDevices::ManualDefaultDevices() : m_shared(std::make_shared<Shared>())
{
    SetDefaultDeviceWatcherFactory([shared = m_shared](IDefaultDeviceWatcher::Callback onChange) {
        return std::unique_ptr<IDefaultDeviceWatcher>(std::make_unique<ManualWatcher>(shared, std::move(onChange)));
    });
}

ManualDefaultDevices::~ManualDefaultDevices()
{
    SetDefaultDeviceWatcherFactory({});
}

int ManualDefaultDevices::WatcherCount()
{
    std::lock_guard lock(m_shared->mutex);
    return static_cast<int>(m_shared->live.size());
}

int ManualDefaultDevices::StartCount()
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->started;
}

void ManualDefaultDevices::Change(SoundSide side)
{
    std::vector<std::shared_ptr<IDefaultDeviceWatcher::Callback>> live;
    {
        std::lock_guard lock(m_shared->mutex);
        // The copy keeps the loop intact when a callback starts another watcher; the new one is
        // first called at the next Change.
        live = m_shared->live;
    }
    // Called outside the lock, as the real watcher calls without one.
    for (const auto& callback : live)
        (*callback)(side);
}

} // namespace platform
