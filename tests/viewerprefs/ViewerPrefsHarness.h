// What the viewer-preferences tests share: the preferences over in-memory defaults with the
// fake string table, and a profile form that keeps what the window would show.
#pragma once

#include "viewerprefs/IProfileForm.h"
#include "viewerprefs/PrefController.h"
#include "viewerprefs/StringTable.h"

#include "platform/defaults/MemoryUserDefaults.h"

#include <map>
#include <memory>
#include <string>

namespace viewerprefstest
{

inline viewerprefs::StringTable FakeStrings()
{
    return viewerprefs::StringTable(
        std::map<std::string, std::string>{{"defaultProfileName", "Default"}});
}

// Defaults prepared by the test, then the controller over them (registration and migration
// run when it is made).
struct PrefsHarness
{
    platform::MemoryUserDefaults defaults;
    viewerprefs::StringTable strings = FakeStrings();
    std::unique_ptr<viewerprefs::PrefController> prefs;

    viewerprefs::PrefController& Start()
    {
        prefs = std::make_unique<viewerprefs::PrefController>(defaults, strings);
        return *prefs;
    }
};

class FakeProfileForm final : public viewerprefs::IProfileForm
{
public:
    int SelectedProfileRow() const override { return profileRow; }
    void SelectProfileRow(int row) override { profileRow = row; }
    void ReloadProfileTable() override { ++profileReloads; }
    std::string NameFieldText() const override { return nameField; }
    void SetNameFieldText(const std::string& text) override { nameField = text; }
    void SetNewButtonEnabled(bool enabled) override { newEnabled = enabled; }
    void SetDeleteButtonEnabled(bool enabled) override { deleteEnabled = enabled; }
    viewerprefs::ProfileFormValues FormValues() const override { return values; }
    void ShowFormValues(const viewerprefs::ProfileFormValues& shown) override { values = shown; }
    int SelectedEncodingRow() const override { return encodingRow; }
    void ReloadEncodingTable() override { ++encodingReloads; }

    int profileRow = -1;
    int profileReloads = 0;
    std::string nameField;
    bool newEnabled = false;
    bool deleteEnabled = false;
    viewerprefs::ProfileFormValues values;
    int encodingRow = -1;
    int encodingReloads = 0;
};

} // namespace viewerprefstest
