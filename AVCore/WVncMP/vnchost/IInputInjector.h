// Where the host's remote input ends up: the local display's keyboard and pointer. The X11 side
// injects through XTest; the tests use a recording fake.
#pragma once

#include <cstdint>

namespace vnchost {

class IInputInjector
{
public:
    virtual ~IInputInjector() = default;
    // Presses or releases the key that carries keysym unshifted (a lower-case letter, a digit,
    // the unshifted symbol of a punctuation key, a function or modifier key's own keysym).
    virtual void Key(uint32_t keysym, bool down) = 0;
    // Moves the pointer to a position of the screen.
    virtual void Motion(int32_t x, int32_t y) = 0;
    // Presses or releases a pointer button (1 left, 2 middle, 3 right, 4 and 5 the wheel).
    virtual void Button(uint32_t button, bool down) = 0;
    // Counts as user activity: wakes a blanked screen before the input arrives.
    virtual void NudgeDisplayAwake() = 0;
};

} // namespace vnchost
