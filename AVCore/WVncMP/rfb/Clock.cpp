#include "rfb/Clock.h"

namespace rfb {

namespace {
class SystemClock : public Clock
{
public:
    time_t now() const override { return ::time(nullptr); }
};
} // namespace

const Clock* Clock::system()
{
    static const SystemClock clock;
    return &clock;
}

} // namespace rfb
