/*
 * Connects the profile window to the profile store. The form holds the selection: an action asks
 * it for the row, turns the row into a name through SortedProfileNames and edits that profile's
 * dictionary inside the store, then saves. Wakeup has to supply the form first; until then no
 * profile counts as current and the editing actions do nothing. Other code gets Profile snapshots,
 * built afresh on each request. Encodings are reordered by a drag that passes through
 * WriteDragRows, ValidateDrop and AcceptDrop.
 */
#include "viewerprefs/ProfileManager.h"

#include "viewerprefs/IProfileForm.h"
#include "viewerprefs/ProfileDataManager.h"
#include "viewerprefs/ProfileKeys.h"
#include "viewerprefs/ProfileTables.h"
#include "viewerprefs/PropertyListCopier.h"

#include "platform/defaults/PlistJson.h"
#include "platform/x11/KeyRepeat.h"

#include "log/Log.h"

#include <algorithm>

namespace viewerprefs
{

using platform::PlistValue;

namespace
{

// The key pop-ups and the stored keys they edit.
struct KeyPopup
{
    const char* key;
    // A pointer to member, so that one loop can read or write each pop-up's field in the form
    // values.
    int ProfileFormValues::*index;
};
// UpdateForm and FormDidChange both walk this table, so a key pop-up added here is both shown and
// stored.
constexpr KeyPopup kKeyPopups[] = {
    {keys::kNewCommandKey, &ProfileFormValues::commandKey},
    {keys::kNewControlKey, &ProfileFormValues::controlKey},
    {keys::kNewAltKey, &ProfileFormValues::altKey},
    {keys::kNewShiftKey, &ProfileFormValues::shiftKey},
};

} // namespace

ProfileManager::ProfileManager(ProfileDataManager& data, platform::IKeyRepeat& keyRepeat)
    : m_data(data), m_keyRepeat(keyRepeat)
{
}

// Asked anew for each Profile, so a changed key repeat setting reaches the next snapshot but not
// those already handed out.
double ProfileManager::KeyThresholdSeconds() const
{
    return platform::KeyRepeatSeconds(m_keyRepeat);
}

Profile ProfileManager::DefaultProfile() const
{
    return Profile(m_data.DefaultProfile(), m_data.DefaultProfileName(), KeyThresholdSeconds());
}

bool ProfileManager::ProfileWithNameExists(const std::string& name) const
{
    return m_data.ProfileForKey(name) != nullptr;
}

// An unknown name gives the default profile under the default profile's name, so the caller can't
// tell from the result alone that the name was missing; ProfileWithNameExists answers that.
Profile ProfileManager::ProfileNamed(const std::string& name) const
{
    if (const PlistValue* profile = m_data.ProfileForKey(name))
        return Profile(*profile, name, KeyThresholdSeconds());
    return DefaultProfile();
}

// This order defines the row numbers of the profile table, so code that maps rows to names must
// use it and not SortedKeyArray.
std::vector<std::string> ProfileManager::SortedProfileNames() const
{
    std::vector<std::string> names = m_data.SortedKeyArray();
    auto it = std::find(names.begin(), names.end(), m_data.DefaultProfileName());
    // Moves the default profile to the front and shifts those before it down by one: A, B,
    // Default, Z becomes Default, A, B, Z. If the default name has no entry in the store, the
    // plain sorted order stays.
    if (it != names.end())
        std::rotate(names.begin(), it, it + 1);
    return names;
}

// Keeps a pointer to the form without owning it, so the form must outlive its use here. Row 0 is
// the default profile whenever the store holds it.
void ProfileManager::Wakeup(IProfileForm& form)
{
    m_form = &form;
    SelectProfileAtIndex(0);
}

std::string ProfileManager::CurrentProfileName() const
{
    if (!m_form)
        return std::string();
    const int row = m_form->SelectedProfileRow();
    const std::vector<std::string> names = SortedProfileNames();
    // No selection (a negative row) and a row beyond the list both give the empty name; the sign
    // is tested first because the cast would turn -1 into a huge number.
    if (row < 0 || static_cast<size_t>(row) >= names.size())
        return std::string();
    return names[row];
}

// Returns null when nothing is selected. The result must be fetched again after the selection
// changes, since it belongs to the row selected at the time of the call.
PlistValue* ProfileManager::CurrentProfileDictionary() const
{
    // Edited in place: the store keeps the one copy.
    return m_data.MutableProfileForKey(CurrentProfileName());
}

PlistValue::Array* ProfileManager::CurrentEncodings() const
{
    PlistValue* profile = CurrentProfileDictionary();
    if (!profile)
        return nullptr;
    PlistValue* encodings = profile->Find(keys::kEncodings);
    // An edited file may hold something other than a list here; that counts as no encodings, and
    // callers test for null.
    return encodings && encodings->IsArray() ? &encodings->MutableArray() : nullptr;
}

// The row is set first because CurrentProfileName reads it back from the form, and the name field
// is filled before UpdateBrowserButtons, which reads that field.
void ProfileManager::SelectProfileAtIndex(int index)
{
    if (!m_form)
        return;
    m_form->SelectProfileRow(index);
    m_form->SetNameFieldText(CurrentProfileName());
    UpdateForm();
    UpdateBrowserButtons();
}

void ProfileManager::SelectProfileNamed(const std::string& name)
{
    const std::vector<std::string> names = SortedProfileNames();
    auto it = std::find(names.begin(), names.end(), name);
    // A name that is not in the list selects row -1, which leaves no current profile.
    SelectProfileAtIndex(it == names.end() ? -1 : static_cast<int>(it - names.begin()));
}

// Judges the text in the name field, not the selected row. A new name enables only the New button,
// an existing one only Delete, and the default profile's name or an empty field with no such
// profile enables neither.
void ProfileManager::UpdateBrowserButtons()
{
    if (!m_form)
        return;
    const std::string name = m_form->NameFieldText();
    const bool exists = ProfileWithNameExists(name);
    m_form->SetDeleteButtonEnabled(exists && name != m_data.DefaultProfileName());
    m_form->SetNewButtonEnabled(!exists && !name.empty());
}

void ProfileManager::UpdateForm()
{
    if (!m_form)
        return;
    const PlistValue* profile = CurrentProfileDictionary();
    if (profile)
    {
        ProfileFormValues values;
        values.pixelFormat = (*profile).Entry(keys::kPixelFormat).IntegerValue();
        values.copyRect = (*profile).Entry(keys::kEnableCopyRect).BoolValue();
        for (int button : {2, 3})
        {
            // Buttons 2 and 3 map to elements 0 and 1 of the form's array; FormDidChange uses the
            // same offset.
            ButtonEmulationForm& form = values.buttons[button - 2];
            form.scenario =
                (*profile).Entry(ButtonKey(keys::kEmulationScenario, button)).IntegerValue();
            form.clickWhileHoldingModifier =
                (*profile).Entry(ButtonKey(keys::kClickWhileHoldingModifier, button)).IntegerValue();
            form.multiTapModifier =
                (*profile).Entry(ButtonKey(keys::kMultiTapModifier, button)).IntegerValue();
            form.multiTapCount =
                (*profile).Entry(ButtonKey(keys::kMultiTapCount, button)).IntegerValue();
            form.tapAndClickModifier =
                (*profile).Entry(ButtonKey(keys::kTapAndClickModifier, button)).IntegerValue();
            form.tapAndClickTimeout =
                (*profile).Entry(ButtonKey(keys::kTapAndClickTimeout, button)).DoubleValue();
        }
        for (const KeyPopup& popup : kKeyPopups)
            values.*popup.index = static_cast<int>((*profile).Entry(popup.key).IntegerValue());
        m_form->ShowFormValues(values);
    }
    // Reloaded even without a current profile, so that the table doesn't go on showing the
    // encodings of the previous one.
    m_form->ReloadEncodingTable();
}

// Writes all of the form's values into the current profile, whichever control changed, and saves
// at once. The multi-tap delay and the tap-and-click speed are not among them, so their stored
// values survive an edit.
void ProfileManager::FormDidChange()
{
    PlistValue* profile = CurrentProfileDictionary();
    if (!m_form || !profile)
        return;
    const ProfileFormValues values = m_form->FormValues();
    auto& entries = profile->MutableDictionary();
    entries[keys::kPixelFormat] = PlistValue(values.pixelFormat);
    entries[keys::kEnableCopyRect] = PlistValue(values.copyRect);
    for (int button : {2, 3})
    {
        const ButtonEmulationForm& form = values.buttons[button - 2];
        entries[ButtonKey(keys::kEmulationScenario, button)] = PlistValue(form.scenario);
        entries[ButtonKey(keys::kClickWhileHoldingModifier, button)] =
            PlistValue(form.clickWhileHoldingModifier);
        entries[ButtonKey(keys::kMultiTapModifier, button)] = PlistValue(form.multiTapModifier);
        entries[ButtonKey(keys::kMultiTapCount, button)] = PlistValue(form.multiTapCount);
        entries[ButtonKey(keys::kTapAndClickModifier, button)] =
            PlistValue(form.tapAndClickModifier);
        entries[ButtonKey(keys::kTapAndClickTimeout, button)] = PlistValue(form.tapAndClickTimeout);
    }
    for (const KeyPopup& popup : kKeyPopups)
    {
        // An item outside the table leaves the stored key as it was.
        const int tag = ProfileTables::TagForModifierIndex(values.*popup.index);
        if (tag >= 0)
            entries[popup.key] = PlistValue(tag);
    }
    m_data.Save();
}

// Flips the enabled flag inside the store's own entry; the entry keeps its place and so its rank
// in the order of preference.
void ProfileManager::ToggleSelectedEncodingEnabled()
{
    PlistValue::Array* encodings = CurrentEncodings();
    if (!m_form || !encodings)
        return;
    const int row = m_form->SelectedEncodingRow();
    // The selected row comes from the form and may be -1 or out of step with the list, so it is
    // checked before it is used as an index.
    if (row < 0 || static_cast<size_t>(row) >= encodings->size())
        return;
    PlistValue& encoding = (*encodings)[row];
    const bool enabled = encoding.Entry(keys::kEncodingEnabled).BoolValue();
    encoding.MutableDictionary()[keys::kEncodingEnabled] = PlistValue(!enabled);
    m_data.Save();
    m_form->ReloadEncodingTable();
}

int ProfileManager::NumberOfRows(Table table) const
{
    // Equals the length of SortedProfileNames, since both cover the whole store.
    if (table == Table::Profiles)
        return static_cast<int>(m_data.Count());
    const PlistValue::Array* encodings = CurrentEncodings();
    return encodings ? static_cast<int>(encodings->size()) : 0;
}

// Supplies one cell of either table. Rows outside the list give an empty value, so a table that
// asks while its data is changing does no harm to the index below.
PlistValue ProfileManager::ObjectValue(Table table, const std::string& column, int row) const
{
    if (row < 0)
        return PlistValue();
    if (table == Table::Profiles)
    {
        const std::vector<std::string> names = SortedProfileNames();
        return static_cast<size_t>(row) < names.size() ? PlistValue(names[row]) : PlistValue();
    }
    const PlistValue::Array* encodings = CurrentEncodings();
    if (!encodings || static_cast<size_t>(row) >= encodings->size())
        return PlistValue();
    const PlistValue& encoding = (*encodings)[row];
    // Any other column of the encoding table shows the encoding's name.
    if (column == keys::kEncodingEnabled)
        return encoding.Entry(keys::kEncodingEnabled);
    return PlistValue(ProfileTables::NameForEncodingType(
        static_cast<int32_t>(encoding.Entry(keys::kEncodingId).IntegerValue())));
}

// The row has already been chosen in the form, so unlike SelectProfileAtIndex this does not set it
// again and only brings the name field, buttons and values into line.
void ProfileManager::ProfileSelectionDidChange()
{
    if (!m_form)
        return;
    m_form->SetNameFieldText(CurrentProfileName());
    UpdateBrowserButtons();
    UpdateForm();
}

void ProfileManager::ControlTextDidChange()
{
    // Typing alters only which buttons are enabled; the selected profile and its values stay until
    // AddProfile or a new selection.
    UpdateBrowserButtons();
}

// The new profile starts as a copy of the selected one under the typed name, so without a selected
// profile nothing is added.
void ProfileManager::AddProfile()
{
    const PlistValue* current = CurrentProfileDictionary();
    if (!m_form || !current)
        return;
    const std::string name = m_form->NameFieldText();
    // The button is disabled then; a call that comes anyway must not overwrite a profile.
    if (name.empty() || ProfileWithNameExists(name))
        return;
    PlistValue copy = PropertyListCopier::DeepMutableCopy(*current);
    // Without this the store would hold two marked profiles, and the copy would become the default
    // if its name came first.
    copy.MutableDictionary().erase(keys::kIsDefault);
    m_data.SetProfile(copy, name);
    m_data.Save();
    // The table has to know the new row before SelectProfileNamed can select it.
    m_form->ReloadProfileTable();
    SelectProfileNamed(name);
    m_profileAddedOrDeleted.Post();
}

void ProfileManager::DeleteProfile()
{
    if (!m_form)
        return;
    const std::string name = CurrentProfileName();
    // The default profile is never deleted: the viewer would have no profile to fall back to.
    if (name.empty() || !ProfileWithNameExists(name) || name == m_data.DefaultProfileName())
        return;
    // Read before the removal and the reload, after which the form's selection may no longer be
    // this row.
    const int row = m_form->SelectedProfileRow();
    m_data.RemoveProfileForKey(name);
    m_data.Save();
    m_form->ReloadProfileTable();
    m_profileAddedOrDeleted.Post();
    // Selects the profile that moved up into the freed row, or the last one if the bottom row was
    // deleted: with three profiles and row 2 deleted, two remain and min(2, 1) selects row 1.
    SelectProfileAtIndex(std::min(row, NumberOfRows(Table::Profiles) - 1));
}

// Starts a drag: remembers the row for ValidateDrop and returns the entry as JSON, which
// AcceptDrop later parses. Only the first dragged row is carried, and an invalid row gives an
// empty string and leaves the remembered row as it was.
std::string ProfileManager::WriteDragRows(int firstRow)
{
    const PlistValue::Array* encodings = CurrentEncodings();
    if (!encodings || firstRow < 0 || static_cast<size_t>(firstRow) >= encodings->size())
        return std::string();
    m_draggedRow = firstRow;
    return platform::WritePlistJson((*encodings)[firstRow]);
}

// Rows here are insertion points, each meaning the place before that row. While row 2 is dragged,
// 2 and 3 are refused, but 1 and 4 are accepted.
bool ProfileManager::ValidateDrop(bool fromEncodingTable, int proposedRow) const
{
    // A drop at the dragged row or just below it would leave the order as it is.
    return fromEncodingTable && proposedRow != m_draggedRow && proposedRow != m_draggedRow + 1;
}

// Moves an entry within the current profile's list and saves. Returns false, with the list
// unchanged, if there is no payload, no list, no valid JSON or no matching entry.
bool ProfileManager::AcceptDrop(const std::string* payload, int row)
{
    PlistValue::Array* encodings = CurrentEncodings();
    if (!payload || !encodings)
        return false;
    // The pasteboard is outside input: anything that is not one of our entries is refused.
    auto entry = platform::ParsePlistJson(*payload);
    if (!entry)
        return false;
    // The source row is found by comparing whole entries, not taken from m_draggedRow, so the
    // payload must equal an entry exactly, its enabled flag included; the first match is the one
    // moved.
    auto found = std::find(encodings->begin(), encodings->end(), *entry);
    if (found == encodings->end())
    {
        KES_LOGW("ProfileManager: dropped encoding entry is not in the profile\n");
        return false;
    }
    // Kept as an index because the insertion below can invalidate the iterator.
    const size_t from = static_cast<size_t>(found - encodings->begin());
    // Clamping turns a negative row into the top and one past the end into an append.
    const size_t to = static_cast<size_t>(std::clamp(row, 0, static_cast<int>(encodings->size())));
    encodings->insert(encodings->begin() + static_cast<std::ptrdiff_t>(to), *entry);
    // Inserting at or above the old place pushes the old entry down by one, hence from + 1. In A,
    // B, C, D, moving row 3 to 1 gives A, D, B, C, D and row 4 is erased; moving row 0 to 3 gives
    // A, B, C, A, D and row 0 is erased.
    encodings->erase(encodings->begin() + static_cast<std::ptrdiff_t>(to < from ? from + 1 : from));
    m_data.Save();
    if (m_form)
        m_form->ReloadEncodingTable();
    return true;
}

} // namespace viewerprefs
