// What the host component needs of the local desktop, in one set so that tests can hand in
// stand-ins: the screen's size, the shared picture, input injection, the changed areas, the
// keep-awake hold while a share runs, and the picture of GetImage, which is taken on the
// caller's thread and so has parts (and an X connection) of its own.
#pragma once

#include "platform/KeepAwake.h"
#include "platform/x11/DamageSource.h"
#include "platform/x11/InputInjector.h"
#include "platform/x11/ScreenGeometry.h"
#include "vnchost/HostScreenSource.h"

#include <functional>
#include <memory>

namespace vnchost {

struct HostPlatform
{
    // Host thread: the display's size for the share rectangle, the shared picture, injection
    // and the changed areas. Any may be none (nothing is shared, injected or marked then).
    std::unique_ptr<platform::IScreenGeometry> geometry;
    std::unique_ptr<HostScreenSource> screen;
    std::unique_ptr<platform::IInputInjector> injector;
    std::unique_ptr<platform::IDamageSource> damage;
    // Caller's thread: taken at StartHost, dropped at StopHost.
    std::function<std::unique_ptr<platform::IKeepAwake>()> keepAwake;
    // Caller's thread: GetImage's screen size and grabber of the whole screen.
    std::unique_ptr<platform::IScreenGeometry> imageGeometry;
    HostScreenSource::GrabberFactory imageGrabbers;
};

// The X11 parts on the display named by DISPLAY and keep-awake over D-Bus.
HostPlatform CreateX11HostPlatform();

} // namespace vnchost
