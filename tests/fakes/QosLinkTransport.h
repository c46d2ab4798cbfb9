// The QoS clients' message callback over a simulated one-way path: every message and data unit
// goes onto the link stamped with the manual clock's time, to come out when the link lets it.
#pragma once

#include "LossyLink.h"

#include "avqostransfer/AVQosTypes.h"
#include "avqostransfer/QosClock.h"

namespace kestest {

class QosLinkTransport final : public IAVQosMsgCallback
{
public:
    QosLinkTransport(LossyLink& link, const avqos_transfer::ManualQosClock& clock) : m_link(link), m_clock(clock) {}

    int SendQosMsg(const uint8_t* d, uint32_t n, const char*, const char*) override
    {
        m_link.Submit(d, n, m_clock.Now());
        return 0;
    }
    int SendDataUnit(uint8_t, const uint8_t* d, uint32_t n, const char*, const char*) override
    {
        m_link.Submit(d, n, m_clock.Now());
        return 0;
    }

private:
    LossyLink& m_link;
    const avqos_transfer::ManualQosClock& m_clock;
};

} // namespace kestest
