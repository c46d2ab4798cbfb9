/*
 * Assembles the X11 parts of the host, giving image grabs a geometry and grabber factory separate
 * from those of the shared picture.
 */
#include "vnchost/HostPlatform.h"

#include "platform/x11/ScreenCapture.h"

namespace vnchost {

HostPlatform CreateX11HostPlatform()
{
    HostPlatform parts;
    parts.geometry = platform::CreateX11WatchedScreenGeometry();
    parts.screen = HostScreenSource::CreateX11();
    parts.injector = platform::CreateX11InputInjector();
    parts.damage = platform::CreateX11DamageSource();
    // Stored as a factory: the keep-awake hold is requested only when this is called.
    parts.keepAwake = [] { return platform::CreateKeepAwake("Sharing the desktop"); };
    parts.imageGeometry = platform::CreateX11ScreenGeometry();
    parts.imageGrabbers = [](const platform::ScreenRect& rect) { return platform::CreateX11ScreenGrabber(rect); };
    return parts;
}

} // namespace vnchost
