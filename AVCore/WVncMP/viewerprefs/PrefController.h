// The viewer's preferences in the user defaults: their registered values (with the default
// connection profile), the migration of older preferences, the typed queries, the store of
// the connection profiles, and the logic of the preferences window. Main thread only.
#pragma once

#include "platform/defaults/UserDefaults.h"

#include <optional>
#include <string>

namespace viewerprefs
{

class IPrefsForm;
class StringTable;

class PrefController
{
public:
    // Registers the defaults and migrates preferences of versions 0 and 1 to version 2. The
    // default profile's name is the table's text for "defaultProfileName".
    PrefController(platform::UserDefaults& defaults, const StringTable& strings);

    // The default profile record: the eight encodings in table order, all enabled.
    static platform::PlistValue::Dictionary DefaultProfileDictionary();
    const std::string& DefaultProfileName() const { return m_defaultProfileName; }

    bool DisplayFullScreenWarning() const;
    float FullscreenAutoscrollIncrement() const;
    bool FullscreenHasScrollbars() const;
    int PS_THRESHOLD() const;
    int PS_MAXRECTS() const;
    float FrontFrameBufferUpdateSeconds() const;
    float OtherFrameBufferUpdateSeconds() const;
    static double GammaCorrection() { return 1.1; }
    // The front slider's maximum once the window is shown, else 1.0.
    double MaxPossibleFrameBufferUpdateSeconds() const;
    bool UsesRendezvous() const;
    std::optional<platform::PlistValue> HostInfo() const;
    void SetHostInfo(const platform::PlistValue& info);
    std::string LastHostName() const;
    bool AutoReconnect() const;
    double IntervalBeforeReconnect() const;

    // All profiles by name: the user's, or the registered one-profile dictionary. A stored value
    // that is no dictionary (an edited file) reads as the registered one.
    platform::PlistValue ProfileDict() const;
    void SetProfileDict(const platform::PlistValue& profiles);
    // The registered default profile.
    platform::PlistValue DefaultProfileDict() const;

    // The window: shown on the given form, set up on the first showing only.
    void ShowWindow(IPrefsForm& form);
    // Each action stores its value at once.
    void FrontInverseCPUSliderChanged(double value, double maximum);
    void OtherInverseCPUSliderChanged(double value, double maximum);
    void AutoscrollSpeedChanged(double value);
    void ToggleFullscreenScrollbars(bool on);
    void ToggleFullscreenWarning(bool on);
    void ToggleUseRendezvous();

private:
    void RegisterDefaults();
    void UpdatePrefs20b2();

    platform::UserDefaults& m_defaults;
    std::string m_defaultProfileName;
    IPrefsForm* m_form = nullptr;
};

} // namespace viewerprefs
