// The profile window as its controller sees it: the profile list, the name field with its two
// buttons, the profile form and the encoding list. Pop-up items carry their stored value as
// tag; the four key pop-ups are in modifier-preference order, so their item index is stored.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace viewerprefs
{

struct ButtonEmulationForm
{
    int64_t scenario = 0; // also the tab shown
    int64_t clickWhileHoldingModifier = 0;
    int64_t multiTapModifier = 0;
    int64_t multiTapCount = 0; // the stepper and its count text
    int64_t tapAndClickModifier = 0;
    double tapAndClickTimeout = 0.0;
    bool operator==(const ButtonEmulationForm&) const = default;
};

struct ProfileFormValues
{
    int64_t pixelFormat = 0; // tag of the selected matrix cell
    bool copyRect = false;
    std::array<ButtonEmulationForm, 2> buttons{}; // button 2, button 3
    // Selected item indices of the key pop-ups.
    int commandKey = 0;
    int controlKey = 0;
    int altKey = 0;
    int shiftKey = 0;
    bool operator==(const ProfileFormValues&) const = default;
};

class IProfileForm
{
public:
    virtual ~IProfileForm() = default;

    // The profile table: its selected row (-1 for none).
    virtual int SelectedProfileRow() const = 0;
    virtual void SelectProfileRow(int row) = 0;
    virtual void ReloadProfileTable() = 0;

    virtual std::string NameFieldText() const = 0;
    virtual void SetNameFieldText(const std::string& text) = 0;
    virtual void SetNewButtonEnabled(bool enabled) = 0;
    virtual void SetDeleteButtonEnabled(bool enabled) = 0;

    virtual ProfileFormValues FormValues() const = 0;
    virtual void ShowFormValues(const ProfileFormValues& values) = 0;

    // The encoding table: its selected row (-1 for none).
    virtual int SelectedEncodingRow() const = 0;
    virtual void ReloadEncodingTable() = 0;
};

} // namespace viewerprefs
