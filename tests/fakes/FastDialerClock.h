// A dialer clock some times faster than real time (at 10, a 5 s pause takes 500 ms), with the
// network's own pace left as it is: lets tests run the session layer's connect and reconnect
// schedules without waiting them out.
#pragma once

#include "sessionmanager/dialers/sessiondialerthread.h"
#include "wbase/WClock.h"

#include <algorithm>
#include <cstdint>

class FastDialerClock final : public IDialerClock
{
public:
    explicit FastDialerClock(uint32_t scale) : m_scale(scale) {}
    uint32_t Now() override { return WBASELIB::GetMilliseconds() * m_scale; }
    uint32_t RealWaitMs(uint32_t dwMs) override { return std::max<uint32_t>(dwMs / m_scale, 1); }

private:
    const uint32_t m_scale;
};
