/*
 * Reads time from the operating system: calendar seconds from time(), and milliseconds from
 * CLOCK_MONOTONIC, which setting the date does not move.
 */
#include "WVncMP/rfb/Clock.h"

namespace rfb {

namespace {
class SystemClock : public Clock
{
public:
    time_t now() const override { return ::time(nullptr); }
    long long nowMs() const override
    {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        // 2 s and 500000000 ns give 2500.
        return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
};
} // namespace

const Clock* Clock::system()
{
    static const SystemClock clock;
    return &clock;
}

} // namespace rfb
