// One queued 10 ms frame of far-end reference audio and the millisecond tick it was queued at.
#pragma once

#include "wbase/WFlexBuffer.h"

#include <cstdint>

namespace waudio {

class CAECBuffer : public WBASELIB::WFlexBuffer
{
public:
    explicit CAECBuffer(uint32_t size = 0) : WBASELIB::WFlexBuffer(size) {}

    uint32_t m_tick = 0;
};

} // namespace waudio
