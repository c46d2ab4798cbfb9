// Caps lock on the test display, locked or unlocked as its key leaves it; kept apart from the
// tests so that X's macros stay out of Qt's way.
#pragma once

namespace meetingtest {

// False when the display cannot be reached.
bool SetCapsLockLocked(bool locked);

} // namespace meetingtest
