// Input a viewer sends: keys, pointer and clipboard. Every operation does nothing by default.
#pragma once

#include "WVncMP/rfb/Rect.h"

#include <cstdint>

namespace rfb {

class InputHandler
{
public:
    virtual ~InputHandler() = default;
    virtual void keyEvent(uint32_t /*key*/, bool /*down*/) {}
    virtual void pointerEvent(const Point& /*pos*/, int /*buttonMask*/) {}
    // text holds len bytes followed by a terminating zero.
    virtual void clientCutText(const char* /*text*/, int /*len*/) {}
};

} // namespace rfb
