// Whether this process could reach a D-Bus session bus at all, answered from the environment
// alone, without loading a D-Bus library or connecting. GLib, which every bus client here goes
// through, finds the session bus in three ways, in this order: the address in
// DBUS_SESSION_BUS_ADDRESS, the socket "bus" in the runtime folder (XDG_RUNTIME_DIR, else the
// cache folder), and a bus that dbus-launch starts for the X display. Where none of them can
// apply, every call on the session bus fails at once; true only means a call may get through.
#pragma once

namespace platform
{

bool SessionBusMayBeReachable();

} // namespace platform
