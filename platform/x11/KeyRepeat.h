// The keyboard's auto-repeat delay: how long a key is held before it repeats. The viewer takes
// it as the longest tap of its mouse-button emulation, as the desktop's own notion of "a
// moment of holding a key".
#pragma once

#include <memory>
#include <optional>

namespace platform
{

class IKeyRepeat
{
public:
    virtual ~IKeyRepeat() = default;
    // The delay in milliseconds; none when no display can be reached.
    virtual std::optional<unsigned> DelayMilliseconds() = 0;
};

// Seconds for a delay, or for the X server's built-in default (660 ms) when there is none.
double KeyRepeatSeconds(IKeyRepeat& source);

// Reads the XKB controls of the display named by DISPLAY (or the one given) each time it is
// asked, so a delay the user changes is seen by the next profile read.
std::unique_ptr<IKeyRepeat> CreateX11KeyRepeat(const char* displayName = nullptr);

// A fixed answer, for tests of the code that asks.
class FixedKeyRepeat final : public IKeyRepeat
{
public:
    explicit FixedKeyRepeat(std::optional<unsigned> delay) : m_delay(delay) {}
    std::optional<unsigned> DelayMilliseconds() override { return m_delay; }

private:
    std::optional<unsigned> m_delay;
};

} // namespace platform
