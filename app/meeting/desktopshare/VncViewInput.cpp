#include "meeting/desktopshare/VncViewInput.h"

#include "bridge/mainthread/QtInputTimers.h"
#include "meeting/desktopshare/VncKeyEquivalents.h"

#include "viewerinput/EventFilter.h"
#include "viewerprefs/PrefController.h"
#include "viewerprefs/Profile.h"

namespace meeting::vncqt {

namespace {

namespace vi = ::vncview::input;
namespace vp = ::viewerprefs;

vi::IInputTimers& Timers()
{
    // Stateless: one serves every view, and it outlives them all.
    static QtInputTimers timers;
    return timers;
}

const vp::Profile& DefaultProfile()
{
    static const vp::Profile profile(platform::PlistValue(vp::PrefController::DefaultProfileDictionary()),
                                     "Default", 0.5);
    return profile;
}

} // namespace

std::unique_ptr<vi::EventFilter> MakeViewEventFilter(::vncview::view::VncView& view)
{
    const vp::Profile& profile = DefaultProfile();
    // A key bound to a menu item runs the item and never reaches the remote desktop.
    auto filter = std::make_unique<vi::EventFilter>(Timers(), profile, &ViewerKeyEquivalents());
    // The filter takes only the scenarios from its profile; the gestures' keys and times come
    // from the same profile, or no gesture would ever match.
    for (const int button : {2, 3})
    {
        filter->SetClickWhileHoldingModifier(profile.ClickWhileHoldingModifierForButton(button), button);
        filter->SetMultiTapModifier(profile.MultiTapModifierForButton(button), button);
        filter->SetMultiTapDelay(profile.MultiTapDelayForButton(button), button);
        filter->SetMultiTapCount(profile.MultiTapCountForButton(button), button);
        filter->SetTapAndClickModifier(profile.TapAndClickModifierForButton(button), button);
        filter->SetTapAndClickButtonSpeed(profile.TapAndClickButtonSpeedForButton(button), button);
        filter->SetTapAndClickTimeout(profile.TapAndClickTimeoutForButton(button), button);
    }
    filter->SetView(&view);
    // Caps lock may be on already: the first key tells the remote side.
    filter->ApplicationDidBecomeActive();
    return filter;
}

} // namespace meeting::vncqt
