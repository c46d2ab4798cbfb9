// What the window manager of the test display says on the root window, for the tests that run
// under one (kes_add_ui_test(... WINDOW_MANAGER), which starts openbox before the program), and
// a window of another application for them.
#pragma once

#include <cstdint>
#include <memory>

namespace uitest {

// A window manager has announced itself (_NET_SUPPORTING_WM_CHECK).
bool WindowManagerRunning();

// The X window the manager marks active (_NET_ACTIVE_WINDOW), 0 when none.
uint64_t ActiveWindow();

// The manager has iconified the X window (its WM_STATE says IconicState).
bool Iconic(uint64_t window);

// A window of another X client than the program's own: another application, to the window
// manager and to Qt. Shown while it lives.
class ForeignWindow
{
public:
    ForeignWindow();
    ~ForeignWindow();
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    // Has the window manager activate the window, as a person's click on it would; true once
    // it is the active window.
    bool Activate();
    // True once the window manager has done everything asked of it before the call: it is
    // asked to mark this window as kept above others (or no longer), and takes requests in
    // order.
    bool Barrier();
    uint64_t Id() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace uitest
