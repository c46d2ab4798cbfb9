// Wall-clock seconds for the server's time-outs and the blacklist. Tests install their own
// clock instead of sleeping through a time-out.
#pragma once

#include <ctime>

namespace rfb {

class Clock
{
public:
    virtual ~Clock() = default;
    // Seconds since the epoch.
    virtual time_t now() const = 0;
    // Milliseconds for measuring time-outs finer than a second; only differences count. The
    // system clock takes them from a clock that never jumps; a clock that knows only seconds
    // answers whole seconds.
    virtual long long nowMs() const { return static_cast<long long>(now()) * 1000; }

    // The system clock (time()).
    static const Clock* system();
};

} // namespace rfb
