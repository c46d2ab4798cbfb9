// One connection profile read into typed fields: the keysym each modifier key sends, the
// enabled encodings in order of preference and the mouse-button emulation. A snapshot: later
// edits of the store do not reach it.
#pragma once

#include "platform/defaults/PlistValue.h"

#include <array>
#include <cstdint>
#include <string>

namespace viewerprefs
{

class Profile
{
public:
    // The enabled-encoding slots; further enabled encodings are left out (logged).
    static constexpr size_t kMaxEnabledEncodings = 20;

    // keyThresholdSeconds stands in for a multi-tap delay or tap-and-click speed stored as 0.
    Profile(const platform::PlistValue& dictionary, const std::string& name,
            double keyThresholdSeconds);

    std::string ProfileName() const;
    // The profile's own copy of its dictionary, with "ProfileName" set.
    const platform::PlistValue& Info() const { return m_info; }

    uint32_t CommandKeyCode() const { return m_commandKeyCode; }
    uint32_t AltKeyCode() const { return m_altKeyCode; }
    uint32_t ShiftKeyCode() const { return m_shiftKeyCode; }
    uint32_t ControlKeyCode() const { return m_controlKeyCode; }

    // With copy-rectangle updates on, the first two slots hold 0 and count.
    uint16_t NumberOfEnabledEncodings() const { return m_numberOfEnabledEncodings; }
    // The encoding number in a slot; 0 outside the enabled ones.
    uint32_t EncodingAtIndex(size_t index) const;
    bool UseServerNativeFormat() const;

    int32_t Button2EmulationScenario() const { return m_buttonScenario[0]; }
    int32_t Button3EmulationScenario() const { return m_buttonScenario[1]; }
    // Per emulated button: 2, or 3 (any other number reads as 2).
    uint32_t ClickWhileHoldingModifierForButton(int button) const
    {
        return Button(button).clickWhileHoldingModifier;
    }
    uint32_t MultiTapModifierForButton(int button) const { return Button(button).multiTapModifier; }
    double MultiTapDelayForButton(int button) const { return Button(button).multiTapDelay; }
    uint32_t MultiTapCountForButton(int button) const { return Button(button).multiTapCount; }
    uint32_t TapAndClickModifierForButton(int button) const
    {
        return Button(button).tapAndClickModifier;
    }
    double TapAndClickButtonSpeedForButton(int button) const
    {
        return Button(button).tapAndClickButtonSpeed;
    }
    double TapAndClickTimeoutForButton(int button) const
    {
        return Button(button).tapAndClickTimeout;
    }

private:
    struct ButtonEmulation
    {
        uint32_t clickWhileHoldingModifier = 0;
        uint32_t multiTapModifier = 0;
        double multiTapDelay = 0.0;
        uint32_t multiTapCount = 0;
        uint32_t tapAndClickModifier = 0;
        double tapAndClickButtonSpeed = 0.0;
        double tapAndClickTimeout = 0.0;
    };

    const ButtonEmulation& Button(int button) const { return m_buttons[button == 3 ? 1 : 0]; }
    void ReadEncodings();
    void ReadButton(int button, double keyThresholdSeconds);

    platform::PlistValue m_info;
    uint32_t m_commandKeyCode = 0;
    uint32_t m_altKeyCode = 0;
    uint32_t m_shiftKeyCode = 0;
    uint32_t m_controlKeyCode = 0;
    uint16_t m_numberOfEnabledEncodings = 0;
    std::array<uint32_t, kMaxEnabledEncodings> m_enabledEncodings{};
    std::array<int32_t, 2> m_buttonScenario{};
    std::array<ButtonEmulation, 2> m_buttons{};
};

} // namespace viewerprefs
