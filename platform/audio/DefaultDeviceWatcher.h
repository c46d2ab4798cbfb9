// Notice of the sound server's default devices changing: the user (or the desktop's sound
// settings) made another sink the default output or another source the default input. A watcher
// reports each change of either default exactly once, output before input when one server change
// moved both, for as long as the watcher object lives.
#pragma once

#include "platform/audio/ISoundServer.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

class IDefaultDeviceWatcher
{
public:
    // Called on the watcher's own thread, with no lock of the watcher held. The destructor
    // returns only once no call runs and none can follow.
    using Callback = std::function<void(SoundSide side)>;

    virtual ~IDefaultDeviceWatcher() = default;
};

// Subscribes to the server changes of the PulseAudio server the environment names (PULSE_SERVER,
// else the user's own) and compares the default sink's and source's names with those seen last.
// Null, with the reason in *problem when asked, when no server answers within a few seconds.
std::unique_ptr<IDefaultDeviceWatcher> StartPulseDefaultDeviceWatcher(IDefaultDeviceWatcher::Callback onChange,
                                                                       std::string* problem = nullptr);

// What the application starts its watcher with: the factory installed, else PulseAudio's.
using DefaultDeviceWatcherFactory =
    std::function<std::unique_ptr<IDefaultDeviceWatcher>(IDefaultDeviceWatcher::Callback onChange)>;
std::unique_ptr<IDefaultDeviceWatcher> StartDefaultDeviceWatcher(IDefaultDeviceWatcher::Callback onChange);
// An empty factory puts PulseAudio's back.
void SetDefaultDeviceWatcherFactory(DefaultDeviceWatcherFactory factory);

} // namespace platform
