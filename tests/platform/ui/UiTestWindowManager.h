// What the window manager of the test display says on the root window, for the tests that run
// under one (kes_add_ui_test(... WINDOW_MANAGER), which starts openbox before the program).
#pragma once

#include <cstdint>

namespace uitest {

// A window manager has announced itself (_NET_SUPPORTING_WM_CHECK).
bool WindowManagerRunning();

// The X window the manager marks active (_NET_ACTIVE_WINDOW), 0 when none.
uint64_t ActiveWindow();

} // namespace uitest
