/*
 * Gives typed access to the viewer's preferences in the user defaults. Construction registers the
 * fallback values first and then brings older stored data up to the current version. After that,
 * getters read the defaults on each call and setters write straight to them, so no preference is
 * cached here. The preferences form is filled from the defaults when first shown, and its slider
 * and checkbox changes come back through the handlers at the end.
 */
#include "viewerprefs/PrefController.h"

#include "viewerprefs/IPrefsForm.h"
#include "viewerprefs/PrefKeys.h"
#include "viewerprefs/PrefsMigration.h"
#include "viewerprefs/ProfileKeys.h"
#include "viewerprefs/ProfileTables.h"
#include "viewerprefs/StringTable.h"

#include "log/Log.h"

#include <cmath>

namespace viewerprefs
{

using platform::PlistValue;

namespace
{

constexpr int64_t kCurrentVersion = 2;

} // namespace

// The localized profile name is set before the body runs, because registration and migration both
// use it as the name of the default profile.
PrefController::PrefController(platform::UserDefaults& defaults, const StringTable& strings)
    : m_defaults(defaults), m_defaultProfileName(strings.Localized(keys::kDefaultProfileNameString))
{
    RegisterDefaults();
    const int64_t version = m_defaults.Integer(keys::kVersion);
    // The steps build on each other: version 0 has its profiles migrated and then its bindings
    // dropped, version 1 only loses its bindings, and version 2 or later is left alone.
    if (version == 0)
        UpdatePrefs20b2();
    if (version <= 1)
    {
        // Bindings of those versions named menu items that no longer exist.
        m_defaults.RemoveObject(keys::kKeyEquivalentScenarios);
        // Stored after the migration, so the next start reads 2 and skips both steps.
        m_defaults.SetObject(keys::kVersion, PlistValue(kCurrentVersion));
    }
}

PlistValue::Dictionary PrefController::DefaultProfileDictionary()
{
    // Lists the encodings in the order of the profile tables, with every one enabled.
    PlistValue::Array encodings;
    for (int index = 0; index < ProfileTables::kEncodingCount; ++index)
        encodings.push_back(PlistValue(PlistValue::Dictionary{
            {keys::kEncodingId, PlistValue(ProfileTables::EncodingTypeAtIndex(index))},
            {keys::kEncodingEnabled, PlistValue(true)},
        }));
    // One bit for each modifier, from bit 17 for shift to bit 20 for command.
    constexpr unsigned kShift = 0x20000, kControl = 0x40000, kOption = 0x80000, kCommand = 0x100000;
    PlistValue::Dictionary profile = {
        {keys::kPixelFormat, PlistValue(0)},
        {keys::kEnableCopyRect, PlistValue(true)},
        {keys::kEncodings, PlistValue(std::move(encodings))},
        {keys::kNewAltKey, PlistValue(1)},
        {keys::kNewCommandKey, PlistValue(0)},
        {keys::kNewControlKey, PlistValue(2)},
        {keys::kNewShiftKey, PlistValue(3)},
        {keys::kIsDefault, PlistValue(true)},
    };
    auto& p = profile;
    p[ButtonKey(keys::kEmulationScenario, 2)] = PlistValue(0);
    p[ButtonKey(keys::kEmulationScenario, 3)] = PlistValue(1);
    // Settings shared by buttons 2 and 3. The values that differ, the emulation scenario and the
    // tap-and-click modifier, are set outside the loop.
    for (int button : {2, 3})
    {
        p[ButtonKey(keys::kClickWhileHoldingModifier, button)] = PlistValue(kControl);
        p[ButtonKey(keys::kMultiTapModifier, button)] = PlistValue(kCommand);
        p[ButtonKey(keys::kMultiTapDelay, button)] = PlistValue(0.0);
        p[ButtonKey(keys::kMultiTapCount, button)] = PlistValue(2);
        p[ButtonKey(keys::kTapAndClickButtonSpeed, button)] = PlistValue(0.0);
        p[ButtonKey(keys::kTapAndClickTimeout, button)] = PlistValue(5.0);
    }
    // Each button gets its own modifier here, option for 2 and shift for 3, so that one modifier
    // does not stand for both.
    p[ButtonKey(keys::kTapAndClickModifier, 2)] = PlistValue(kOption);
    p[ButtonKey(keys::kTapAndClickModifier, 3)] = PlistValue(kShift);
    return profile;
}

void PrefController::RegisterDefaults()
{
    // The registered profile dictionary holds exactly one profile, under the localized name;
    // DefaultProfileDict relies on this when it takes the first one.
    m_defaults.RegisterDefaults({
        {keys::kDisplayFullscreenWarning, PlistValue(true)},
        {keys::kFullscreenAutoscrollIncrement, PlistValue(26.0)},
        {keys::kFullscreenScrollbars, PlistValue(false)},
        {keys::kPsMaxRects, PlistValue(128)},
        {keys::kPsThreshold, PlistValue(10000)},
        {keys::kRendezvousSetting, PlistValue(true)},
        {keys::kFrontFrameBufferUpdateSeconds, PlistValue(0.0)},
        {keys::kOtherFrameBufferUpdateSeconds, PlistValue(0.9)},
        {keys::kAutoReconnect, PlistValue(true)},
        {keys::kIntervalBeforeReconnect, PlistValue(30.0)},
        {keys::kConnectProfiles,
         PlistValue(PlistValue::Dictionary{
             {m_defaultProfileName, PlistValue(DefaultProfileDictionary())}})},
    });
}

void PrefController::UpdatePrefs20b2()
{
    // Asks for the user's own value only. The registered profiles already have the current form
    // and should not be migrated or saved as if the user had stored them.
    auto profiles = m_defaults.UserObject(keys::kConnectProfiles);
    if (!profiles)
        return;
    m_defaults.SetObject(keys::kConnectProfiles,
                         MigrateVersion0Profiles(*profiles, m_defaultProfileName));
}

bool PrefController::DisplayFullScreenWarning() const
{
    return m_defaults.Bool(keys::kDisplayFullscreenWarning);
}

float PrefController::FullscreenAutoscrollIncrement() const
{
    return static_cast<float>(m_defaults.Double(keys::kFullscreenAutoscrollIncrement));
}

bool PrefController::FullscreenHasScrollbars() const
{
    return m_defaults.Bool(keys::kFullscreenScrollbars);
}

int PrefController::PS_THRESHOLD() const
{
    return static_cast<int>(m_defaults.Integer(keys::kPsThreshold));
}

int PrefController::PS_MAXRECTS() const
{
    return static_cast<int>(m_defaults.Integer(keys::kPsMaxRects));
}

float PrefController::FrontFrameBufferUpdateSeconds() const
{
    return static_cast<float>(m_defaults.Double(keys::kFrontFrameBufferUpdateSeconds));
}

float PrefController::OtherFrameBufferUpdateSeconds() const
{
    return static_cast<float>(m_defaults.Double(keys::kOtherFrameBufferUpdateSeconds));
}

double PrefController::MaxPossibleFrameBufferUpdateSeconds() const
{
    // The limit comes from the form's slider, so until a form has been shown 1.0 stands in for it.
    return m_form ? m_form->FrontInverseSliderMaximum() : 1.0;
}

bool PrefController::UsesRendezvous() const
{
    return m_defaults.Bool(keys::kRendezvousSetting);
}

std::optional<PlistValue> PrefController::HostInfo() const
{
    return m_defaults.Object(keys::kHostPreferences);
}

void PrefController::SetHostInfo(const PlistValue& info)
{
    m_defaults.SetObject(keys::kHostPreferences, info);
}

std::string PrefController::LastHostName() const
{
    return m_defaults.String(keys::kRfbLastHost);
}

bool PrefController::AutoReconnect() const
{
    return m_defaults.Bool(keys::kAutoReconnect);
}

double PrefController::IntervalBeforeReconnect() const
{
    return m_defaults.Double(keys::kIntervalBeforeReconnect);
}

PlistValue PrefController::ProfileDict() const
{
    // A stored value of the wrong type is passed over in favour of the registered profiles, and
    // the stored value itself is left unchanged. If nothing is registered either, the result is an
    // empty PlistValue.
    auto profiles = m_defaults.Object(keys::kConnectProfiles);
    if (profiles && profiles->IsDictionary())
        return *profiles;
    KES_LOGW("Prefs: stored connection profiles are no dictionary; using the registered ones\n");
    return m_defaults.RegisteredObject(keys::kConnectProfiles).value_or(PlistValue());
}

void PrefController::SetProfileDict(const PlistValue& profiles)
{
    // Replaces the whole dictionary, so a caller changing one profile has to pass the others along
    // as well.
    m_defaults.SetObject(keys::kConnectProfiles, profiles);
}

PlistValue PrefController::DefaultProfileDict() const
{
    const auto registered = m_defaults.RegisteredObject(keys::kConnectProfiles);
    // The conditional yields a temporary dictionary, and binding it to the const reference keeps
    // it alive until the function returns.
    const auto& profiles = registered ? registered->DictionaryValue() : PlistValue::Dictionary{};
    return profiles.empty() ? PlistValue() : profiles.begin()->second;
}

void PrefController::ShowWindow(IPrefsForm& form)
{
    // The first form is kept and filled once. Later calls only bring that form to the front,
    // whichever form they pass, so it has to stay alive as long as this object uses it.
    if (!m_form)
    {
        m_form = &form;
        form.SetAutoscrollSlider(m_defaults.Double(keys::kFullscreenAutoscrollIncrement));
        form.SetFullscreenScrollbarsChecked(m_defaults.Bool(keys::kFullscreenScrollbars));
        form.SetFrontInverseSlider(form.FrontInverseSliderMaximum() -
                                   m_defaults.Double(keys::kFrontFrameBufferUpdateSeconds));
        // The slider runs opposite to the stored seconds. With a maximum of 1.0, a stored 0.9 puts
        // it at 0.1, and the change handler turns 0.1 back into 0.9.
        form.SetOtherInverseSlider(form.OtherInverseSliderMaximum() -
                                   m_defaults.Double(keys::kOtherFrameBufferUpdateSeconds));
        form.SetFullscreenWarningChecked(m_defaults.Bool(keys::kDisplayFullscreenWarning));
    }
    m_form->BringToFront();
}

void PrefController::FrontInverseCPUSliderChanged(double value, double maximum)
{
    // A slider at its maximum means 0 seconds: the fastest updates.
    m_defaults.SetObject(keys::kFrontFrameBufferUpdateSeconds, PlistValue(maximum - value));
}

void PrefController::OtherInverseCPUSliderChanged(double value, double maximum)
{
    m_defaults.SetObject(keys::kOtherFrameBufferUpdateSeconds, PlistValue(maximum - value));
}

void PrefController::AutoscrollSpeedChanged(double value)
{
    // Rounds to the nearest whole number, halves upwards: 26.4 is stored as 26 and 26.5 as 27.
    m_defaults.SetObject(keys::kFullscreenAutoscrollIncrement, PlistValue(std::floor(value + 0.5)));
}

void PrefController::ToggleFullscreenScrollbars(bool on)
{
    m_defaults.SetObject(keys::kFullscreenScrollbars, PlistValue(on));
}

void PrefController::ToggleFullscreenWarning(bool on)
{
    m_defaults.SetObject(keys::kDisplayFullscreenWarning, PlistValue(on));
}

void PrefController::ToggleUseRendezvous()
{
    // Takes no state from the caller, unlike the toggles above, but inverts the value now in
    // effect; two calls in a row restore it.
    m_defaults.SetObject(keys::kRendezvousSetting,
                         PlistValue(!m_defaults.Bool(keys::kRendezvousSetting)));
}

} // namespace viewerprefs
