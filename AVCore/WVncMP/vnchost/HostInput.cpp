/*
 * Replays viewer events on the local display through the injector. SetMapping should run before
 * pointer events and again when the shared origin or step changes, since InjectPointer uses the
 * last mapping. Button state is remembered between calls so that only changes are injected.
 */
#include "vnchost/HostInput.h"

#include "vnchost/HostKeyTable.h"

#include <algorithm>

namespace vnchost
{
namespace
{

constexpr uint8_t kWheelUp = 0x08;
constexpr uint8_t kWheelDown = 0x10;
constexpr uint32_t kWheelUpButton = 4;
constexpr uint32_t kWheelDownButton = 5;

} // namespace

void HostInput::SetMapping(int32_t originX, int32_t originY, int32_t step)
{
    m_originX = originX;
    m_originY = originY;
    m_step = std::max(step, 1);
}

void HostInput::InjectKey(uint32_t keysym, bool down)
{
    m_injector.NudgeDisplayAwake();
    if (const auto key = LookUpHostKey(keysym))
        m_injector.Key(*key, down);
}

void HostInput::InjectPointer(uint8_t buttonMask, int32_t x, int32_t y)
{
    m_injector.NudgeDisplayAwake();
    if (buttonMask & (kWheelUp | kWheelDown))
    {
        for (const auto& [bit, button] :
             {std::pair{kWheelUp, kWheelUpButton}, std::pair{kWheelDown, kWheelDownButton}})
        {
            if (buttonMask & bit)
            {
                // A wheel step is a press and release of button 4 or 5. The return below leaves
                // m_buttons alone, so a button change in the same mask is picked up by the next
                // event without wheel bits.
                m_injector.Button(button, true);
                m_injector.Button(button, false);
            }
        }
        return;
    }
    // Moves first, so that a click lands at the new position. With origin 100 and step 2, x 50
    // becomes 200.
    m_injector.Motion(m_originX + x * m_step, m_originY + y * m_step);
    for (uint32_t bit = 0; bit < 3; ++bit)
    {
        const uint8_t flag = static_cast<uint8_t>(1U << bit);
        // With 1 held and mask 5, only bit 2 differs, so button 3 is pressed.
        if ((buttonMask ^ m_buttons) & flag)
            m_injector.Button(bit + 1, (buttonMask & flag) != 0);
    }
    m_buttons = buttonMask & 0x07;
}

} // namespace vnchost
