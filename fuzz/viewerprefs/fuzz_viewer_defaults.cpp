// A user-defaults file of any content (the JSON form of the settings file): the preferences
// migrate it, the profile store and the profile window read it, and the key equivalents load
// from it, without a crash, an exception or an over-read; the default profile always exists.
#include "viewerprefs/KeyEquivalentManager.h"
#include "viewerprefs/MenuModel.h"
#include "viewerprefs/PrefController.h"
#include "viewerprefs/ProfileDataManager.h"
#include "viewerprefs/ProfileManager.h"
#include "viewerprefs/StringTable.h"

#include "platform/defaults/MemoryUserDefaults.h"
#include "platform/defaults/PlistJson.h"
#include "platform/x11/KeyRepeat.h"

#include <cstdint>
#include <cstdlib>
#include <map>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto stored =
        platform::ParsePlistJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!stored)
        return 0;
    platform::MemoryUserDefaults defaults;
    for (const auto& [key, value] : stored->DictionaryValue())
        defaults.SetObject(key, value);

    const viewerprefs::StringTable strings(
        std::map<std::string, std::string>{{"defaultProfileName", "Default"}});
    viewerprefs::PrefController prefs(defaults, strings);
    viewerprefs::ProfileDataManager store(prefs);
    platform::FixedKeyRepeat keyRepeat(500u);
    viewerprefs::ProfileManager profiles(store, keyRepeat);
    const viewerprefs::Profile profile = profiles.DefaultProfile();
    if (profile.NumberOfEnabledEncodings() > viewerprefs::Profile::kMaxEnabledEncodings)
        std::abort();
    for (const std::string& name : profiles.SortedProfileNames())
        (void)profiles.ProfileNamed(name).EncodingAtIndex(3);

    viewerprefs::MainMenu menus;
    menus.menu.AddSubmenu("Apple").AddItem("Quit", "q", viewerprefs::kCommandKeyMask);
    viewerprefs::KeyEquivalentManager keys(defaults, menus, "/nonexistent");
    keys.LoadScenariosFromPreferences();
    keys.SetCurrentScenarioToName(std::string(viewerprefs::kNonConnectionWindowFrontmostScenario));
    keys.PerformEquivalentWithCharacters("q", viewerprefs::kCommandKeyMask);
    keys.MakeScenariosPersistant();
    return 0;
}
