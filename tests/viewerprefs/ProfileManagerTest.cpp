// The profile window's logic over a fake form: the list with the default profile first, the
// buttons for a name, reading and writing the form, toggling and reordering encodings, and
// adding and deleting profiles; and the Profile objects it hands the viewer.
#include "ViewerPrefsHarness.h"

#include "viewerprefs/ProfileDataManager.h"
#include "viewerprefs/ProfileManager.h"

#include "platform/x11/KeyRepeat.h"

#include <gtest/gtest.h>

using platform::PlistValue;
using viewerprefs::ProfileManager;
using viewerprefstest::FakeProfileForm;
using viewerprefstest::PrefsHarness;

namespace
{

// Each test calls Start() first, since m_data and m_manager stay null until then. The members are
// declared in order of dependence: m_manager is destroyed first, then m_data, and the form, key
// repeat and harness they were given go last.
class ProfileWindow : public ::testing::Test
{
protected:
    // Stores the profiles, builds the data manager and the window's logic over them, and shows the
    // result in m_form. The defaults have to be filled before m_harness.Start(), because the
    // controller made there registers and migrates at once.
    void Start(PlistValue::Dictionary extraProfiles = {})
    {
        m_harness.defaults.SetObject("Version", PlistValue(2));
        PlistValue::Dictionary profiles = {
            {"Default", PlistValue(viewerprefs::PrefController::DefaultProfileDictionary())}};
        // An extra profile named "Default" would replace the marked one above.
        for (auto& [name, profile] : extraProfiles)
            profiles[name] = profile;
        m_harness.defaults.SetObject("ConnectProfiles", PlistValue(profiles));
        m_data = std::make_unique<viewerprefs::ProfileDataManager>(m_harness.Start());
        m_manager = std::make_unique<ProfileManager>(*m_data, m_keyRepeat);
        m_manager->Wakeup(m_form);
    }

    // Reads the names through the table's own row count and cells, so a test sees the selected
    // profile's encodings in the order the window would show them.
    std::vector<std::string> EncodingNames() const
    {
        std::vector<std::string> names;
        for (int row = 0; row < m_manager->NumberOfRows(ProfileManager::Table::Encodings); ++row)
            names.push_back(m_manager->ObjectValue(ProfileManager::Table::Encodings, "Name", row)
                                .StringValue());
        return names;
    }

    // Setting the field alone tells the manager nothing; ControlTextDidChange stands for the
    // user's keystroke and makes it look at the text again.
    void TypeName(const std::string& text)
    {
        m_form.nameField = text;
        m_manager->ControlTextDidChange();
    }

    PrefsHarness m_harness;
    // 250 ms, which a Profile reports as 0.25 seconds wherever its stored delay is 0.
    platform::FixedKeyRepeat m_keyRepeat{250u};
    FakeProfileForm m_form;
    std::unique_ptr<viewerprefs::ProfileDataManager> m_data;
    std::unique_ptr<ProfileManager> m_manager;
};

// A copy of the default profile without its IsDefault mark, so the store still holds just one
// default. The pixel format tells the copies apart.
PlistValue Named(int pixelFormat)
{
    auto profile = viewerprefs::PrefController::DefaultProfileDictionary();
    profile.erase("IsDefault");
    profile["PixelFormat"] = PlistValue(pixelFormat);
    return PlistValue(profile);
}

} // namespace

TEST_F(ProfileWindow, TheDefaultProfileIsListedFirstWhateverItsPlace)
{
    // By name alone "Alpha" would come before "Default", so the expected order holds only if the
    // default profile is moved to the front.
    Start({{"Alpha", Named(1)}, {"beta", Named(2)}});
    EXPECT_EQ(m_manager->SortedProfileNames(),
              (std::vector<std::string>{"Default", "Alpha", "beta"}));
    EXPECT_EQ(m_manager->NumberOfRows(ProfileManager::Table::Profiles), 3);
    EXPECT_EQ(m_manager->ObjectValue(ProfileManager::Table::Profiles, "", 1).StringValue(),
              "Alpha");
    // Wakeup selected the first row and showed it.
    EXPECT_EQ(m_form.profileRow, 0);
    EXPECT_EQ(m_form.nameField, "Default");
}

// New needs a name that is not empty and not yet taken; Delete needs the name of an existing
// profile other than the default.
TEST_F(ProfileWindow, ButtonStatesFollowTheName)
{
    Start({{"Other", Named(1)}});
    struct Case
    {
        const char* name;
        bool newEnabled;
        bool deleteEnabled;
    };
    // "Default" exists but may not be deleted, the empty name allows neither action, "Other"
    // exists already and "Fresh" does not.
    for (const Case c : {Case{"Default", false, false}, Case{"", false, false},
                         Case{"Other", false, true}, Case{"Fresh", true, false}})
    {
        TypeName(c.name);
        EXPECT_EQ(m_form.newEnabled, c.newEnabled) << c.name;
        EXPECT_EQ(m_form.deleteEnabled, c.deleteEnabled) << c.name;
    }
}

TEST_F(ProfileWindow, FormShowsAndWritesTheSelectedProfile)
{
    Start({{"Other", Named(4)}});
    // The fake form only records the row, so the selection change has to be reported by hand. Row
    // 1 is "Other", as the default profile takes row 0.
    m_form.SelectProfileRow(1);
    m_manager->ProfileSelectionDidChange();
    EXPECT_EQ(m_form.nameField, "Other");
    EXPECT_EQ(m_form.values.pixelFormat, 4);
    EXPECT_TRUE(m_form.values.copyRect);
    // The form's buttons count from 0 while the stored keys carry the button number: buttons[0] is
    // button 2 and buttons[1] is button 3.
    EXPECT_EQ(m_form.values.buttons[1].scenario, 1);
    EXPECT_EQ(m_form.values.buttons[0].tapAndClickModifier, 0x80000);
    // Modifier values are places in the pop-up, 0 to 4, not key codes. ProfileTables turns them
    // into keysyms.
    EXPECT_EQ(m_form.values.commandKey, 0);
    EXPECT_EQ(m_form.values.altKey, 1);

    // Each field gets a value other than the one shown, so an unwritten field would be found in
    // the saved profile.
    m_form.values.copyRect = false;
    m_form.values.buttons[0].scenario = 2;
    m_form.values.buttons[0].multiTapCount = 3;
    m_form.values.buttons[1].tapAndClickTimeout = 2.5;
    m_form.values.commandKey = 4;
    m_form.values.shiftKey = 9; // outside the pop-up: the stored key stays
    m_manager->FormDidChange();

    // Read from the user defaults and not from the manager: FormDidChange has to save without a
    // further call.
    const PlistValue saved = *m_harness.defaults.UserObject("ConnectProfiles")->Find("Other");
    EXPECT_FALSE(saved.Find("EnableCopyRect")->BoolValue());
    EXPECT_EQ(saved.Find("Button2EmulationScenario")->IntegerValue(), 2);
    EXPECT_EQ(saved.Find("MultiTapCountForButton2")->IntegerValue(), 3);
    EXPECT_EQ(saved.Find("TapAndClickTimeoutForButton3")->DoubleValue(), 2.5);
    EXPECT_EQ(saved.Find("NewCommandKey")->IntegerValue(), 4);
    // 3 is the value from the default profile. The 9 was refused for this one field, while the
    // other edits of the same call were kept.
    EXPECT_EQ(saved.Find("NewShiftKey")->IntegerValue(), 3);

    // A Profile made now sees the edit; its delays are the key repeat's 250 ms.
    const viewerprefs::Profile profile = m_manager->ProfileNamed("Other");
    // The 4 written above is the fifth modifier, keysym 0xFFEB.
    EXPECT_EQ(profile.CommandKeyCode(), 0xFFEBu);
    // With copy rect on the count is 10: two slots ahead of the eight listed encodings. Turning it
    // off leaves the eight.
    EXPECT_EQ(profile.NumberOfEnabledEncodings(), 8);
    EXPECT_EQ(profile.MultiTapDelayForButton(2), 0.25);
}

TEST_F(ProfileWindow, ToggleInvertsTheSelectedEncoding)
{
    Start();
    // Rows count from 0, so this is Zlib, after ZRLE and Tight.
    m_form.encodingRow = 2;
    m_manager->ToggleSelectedEncodingEnabled();
    EXPECT_FALSE(
        m_manager->ObjectValue(ProfileManager::Table::Encodings, "Enabled", 2).BoolValue());
    // Ten slots with all encodings on; the disabled one is left out of the count.
    EXPECT_EQ(m_manager->DefaultProfile().NumberOfEnabledEncodings(), 9);
    m_manager->ToggleSelectedEncodingEnabled();
    EXPECT_TRUE(m_manager->ObjectValue(ProfileManager::Table::Encodings, "Enabled", 2).BoolValue());
    m_form.encodingRow = 8; // past the list: nothing
    m_manager->ToggleSelectedEncodingEnabled();
    // The count is back at 10 after the second toggle and did not change with the row out of
    // range, as the last valid row is 7.
    EXPECT_EQ(m_manager->DefaultProfile().NumberOfEnabledEncodings(), 10);
}

TEST_F(ProfileWindow, DraggingTheThirdEncodingToRowZero)
{
    Start();
    // The manager also has to remember which row is dragged: ValidateDrop gets only the target
    // row, yet its answer depends on the source.
    const std::string payload = m_manager->WriteDragRows(2);
    ASSERT_FALSE(payload.empty());
    // A drop row is a gap between entries. Gaps 2 and 3 lie directly before and after the dragged
    // row 2, so a drop there would move nothing.
    EXPECT_FALSE(m_manager->ValidateDrop(true, 2));
    EXPECT_FALSE(m_manager->ValidateDrop(true, 3));
    // Row 0 is refused here and accepted in the next line, so the first argument alone decides
    // this case.
    EXPECT_FALSE(m_manager->ValidateDrop(false, 0));
    EXPECT_TRUE(m_manager->ValidateDrop(true, 0));
    // 8 is one past the last row and means the end of the list.
    EXPECT_TRUE(m_manager->ValidateDrop(true, 8));

    // Zlib goes from row 2 to row 0; ZRLE and Tight each move down by one and the rest stay.
    ASSERT_TRUE(m_manager->AcceptDrop(&payload, 0));
    EXPECT_EQ(EncodingNames(), (std::vector<std::string>{"Zlib", "ZRLE", "Tight", "ZlibHex",
                                                         "Hextile", "CoRRE", "RRE", "Raw"}));
    // Saved at once.
    EXPECT_EQ(m_harness.defaults.UserObject("ConnectProfiles")
                  ->Find("Default")
                  ->Find("Encodings")
                  ->ArrayValue()[0]
                  .Find("ID")
                  ->IntegerValue(),
              6);
}

TEST_F(ProfileWindow, DraggingDownwardsAndToTheEnd)
{
    Start();
    // The target row counts before the dragged entry is taken out. ZRLE leaves row 0 for gap 3,
    // between Zlib and ZlibHex, and so ends at row 2.
    std::string payload = m_manager->WriteDragRows(0);
    ASSERT_TRUE(m_manager->AcceptDrop(&payload, 3));
    EXPECT_EQ(EncodingNames(), (std::vector<std::string>{"Tight", "Zlib", "ZRLE", "ZlibHex",
                                                         "Hextile", "CoRRE", "RRE", "Raw"}));
    // The order has changed, so a new payload is needed: row 0 is now Tight, and gap 8 puts it
    // last.
    payload = m_manager->WriteDragRows(0);
    ASSERT_TRUE(m_manager->AcceptDrop(&payload, 8));
    EXPECT_EQ(EncodingNames().back(), "Tight");
}

TEST_F(ProfileWindow, DropsThatAreNoEntryOfTheProfileAreRefused)
{
    Start();
    const std::vector<std::string> before = EncodingNames();
    EXPECT_FALSE(m_manager->AcceptDrop(nullptr, 0));
    const std::string notJson = "<plist>";
    EXPECT_FALSE(m_manager->AcceptDrop(&notJson, 0));
    // This one parses, so it has to be refused because no encoding of the profile has ID 99.
    const std::string foreign = "{\"ID\":99,\"Enabled\":true}";
    EXPECT_FALSE(m_manager->AcceptDrop(&foreign, 0));
    EXPECT_EQ(EncodingNames(), before);
}

TEST_F(ProfileWindow, AddCopiesWithoutTheDefaultMarkAndDeleteRemoves)
{
    Start();
    int posts = 0;
    m_manager->ProfileAddedOrDeleted().Subscribe([&] { ++posts; });
    TypeName("Work");
    m_manager->AddProfile();
    EXPECT_EQ(posts, 1);
    ASSERT_TRUE(m_manager->ProfileWithNameExists("Work"));
    // The mark must not be copied, or the store would hold two default profiles.
    EXPECT_EQ(m_data->ProfileForKey("Work")->Find("IsDefault"), nullptr);
    // AddProfile selects the new profile: the default is at row 0 and "Work" follows it.
    EXPECT_EQ(m_form.profileRow, 1);
    EXPECT_EQ(m_form.nameField, "Work");
    EXPECT_TRUE(m_harness.defaults.UserObject("ConnectProfiles")->Find("Work"));

    // Adding under an existing name never replaces that profile.
    TypeName("Default");
    m_manager->AddProfile();
    EXPECT_EQ(posts, 1);
    // The mark doubles as evidence that the entry was not overwritten, since an added copy would
    // lack it.
    EXPECT_TRUE(m_data->ProfileForKey("Default")->Find("IsDefault"));

    // No ProfileSelectionDidChange follows, and the test last typed "Default" into the name field;
    // still it is the profile of row 1 that goes.
    m_form.SelectProfileRow(1);
    m_manager->DeleteProfile();
    EXPECT_EQ(posts, 2);
    EXPECT_FALSE(m_manager->ProfileWithNameExists("Work"));
    // With its row gone, the selection falls back to the default profile and the form shows it.
    EXPECT_EQ(m_form.profileRow, 0);
    EXPECT_EQ(m_form.nameField, "Default");

    // The default profile is never deleted.
    m_manager->DeleteProfile();
    EXPECT_TRUE(m_manager->ProfileWithNameExists("Default"));
    EXPECT_EQ(posts, 2);
}

TEST_F(ProfileWindow, AnUnknownNameGivesTheDefaultProfile)
{
    Start();
    // The profile returned carries its own name, not the one asked for.
    EXPECT_EQ(m_manager->ProfileNamed("Nobody").ProfileName(), "Default");
}

// 500 ms divided by 1000 is 0.5. Without a delay to read, the result is 0.66 seconds instead of 0,
// which a Profile would otherwise hand on as its threshold.
TEST(KeyRepeat, DelayInMillisecondsBecomesSecondsAndNoDisplayTheServerDefault)
{
    platform::FixedKeyRepeat known(500u);
    platform::FixedKeyRepeat none(std::nullopt);
    EXPECT_EQ(platform::KeyRepeatSeconds(known), 0.5);
    EXPECT_EQ(platform::KeyRepeatSeconds(none), 0.66);
}
