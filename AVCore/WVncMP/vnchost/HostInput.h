// The viewers' keyboard and pointer input, turned into input of the local display. Positions
// arrive in frame-buffer coordinates and are mapped back by the inverse of the grab: the grab
// takes every step-th pixel of the screen from the share rectangle's origin on, so a position p
// is the screen's origin + p x step. Runs on the host thread only.
#pragma once

#include "platform/x11/InputInjector.h"

#include <cstdint>

namespace vnchost
{

class HostInput
{
public:
    explicit HostInput(platform::IInputInjector& injector) : m_injector(injector) {}

    // The screen position of frame-buffer (0, 0) and the grab's step on both axes (at least 1).
    void SetMapping(int32_t originX, int32_t originY, int32_t step);

    // Keys that are not in the key table are dropped.
    void InjectKey(uint32_t keysym, bool down);

    // RFB button mask: bits 0..2 the left, middle and right button, pressed or released as they
    // change; bit 3 one wheel step up, bit 4 one step down (the pointer does not move then).
    void InjectPointer(uint8_t buttonMask, int32_t x, int32_t y);

private:
    platform::IInputInjector& m_injector;
    int32_t m_originX = 0;
    int32_t m_originY = 0;
    int32_t m_step = 1;
    uint8_t m_buttons = 0; // bits 0..2 as last injected
};

} // namespace vnchost
