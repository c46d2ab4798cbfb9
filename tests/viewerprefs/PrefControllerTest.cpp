// The viewer preferences: registration with the default profile, migration of versions 0 and
// 1, and the window's inverse sliders, rounding and toggles.
#include "ViewerPrefsHarness.h"

#include "viewerprefs/IPrefsForm.h"

#include "platform/defaults/PlistJson.h"

#include "CaptureLogMgr.h"

#include <gtest/gtest.h>

using platform::PlistValue;
using viewerprefstest::PrefsHarness;

namespace
{

// Shortens the nested dictionaries below.
PlistValue Dict(PlistValue::Dictionary entries)
{
    return PlistValue(std::move(entries));
}

// One encoding in the current profile form, a dictionary with its number and its state. Version 0
// kept bare numbers in the list and the states in a separate mask.
PlistValue Encoding(int id, bool enabled)
{
    return Dict({{"ID", PlistValue(id)}, {"Enabled", PlistValue(enabled)}});
}

// Records what the controller puts into the window. The two slider maxima differ, so a value
// computed from the wrong one shows.
class FakePrefsForm final : public viewerprefs::IPrefsForm
{
public:
    double FrontInverseSliderMaximum() const override { return 2.0; }
    double OtherInverseSliderMaximum() const override { return 3.0; }
    void SetFrontInverseSlider(double value) override { front = value; }
    void SetOtherInverseSlider(double value) override { other = value; }
    void SetAutoscrollSlider(double value) override { autoscroll = value; }
    void SetFullscreenScrollbarsChecked(bool on) override { scrollbars = on; }
    void SetFullscreenWarningChecked(bool on) override { warning = on; }
    void BringToFront() override { ++shown; }

    // No slider is given -1 by the tests, so a field still at -1 was not set. The two flags start
    // opposite to the registered defaults for the same reason.
    double front = -1, other = -1, autoscroll = -1;
    bool scrollbars = true, warning = false;
    int shown = 0;
};

} // namespace

// With nothing stored, starting writes the version but no profiles: the default profile is only
// registered, and is still returned by the queries.
TEST(PrefController, EmptyDefaultsBecomeVersion2WithTheRegisteredProfile)
{
    PrefsHarness harness;
    auto& prefs = harness.Start();
    EXPECT_EQ(harness.defaults.Integer("Version"), 2);
    EXPECT_FALSE(harness.defaults.UserObject("ConnectProfiles"));

    const PlistValue profiles = prefs.ProfileDict();
    ASSERT_EQ(profiles.DictionaryValue().size(), 1u);
    const PlistValue* profile = profiles.Find("Default");
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(prefs.DefaultProfileDict(), *profile);
    EXPECT_TRUE(profile->Find("IsDefault")->BoolValue());

    // Arrays compare element by element, so the order of the encodings is checked as well.
    const PlistValue::Array expected = {Encoding(16, true), Encoding(7, true), Encoding(6, true),
                                        Encoding(8, true),  Encoding(5, true), Encoding(4, true),
                                        Encoding(2, true),  Encoding(0, true)};
    EXPECT_EQ(profile->Find("Encodings")->ArrayValue(), expected);
}

TEST(PrefController, QueriesAnswerTheRegisteredValues)
{
    PrefsHarness harness;
    auto& prefs = harness.Start();
    EXPECT_TRUE(prefs.DisplayFullScreenWarning());
    EXPECT_EQ(prefs.FullscreenAutoscrollIncrement(), 26.0f);
    EXPECT_FALSE(prefs.FullscreenHasScrollbars());
    EXPECT_EQ(prefs.PS_MAXRECTS(), 128);
    EXPECT_EQ(prefs.PS_THRESHOLD(), 10000);
    EXPECT_TRUE(prefs.UsesRendezvous());
    EXPECT_EQ(prefs.FrontFrameBufferUpdateSeconds(), 0.0f);
    EXPECT_EQ(prefs.OtherFrameBufferUpdateSeconds(), 0.9f);
    EXPECT_TRUE(prefs.AutoReconnect());
    EXPECT_EQ(prefs.IntervalBeforeReconnect(), 30.0);
    EXPECT_EQ(prefs.GammaCorrection(), 1.1);
    // This is the value before the window has been shown; showing it replaces the value with a
    // slider's maximum.
    EXPECT_EQ(prefs.MaxPossibleFrameBufferUpdateSeconds(), 1.0);
    EXPECT_FALSE(prefs.HostInfo());
    EXPECT_EQ(prefs.LastHostName(), "");
}

// No version is stored, which counts as 0. The three profiles cover a plain conversion, a profile
// without encodings, and a list mixing old numbers with new dictionaries.
TEST(PrefController, Version0ProfilesMigrate)
{
    PrefsHarness harness;
    harness.defaults.SetObject(
        "ConnectProfiles",
        Dict({
            {"Work",
             Dict({{"Encodings", PlistValue(PlistValue::Array{PlistValue(2), PlistValue(4)})},
                   {"EnabledEncodings", PlistValue(4)}})},
            {"NoEncodings", Dict({{"PixelFormat", PlistValue(3)}})},
            {"Mixed",
             Dict({{"Encodings", PlistValue(PlistValue::Array{Encoding(0, false), PlistValue(0),
                                                              PlistValue(9), PlistValue(-1)})},
                   {"EnabledEncodings", PlistValue(1)},
                   {"PixelFormat", PlistValue(3)},
                   {"EnableCopyRect", PlistValue("yes")}})},
        }));
    harness.defaults.SetObject("KeyEquivalentScenarios", Dict({}));
    frametest::CaptureLogMgr log;
    harness.Start();

    EXPECT_EQ(harness.defaults.Integer("Version"), 2);
    EXPECT_FALSE(harness.defaults.UserObject("KeyEquivalentScenarios"));
    const PlistValue profiles = *harness.defaults.UserObject("ConnectProfiles");
    // The mask has one bit per old number: 4 is 1 << 2, so old 2 becomes 16 enabled, while old 4
    // becomes 5 disabled. The mask itself is gone, and the missing pixel format and copy-rect
    // setting are filled in with 0 and true.
    EXPECT_EQ(
        *profiles.Find("Work"),
        Dict({{"Encodings", PlistValue(PlistValue::Array{Encoding(16, true), Encoding(5, false)})},
              {"PixelFormat", PlistValue(0)},
              {"EnableCopyRect", PlistValue(true)}}));
    // A profile without a list of encodings is removed, not repaired.
    EXPECT_EQ(profiles.Find("NoEncodings"), nullptr);
    // Dictionaries stay, old index 0 is Tight, indices outside the old table are dropped.
    EXPECT_EQ(
        *profiles.Find("Mixed"),
        Dict({{"Encodings", PlistValue(PlistValue::Array{Encoding(0, false), Encoding(7, true)})},
              {"PixelFormat", PlistValue(3)},
              {"EnableCopyRect", PlistValue(true)}}));
    // One message each for 9 and -1.
    EXPECT_EQ(log.Count("names old encoding"), 2u);
}

TEST(PrefController, Version0ProfileNamedDefaultMovesToTheLocalizedNameAndIsMarked)
{
    PrefsHarness harness;
    // The lower-case name is the old one. The profile moves to "Default" and is marked, so that it
    // is found as the default profile.
    harness.defaults.SetObject(
        "ConnectProfiles",
        Dict({{"default", Dict({{"Encodings", PlistValue(PlistValue::Array{})}})}}));
    auto& prefs = harness.Start();
    const PlistValue profiles = prefs.ProfileDict();
    EXPECT_EQ(profiles.Find("default"), nullptr);
    ASSERT_NE(profiles.Find("Default"), nullptr);
    EXPECT_TRUE(profiles.Find("Default")->Find("IsDefault")->BoolValue());
}

TEST(PrefController, Version1LosesOnlyTheKeyEquivalents)
{
    PrefsHarness harness;
    // Deliberately in the old form with a bare number. Profiles are converted only from version 0,
    // so at version 1 this must come through unchanged.
    const PlistValue stored =
        Dict({{"Old", Dict({{"Encodings", PlistValue(PlistValue::Array{PlistValue(2)})}})}});
    harness.defaults.SetObject("Version", PlistValue(1));
    harness.defaults.SetObject("ConnectProfiles", stored);
    harness.defaults.SetObject("KeyEquivalentScenarios",
                               Dict({{"x", PlistValue(PlistValue::Array{})}}));
    harness.Start();
    EXPECT_EQ(harness.defaults.Integer("Version"), 2);
    EXPECT_FALSE(harness.defaults.UserObject("KeyEquivalentScenarios"));
    EXPECT_EQ(*harness.defaults.UserObject("ConnectProfiles"), stored);
}

TEST(PrefController, Version2IsLeftAlone)
{
    PrefsHarness harness;
    harness.defaults.SetObject("Version", PlistValue(2));
    // Even an empty dictionary counts as stored, so its survival shows that no migration ran.
    harness.defaults.SetObject("KeyEquivalentScenarios", Dict({}));
    harness.Start();
    EXPECT_TRUE(harness.defaults.UserObject("KeyEquivalentScenarios"));
}

TEST(PrefController, StoredProfilesThatAreNoDictionaryReadAsTheRegisteredOnes)
{
    PrefsHarness harness;
    harness.defaults.SetObject("Version", PlistValue(2));
    // A string where a dictionary belongs, as a hand-edited file could hold. Reading falls back to
    // the registered profiles and logs it.
    harness.defaults.SetObject("ConnectProfiles", PlistValue("edited"));
    frametest::CaptureLogMgr log;
    auto& prefs = harness.Start();
    EXPECT_NE(prefs.ProfileDict().Find("Default"), nullptr);
    EXPECT_EQ(log.Count("no dictionary"), 1u);
}

TEST(PrefController, WindowSetsUpOnceAndStoresEachChange)
{
    PrefsHarness harness;
    auto& prefs = harness.Start();
    // Changed after the start but before the window is first shown, so the slider must take its
    // value from the defaults at that moment.
    harness.defaults.SetObject("OtherFrameBufferUpdateSeconds", PlistValue(1.25));
    FakePrefsForm form;
    prefs.ShowWindow(form);
    EXPECT_EQ(form.front, 2.0);  // maximum − 0.0
    EXPECT_EQ(form.other, 1.75); // maximum − 1.25
    EXPECT_EQ(form.autoscroll, 26.0);
    EXPECT_FALSE(form.scrollbars);
    EXPECT_TRUE(form.warning);
    // The maximum of the front slider; the other slider's would be 3.0.
    EXPECT_EQ(prefs.MaxPossibleFrameBufferUpdateSeconds(), 2.0);

    // Marks the field, so that a second load would be noticed.
    form.front = -1;
    prefs.ShowWindow(form);
    EXPECT_EQ(form.front, -1); // loaded once
    EXPECT_EQ(form.shown, 2);

    // The stored delay is the maximum less the slider value, 2.0 - 1.5 = 0.5, so a slider at its
    // far end stores no delay.
    prefs.FrontInverseCPUSliderChanged(1.5, 2.0);
    EXPECT_EQ(prefs.FrontFrameBufferUpdateSeconds(), 0.5f);
    prefs.OtherInverseCPUSliderChanged(3.0, 3.0);
    EXPECT_EQ(prefs.OtherFrameBufferUpdateSeconds(), 0.0f);

    // Halves go up: 12.5 becomes 13 and -0.5 becomes 0, where rounding away from zero would give
    // -1.
    for (auto [slider, stored] : {std::pair{12.5, 13.0}, {12.49, 12.0}, {-0.5, 0.0}})
    {
        prefs.AutoscrollSpeedChanged(slider);
        EXPECT_EQ(prefs.FullscreenAutoscrollIncrement(), stored) << slider;
    }

    prefs.ToggleFullscreenScrollbars(true);
    EXPECT_TRUE(prefs.FullscreenHasScrollbars());
    prefs.ToggleFullscreenWarning(false);
    EXPECT_FALSE(prefs.DisplayFullScreenWarning());
    // Takes no state, unlike the two toggles above: it flips the stored value, so a second call
    // restores it.
    prefs.ToggleUseRendezvous();
    EXPECT_FALSE(prefs.UsesRendezvous());
    prefs.ToggleUseRendezvous();
    EXPECT_TRUE(prefs.UsesRendezvous());
}
