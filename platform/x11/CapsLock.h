// Whether caps lock is locked on the keyboard of an X display: the toolkit's modifiers do not
// carry it, and a viewer that types on a remote desktop must tell that desktop.
#pragma once

#include <optional>

namespace platform
{

// Asks the display named by DISPLAY (or the one given) each time; none when it cannot be
// reached.
std::optional<bool> X11CapsLockLocked(const char* displayName = nullptr);

} // namespace platform
