// A profile read into typed fields, the lookup tables with their texts for values outside them,
// and the profile store: emulation values for old profiles, the default profile, sorting.
#include "ViewerPrefsHarness.h"

#include "viewerprefs/Profile.h"
#include "viewerprefs/ProfileDataManager.h"
#include "viewerprefs/ProfileTables.h"

#include "CaptureLogMgr.h"

#include <gtest/gtest.h>

using platform::PlistValue;
using viewerprefs::Profile;
using viewerprefs::ProfileTables;
using viewerprefstest::PrefsHarness;

namespace
{

// The starting point for most tests here, which then change just the keys they are about through
// MutableDictionary.
PlistValue DefaultProfileValue()
{
    return PlistValue(viewerprefs::PrefController::DefaultProfileDictionary());
}

// The two fields the tests need of an entry in a profile's "Encodings" array: the type number and
// whether it is on.
PlistValue EncodingEntry(int id, bool enabled)
{
    return PlistValue(
        PlistValue::Dictionary{{"ID", PlistValue(id)}, {"Enabled", PlistValue(enabled)}});
}

} // namespace

TEST(Profile, DefaultProfileSendsAltForCommandAndListsCopyRectThenEightEncodings)
{
    // The last argument is the key threshold in seconds, which takes the place of stored delays
    // and speeds of 0.
    const Profile profile(DefaultProfileValue(), "Default", 0.66);
    EXPECT_EQ(profile.ProfileName(), "Default");
    EXPECT_EQ(profile.Info().Find("ProfileName")->StringValue(), "Default");
    // The stored preferences 0 to 3 come out as X11 keysyms: left Alt, left Meta, left Control and
    // left Shift.
    EXPECT_EQ(profile.CommandKeyCode(), 0xFFE9u);
    EXPECT_EQ(profile.AltKeyCode(), 0xFFE7u);
    EXPECT_EQ(profile.ControlKeyCode(), 0xFFE3u);
    EXPECT_EQ(profile.ShiftKeyCode(), 0xFFE1u);
    EXPECT_TRUE(profile.UseServerNativeFormat());
    ASSERT_EQ(profile.NumberOfEnabledEncodings(), 10);
    // The first two slots read 0 with copy rect on, then the eight encodings follow in the
    // profile's order. The 0 at the end is Raw's own type number, not an empty slot.
    const uint32_t expected[] = {0, 0, 16, 7, 6, 8, 5, 4, 2, 0};
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(profile.EncodingAtIndex(i), expected[i]) << i;
    EXPECT_EQ(profile.Button2EmulationScenario(), 0);
    EXPECT_EQ(profile.Button3EmulationScenario(), 1);
    // These accessors take the button number, 2 or 3, and not an index from 0.
    EXPECT_EQ(profile.TapAndClickModifierForButton(2), 0x80000u);
    EXPECT_EQ(profile.TapAndClickModifierForButton(3), 0x20000u);
    EXPECT_EQ(profile.MultiTapCountForButton(3), 2u);
    EXPECT_EQ(profile.TapAndClickTimeoutForButton(3), 5.0);
}

// A stored 0 stands for "use the threshold": 0.0 reads as 0.66, while 0.5 is handed on unchanged.
// Both values pass through without arithmetic, so exact comparison is sound.
TEST(Profile, ZeroDelaysAndSpeedsTakeTheKeyThresholdOthersStay)
{
    struct Case
    {
        double stored;
        double read;
    };
    for (const Case c : {Case{0.0, 0.66}, Case{0.5, 0.5}})
    {
        PlistValue dictionary = DefaultProfileValue();
        auto& entries = dictionary.MutableDictionary();
        for (int button : {2, 3})
        {
            // ButtonKey puts the number into the pattern, giving "MultiTapDelayForButton2" for
            // button 2.
            entries[viewerprefs::ButtonKey("MultiTapDelayForButton%d", button)] =
                PlistValue(c.stored);
            entries[viewerprefs::ButtonKey("TapAndClickButtonSpeedForButton%d", button)] =
                PlistValue(c.stored);
        }
        const Profile profile(dictionary, "p", 0.66);
        for (int button : {2, 3})
        {
            EXPECT_EQ(profile.MultiTapDelayForButton(button), c.read) << c.stored;
            EXPECT_EQ(profile.TapAndClickButtonSpeedForButton(button), c.read) << c.stored;
        }
    }
}

TEST(Profile, OnlyEnabledEncodingsCountAndAtMostTwentySlots)
{
    PlistValue dictionary = DefaultProfileValue();
    PlistValue::Array encodings;
    // Thirty entries, of which 100, 110 and 120 are off. That leaves 27 enabled, seven more than
    // there are slots.
    for (int id = 100; id < 130; ++id)
        encodings.push_back(EncodingEntry(id, id % 10 != 0));
    dictionary.MutableDictionary()["Encodings"] = PlistValue(encodings);
    // Copy rect would take the first slots and shift every index checked below.
    dictionary.MutableDictionary()["EnableCopyRect"] = PlistValue(false);

    // Installed before the profile is made, because the constructor already reads the encodings
    // and logs.
    frametest::CaptureLogMgr log;
    const Profile profile(dictionary, "Many", 0.5);
    ASSERT_EQ(profile.NumberOfEnabledEncodings(), Profile::kMaxEnabledEncodings);
    EXPECT_EQ(profile.EncodingAtIndex(0), 101u); // 100 is disabled
    // 101 to 109 fill slots 0 to 8 and 111 to 119 slots 9 to 17; 120 is off, so 121 and 122 take
    // slots 18 and 19.
    EXPECT_EQ(profile.EncodingAtIndex(19), 122u);
    // An index past the last slot gives 0 and does not read outside the array.
    EXPECT_EQ(profile.EncodingAtIndex(20), 0u);
    // One line for the whole profile, not one for each of the seven encodings left out.
    EXPECT_EQ(log.Count("more than 20 enabled encodings"), 1u);
}

TEST(Profile, AnUnknownModifierCodeLogsAndSendsNothing)
{
    PlistValue dictionary = DefaultProfileValue();
    // Valid preferences are 0 to 4, so 7 has no key.
    dictionary.MutableDictionary()["NewCommandKey"] = PlistValue(7);
    dictionary.MutableDictionary()["NewAltKey"] = PlistValue(65536 + 4); // read as a short: 4
    frametest::CaptureLogMgr log;
    const Profile profile(dictionary, "Edited", 0.5);
    EXPECT_EQ(profile.CommandKeyCode(), 0u);
    // 65540 is 0x10004; its low 16 bits are 4, a valid preference. That is why the message below
    // is counted once, for the command key alone.
    EXPECT_EQ(profile.AltKeyCode(), 0xFFEBu);
    EXPECT_EQ(log.Count("Invalid modifier code"), 1u);
}

TEST(ProfileTables, LookupsAndTheirTexts)
{
    struct EncodingCase
    {
        int32_t type;
        int index;
        const char* name;
    };
    // Type, row and name, in row order. The loop checks the lookup from type to row and back, so a
    // change to one table that misses the other is found.
    const EncodingCase encodings[] = {{16, 0, "ZRLE"},   {7, 1, "Tight"},   {6, 2, "Zlib"},
                                      {8, 3, "ZlibHex"}, {5, 4, "Hextile"}, {4, 5, "CoRRE"},
                                      {2, 6, "RRE"},     {0, 7, "Raw"}};
    for (const auto& c : encodings)
    {
        EXPECT_EQ(ProfileTables::IndexForEncodingType(c.type), c.index);
        EXPECT_EQ(ProfileTables::NameForEncodingType(c.type), c.name);
        EXPECT_EQ(ProfileTables::EncodingTypeAtIndex(c.index), c.type);
    }
    // Indexed by preference. The tag of each modifier equals its index, which the second check
    // relies on.
    const uint32_t keysyms[] = {0xFFE9, 0xFFE7, 0xFFE3, 0xFFE1, 0xFFEB};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(ProfileTables::ModifierCodeForPreference(i), keysyms[i]);
        EXPECT_EQ(ProfileTables::TagForModifierIndex(i), i);
    }

    // Made after the valid lookups, so the counts below belong to the bad values only.
    frametest::CaptureLogMgr log;
    EXPECT_EQ(ProfileTables::IndexForEncodingType(1), -1);
    EXPECT_EQ(ProfileTables::NameForEncodingType(-239), "");
    // The row lookup and the name lookup report an unknown type with the same text, hence two.
    EXPECT_EQ(log.Count("Bad encoding type given, no corresponding index"), 2u);
    // 5 is the first value past the table and -1 the last before it; both give 0, no key.
    EXPECT_EQ(ProfileTables::ModifierCodeForPreference(5), 0u);
    EXPECT_EQ(ProfileTables::ModifierCodeForPreference(-1), 0u);
    EXPECT_EQ(log.Count("Invalid modifier code"), 2u);
    EXPECT_EQ(ProfileTables::TagForModifierIndex(9), -1);
    EXPECT_EQ(log.Count("Unsupported modifier index tag 9"), 1u);
}

TEST(ProfileDataManager, OnlyProfilesLackingEmulationGetTheSixteenDefaultValues)
{
    PrefsHarness harness;
    harness.defaults.SetObject("Version", PlistValue(2));
    // This profile has its own scenario and tap count but lacks one timeout. If missing keys were
    // filled in one by one, the timeout would come back and the last comparison would fail.
    PlistValue mine = DefaultProfileValue();
    mine.MutableDictionary().erase("IsDefault");
    mine.MutableDictionary()["Button2EmulationScenario"] = PlistValue(3);
    mine.MutableDictionary()["MultiTapCountForButton3"] = PlistValue(7);
    mine.MutableDictionary().erase("TapAndClickTimeoutForButton2");
    // With no emulation key at all, this one gets the whole set.
    PlistValue old(PlistValue::Dictionary{{"PixelFormat", PlistValue(2)}});
    harness.defaults.SetObject(
        "ConnectProfiles", PlistValue(PlistValue::Dictionary{
                               {"Default", DefaultProfileValue()}, {"Mine", mine}, {"Old", old}}));
    viewerprefs::ProfileDataManager data(harness.Start());

    const PlistValue defaults = DefaultProfileValue();
    const PlistValue& updated = *data.ProfileForKey("Old");
    EXPECT_EQ(updated.DictionaryValue().size(), 17u); // PixelFormat and the sixteen
    // PixelFormat is the profile's own and is skipped; every added value has to equal the default
    // profile's value for the same key.
    for (const auto& [key, value] : updated.DictionaryValue())
    {
        if (key != "PixelFormat")
        {
            EXPECT_EQ(value, *defaults.Find(key)) << key;
        }
    }
    // A profile with the key keeps every value it has, and gains none.
    EXPECT_EQ(*data.ProfileForKey("Mine"), mine);
}

TEST(ProfileDataManager, DefaultNameSortingAndNotifications)
{
    PrefsHarness harness;
    harness.defaults.SetObject("Version", PlistValue(2));
    // Only "beta" carries the IsDefault mark, so the default is found by the mark and not by the
    // name "Default".
    harness.defaults.SetObject(
        "ConnectProfiles",
        PlistValue(PlistValue::Dictionary{{"beta", DefaultProfileValue()},
                                          {"Alpha", PlistValue(PlistValue::Dictionary{})},
                                          {"Zeta", PlistValue(PlistValue::Dictionary{})}}));
    viewerprefs::ProfileDataManager data(harness.Start());
    EXPECT_EQ(data.DefaultProfileName(), "beta");
    // Sorting ignores case: by character code "Zeta" would come before "beta".
    EXPECT_EQ(data.SortedKeyArray(), (std::vector<std::string>{"Alpha", "beta", "Zeta"}));

    int posts = 0;
    // The token identifies this subscription and is needed to end it again.
    const int token = data.ProfileListChanged().Subscribe([&] { ++posts; });
    data.SetProfile(PlistValue(PlistValue::Dictionary{}), "gamma");
    data.RemoveProfileForKey("Zeta");
    EXPECT_EQ(posts, 2);
    data.ProfileListChanged().Unsubscribe(token);
    // The profile is still removed, but the callback has been unsubscribed and the count stays at
    // 2.
    data.RemoveProfileForKey("gamma");
    EXPECT_EQ(posts, 2);

    data.Save();
    // Three profiles at the start, "gamma" added, "Zeta" and "gamma" removed: "Alpha" and "beta"
    // remain.
    EXPECT_EQ(harness.defaults.UserObject("ConnectProfiles")->DictionaryValue().size(), 2u);
}

TEST(ProfileDataManager, AStoreWithoutADefaultProfileFallsBackToTheRegisteredOne)
{
    PrefsHarness harness;
    harness.defaults.SetObject("Version", PlistValue(2));
    // The profile keeps the name "Default" but loses the mark, so the search for a default profile
    // finds none.
    PlistValue edited = DefaultProfileValue();
    edited.MutableDictionary().erase("IsDefault");
    harness.defaults.SetObject(
        "ConnectProfiles",
        PlistValue(PlistValue::Dictionary{{"Default", edited}, {"Broken", PlistValue(5)}}));
    frametest::CaptureLogMgr log;
    viewerprefs::ProfileDataManager data(harness.Start());
    EXPECT_EQ(data.Count(), 1u); // the value that is no profile is dropped
    EXPECT_EQ(data.DefaultProfileName(), "Default");
    // The result has the mark that the stored profile lacks, so it is the registered profile and
    // not the stored one.
    EXPECT_EQ(data.DefaultProfile(), DefaultProfileValue());
    EXPECT_EQ(log.Count("No default profile could be found"), 2u);
}
