// The system clock behind IQosClock.
#include "avqostransfer/QosClock.h"

#include "wbase/WClock.h"

namespace avqos_transfer {

namespace {
class SystemClock final : public IQosClock
{
public:
    uint32_t Now() const override { return WBASELIB::GetTickCount(); }
};
} // namespace

const IQosClock& SystemQosClock()
{
    static const SystemClock clock;
    return clock;
}

} // namespace avqos_transfer
