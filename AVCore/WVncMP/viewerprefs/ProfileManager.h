// The connection profiles as the viewer uses them (Profile objects, the default profile) and
// the logic of the profile window over a neutral form: the list with the default profile
// first, the name field's buttons, reading and writing the form, toggling an encoding and
// reordering the encodings by drag. Posts "ProfileAddedOrDeleted" (ProfileAddedOrDeleted)
// after an add or a delete. Main thread only.
#pragma once

#include "viewerprefs/Notifier.h"
#include "viewerprefs/Profile.h"

#include <string>
#include <vector>

namespace platform
{
class IKeyRepeat;
}

namespace viewerprefs
{

class IProfileForm;
class ProfileDataManager;

class ProfileManager
{
public:
    // The drag type of an encoding entry.
    static constexpr const char* kDragType = "ProfileDragEntry";

    // The key repeat's delay stands in for emulation times stored as 0.
    ProfileManager(ProfileDataManager& data, platform::IKeyRepeat& keyRepeat);

    Profile DefaultProfile() const;
    bool ProfileWithNameExists(const std::string& name) const;
    // The stored profile, or the default profile when there is none of that name.
    Profile ProfileNamed(const std::string& name) const;

    // The window, on the given form (which outlives this manager): selects the first profile.
    void Wakeup(IProfileForm& form);

    enum class Table
    {
        Profiles,
        Encodings
    };
    int NumberOfRows(Table table) const;
    // A profile table row: its name. An encoding row: "Enabled" for that column, else its name.
    platform::PlistValue ObjectValue(Table table, const std::string& column, int row) const;
    void ProfileSelectionDidChange();
    void ControlTextDidChange();

    void AddProfile();
    void DeleteProfile();
    void FormDidChange();
    void ToggleSelectedEncodingEnabled();

    // Dragging encodings: the payload of the first dragged row (empty when there is no such row),
    // whether a drop at a row is allowed (always above that row), and the drop itself with the
    // payload the drop offers under kDragType (null when it offers none).
    std::string WriteDragRows(int firstRow);
    bool ValidateDrop(bool fromEncodingTable, int proposedRow) const;
    bool AcceptDrop(const std::string* payload, int row);

    Notifier& ProfileAddedOrDeleted() { return m_profileAddedOrDeleted; }

    // The list as the window shows it: sorted, the default profile first.
    std::vector<std::string> SortedProfileNames() const;

private:
    double KeyThresholdSeconds() const;
    std::string CurrentProfileName() const;
    platform::PlistValue* CurrentProfileDictionary() const;
    platform::PlistValue::Array* CurrentEncodings() const;
    void SelectProfileAtIndex(int index);
    void SelectProfileNamed(const std::string& name);
    void UpdateBrowserButtons();
    void UpdateForm();

    ProfileDataManager& m_data;
    platform::IKeyRepeat& m_keyRepeat;
    IProfileForm* m_form = nullptr;
    int m_draggedRow = -1;
    Notifier m_profileAddedOrDeleted;
};

} // namespace viewerprefs
