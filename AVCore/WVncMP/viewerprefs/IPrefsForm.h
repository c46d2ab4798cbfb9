// The preferences window as its controller sees it: the controls it sets when the window is
// first shown. The window's actions call the controller with the control's value.
#pragma once

namespace viewerprefs
{

class IPrefsForm
{
public:
    virtual ~IPrefsForm() = default;

    virtual double FrontInverseSliderMaximum() const = 0;
    virtual double OtherInverseSliderMaximum() const = 0;
    virtual void SetFrontInverseSlider(double value) = 0;
    virtual void SetOtherInverseSlider(double value) = 0;
    virtual void SetAutoscrollSlider(double value) = 0;
    virtual void SetFullscreenScrollbarsChecked(bool on) = 0;
    virtual void SetFullscreenWarningChecked(bool on) = 0;
    virtual void BringToFront() = 0;
};

} // namespace viewerprefs
