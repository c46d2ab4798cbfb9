// The one in-memory store of all connection profiles by name, saved through the preferences.
// Posts "ProfileListChangeMsg" (ProfileListChanged) after each set and each removal. Main
// thread only.
#pragma once

#include "viewerprefs/Notifier.h"

#include "platform/defaults/PlistValue.h"

#include <optional>
#include <string>
#include <vector>

namespace viewerprefs
{

class PrefController;

class ProfileDataManager
{
public:
    // Copies the stored profiles and gives profiles stored before the mouse-button emulation
    // existed the default profile's emulation values.
    explicit ProfileDataManager(PrefController& prefs);

    // The first profile (in name order) marked "IsDefault". A store without one (an edited
    // file) logs "No default profile could be found" and answers the registered default profile.
    std::string DefaultProfileName() const;
    platform::PlistValue DefaultProfile() const;

    // The stored profile, or null.
    const platform::PlistValue* ProfileForKey(const std::string& name) const;
    // The stored profile for editing in place, or null.
    platform::PlistValue* MutableProfileForKey(const std::string& name);
    void SetProfile(const platform::PlistValue& profile, const std::string& name);
    void RemoveProfileForKey(const std::string& name);
    size_t Count() const { return m_profiles.size(); }
    void Save();
    // The names sorted without regard to case.
    std::vector<std::string> SortedKeyArray() const;
    void UpdateAllProfiles();

    Notifier& ProfileListChanged() { return m_profileListChanged; }

private:
    std::optional<std::string> StoredDefaultName() const;

    PrefController& m_prefs;
    platform::PlistValue::Dictionary m_profiles;
    Notifier m_profileListChanged;
};

} // namespace viewerprefs
