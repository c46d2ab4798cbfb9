// Input into the local display: the keyboard and pointer events a remote viewer of the shared
// desktop sends. The X11 side injects through XTest; tests use a recording fake.
#pragma once

#include <cstdint>
#include <memory>

namespace platform
{

class IInputInjector
{
public:
    virtual ~IInputInjector() = default;
    // Presses or releases the key that carries keysym unshifted (a lower-case letter, a digit,
    // the unshifted symbol of a punctuation key, a function or modifier key's own keysym). A
    // keysym that no key of the keyboard map carries is dropped.
    virtual void Key(uint32_t keysym, bool down) = 0;
    // Moves the pointer to a position of the screen.
    virtual void Motion(int32_t x, int32_t y) = 0;
    // Presses or releases a pointer button (1 left, 2 middle, 3 right, 4 and 5 the wheel).
    virtual void Button(uint32_t button, bool down) = 0;
    // Counts as user activity: wakes a blanked screen before the input arrives.
    virtual void NudgeDisplayAwake() = 0;
};

// Injects into the display named by DISPLAY (or the one given) through XTest; none when the
// display cannot be opened or lacks the XTEST extension.
std::unique_ptr<IInputInjector> CreateX11InputInjector(const char* displayName = nullptr);

} // namespace platform
