/*
 * Holds the profiles in memory between one load from PrefController and explicit saves back to it.
 * Loading drops entries that are no dictionaries and fills in missing emulation settings, so the
 * other methods can treat each loaded value as a dictionary. Changes stay in memory until Save is
 * called. Setting or removing a profile posts the list change, whereas an edit through
 * MutableProfileForKey posts nothing.
 */
#include "viewerprefs/ProfileDataManager.h"

#include "viewerprefs/PrefController.h"
#include "viewerprefs/ProfileKeys.h"
#include "viewerprefs/ProfileTables.h"
#include "viewerprefs/PropertyListCopier.h"

#include "log/Log.h"

#include <algorithm>
#include <cctype>

namespace viewerprefs
{

using platform::PlistValue;

namespace
{

// The emulation settings a profile stored before they existed takes from the default profile.
const char* const kEmulationKeys[] = {
    keys::kClickWhileHoldingModifier,
    keys::kMultiTapModifier,
    keys::kMultiTapDelay,
    keys::kMultiTapCount,
    keys::kTapAndClickModifier,
    keys::kTapAndClickButtonSpeed,
    keys::kTapAndClickTimeout,
};

// Lowers the text byte by byte, for comparison only. The cast to unsigned char is needed because
// std::tolower is undefined for negative values other than EOF, which a plain char may hold.
std::string Folded(const std::string& text)
{
    std::string folded = text;
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

} // namespace

ProfileDataManager::ProfileDataManager(PrefController& prefs) : m_prefs(prefs)
{
    PlistValue stored = PropertyListCopier::DeepMutableCopy(m_prefs.ProfileDict());
    for (auto& [name, profile] : stored.MutableDictionary())
    {
        // Every profile is a dictionary from here on; an edited file may hold anything.
        if (!profile.IsDictionary())
        {
            KES_LOGW("ProfileDataManager: profile \"%s\" is no dictionary; it is dropped\n",
                     name.c_str());
            // Dropped from memory only at this point; the stored entry disappears with the next
            // Save, which writes the whole dictionary.
            continue;
        }
        m_profiles.emplace(name, std::move(profile));
    }
    UpdateAllProfiles();
}

// The button 2 scenario key is the sign that a profile already has emulation settings: if present,
// the profile is left alone, even when other keys are missing. Otherwise up to 16 entries are
// copied, two scenarios and seven settings for each of two buttons.
void ProfileDataManager::UpdateAllProfiles()
{
    const PlistValue defaults = m_prefs.DefaultProfileDict();
    const std::string scenario2 = ButtonKey(keys::kEmulationScenario, 2);
    for (auto& [name, profile] : m_profiles)
    {
        if (profile.Find(scenario2))
            continue;
        auto& entries = profile.MutableDictionary();
        auto copyFromDefaults = [&](const std::string& key)
        {
            // A key that the default profile lacks is skipped, so no empty value is stored for it.
            if (const PlistValue* value = defaults.Find(key))
                entries[key] = *value;
        };
        copyFromDefaults(scenario2);
        copyFromDefaults(ButtonKey(keys::kEmulationScenario, 3));
        for (int button : {2, 3})
            for (const char* pattern : kEmulationKeys)
                copyFromDefaults(ButtonKey(pattern, button));
    }
}

// The presence of the key decides; its value is not looked at. Code that copies a profile must
// therefore erase the key rather than set it to false.
std::optional<std::string> ProfileDataManager::StoredDefaultName() const
{
    for (const auto& [name, profile] : m_profiles)
        if (profile.Find(keys::kIsDefault))
            return name;
    return std::nullopt;
}

std::string ProfileDataManager::DefaultProfileName() const
{
    if (auto name = StoredDefaultName())
        return *name;
    KES_LOGW("No default profile could be found\n");
    // This name may have no entry in the store, so a lookup with it can still give null.
    return m_prefs.DefaultProfileName();
}

PlistValue ProfileDataManager::DefaultProfile() const
{
    if (auto name = StoredDefaultName())
        return m_profiles.at(*name);
    KES_LOGW("No default profile could be found\n");
    return m_prefs.DefaultProfileDict();
}

const PlistValue* ProfileDataManager::ProfileForKey(const std::string& name) const
{
    auto it = m_profiles.find(name);
    return it == m_profiles.end() ? nullptr : &it->second;
}

// The pointer leads into the store, so it must not be used after that profile is removed. The
// caller has to call Save itself.
PlistValue* ProfileDataManager::MutableProfileForKey(const std::string& name)
{
    auto it = m_profiles.find(name);
    return it == m_profiles.end() ? nullptr : &it->second;
}

// Adds the profile or replaces one of the same name without asking; callers that must not
// overwrite check first. Listeners are told before anything is saved.
void ProfileDataManager::SetProfile(const PlistValue& profile, const std::string& name)
{
    m_profiles[name] = profile;
    m_profileListChanged.Post();
}

// An unknown name removes nothing, but the change is posted all the same.
void ProfileDataManager::RemoveProfileForKey(const std::string& name)
{
    m_profiles.erase(name);
    m_profileListChanged.Post();
}

void ProfileDataManager::Save()
{
    m_prefs.SetProfileDict(PlistValue(m_profiles));
}

std::vector<std::string> ProfileDataManager::SortedKeyArray() const
{
    std::vector<std::string> names;
    for (const auto& [name, profile] : m_profiles)
        names.push_back(name);
    // Names that differ only in case compare as equal here; the stable sort keeps them in the
    // store's order, so rows do not swap between calls.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b)
                     { return Folded(a) < Folded(b); });
    return names;
}

} // namespace viewerprefs
