// Default devices that change when a test says, for the users of the default-device watcher:
// while it lives, the watchers the application starts are its own, and Change reports a change
// to every one of them on the calling thread.
#pragma once

#include "platform/audio/DefaultDeviceWatcher.h"

#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class ManualDefaultDevices
{
public:
    // Installs itself as the watcher factory; the destructor puts PulseAudio's back.
    ManualDefaultDevices();
    ~ManualDefaultDevices();
    ManualDefaultDevices(const ManualDefaultDevices&) = delete;
    ManualDefaultDevices& operator=(const ManualDefaultDevices&) = delete;

    // Watchers started and not yet destroyed.
    int WatcherCount();
    // Watchers started since this object was made.
    int StartCount();
    void Change(SoundSide side);

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace platform
