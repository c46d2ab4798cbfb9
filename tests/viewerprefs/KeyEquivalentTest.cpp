// Key equivalents: their display form, recording in the field editor, the pane binding and
// clearing a row, the saved form read back, the scenario per key window, and a bound key
// running its menu action.
#include "viewerprefs/KeyEquivalentManager.h"
#include "viewerprefs/KeyEquivalentPrefsController.h"
#include "viewerprefs/KeyEquivalentTextView.h"
#include "viewerprefs/MenuModel.h"

#include "platform/defaults/MemoryUserDefaults.h"
#include "platform/defaults/PlistJson.h"

#include "CaptureLogMgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using platform::PlistValue;
using viewerprefs::kAlternateKeyMask;
using viewerprefs::kCommandKeyMask;
using viewerprefs::kControlKeyMask;
using viewerprefs::KeyEquivalent;
using viewerprefs::kShiftKeyMask;

namespace
{

// A main menu of an application, menu items counting their actions.
struct TestMenus
{
    // Builds two submenus whose items differ in what matters to the tests: with and without a key,
    // with and without an action. The actions capture this, so the struct must stay where it was
    // constructed.
    TestMenus()
    {
        // The preferences pane shows this name in place of "Apple" as the title of the first
        // group.
        main.processName = "Kestrune";
        viewerprefs::Menu& apple = main.menu.AddSubmenu("Apple");
        apple.AddItem("Preferences…", ",", kCommandKeyMask);
        viewerprefs::Menu& services = apple.AddSubmenu("Services");
        services.AddItem("Look Up");
        // The pane recognises the Services menu through this pointer and leaves it out of its
        // rows. The pointer is kept while more items are added to the Apple menu, so submenus must
        // not move.
        main.servicesMenu = &services;
        apple.AddSeparator();
        apple.AddItem("Quit", "q", kCommandKeyMask)
            .SetAction([this](viewerprefs::MenuItem&) { ++quits; });
        viewerprefs::Menu& view = main.menu.AddSubmenu("View");
        view.AddItem("Full Screen", "f", kCommandKeyMask | kAlternateKeyMask)
            .SetAction([this](viewerprefs::MenuItem& sender) { lastSender = &sender; });
        // Has neither key nor action of its own; a key reaches it only through a scenario.
        view.AddItem("Close");
    }
    // Finds items inside submenus as well. The result is dereferenced unchecked, so the title must
    // be one that the constructor added.
    viewerprefs::MenuItem& Item(const std::string& title) { return *main.menu.FindItem(title); }

    viewerprefs::MainMenu main;
    int quits = 0;
    // Set only by the action of Full Screen, so null means it has not run.
    viewerprefs::MenuItem* lastSender = nullptr;
};

// One binding in the form that scenarios are saved in. The menu item is named by its title, which
// is how a binding finds its item again after loading.
PlistValue Binding(const std::string& characters, unsigned modifiers, const std::string& title)
{
    return PlistValue(PlistValue::Dictionary{{"Characters", PlistValue(characters)},
                                             {"Modifiers", PlistValue(modifiers)},
                                             {"Title", PlistValue(title)}});
}

// Stands in for a connection view. An empty optional means no connection, which is a different
// answer from a connection in a window (false).
class FakeViewerView final : public viewerprefs::IViewerView
{
public:
    std::optional<bool> ConnectionIsFullscreen() const override { return fullscreen; }
    std::optional<bool> fullscreen;
};

// Gives each test a manager already loaded from a bundled scenario file, over fresh menus and
// empty user defaults. No scenario is current until a test reports a key window.
class KeyEquivalents : public ::testing::Test
{
protected:
    KeyEquivalents()
    {
        // The process id keeps test processes running side by side from overwriting or removing
        // each other's file.
        m_resource = (std::filesystem::temp_directory_path() /
                      ("kes-scenarios-" + std::to_string(::getpid()) + ".json"))
                         .string();
        // Quit has a different key in the first two scenarios and none in the third, so a switch
        // shows in the menu. The third also holds a title that no menu has and an entry with
        // characters only.
        const PlistValue bundled(PlistValue::Dictionary{
            {"NonConnectionWindowFrontmostScenario",
             PlistValue(PlistValue::Array{Binding("q", kCommandKeyMask, "Quit"),
                                          Binding("w", kCommandKeyMask, "Close")})},
            {"ConnectionWindowFrontmostScenario",
             PlistValue(
                 PlistValue::Array{Binding("q", kCommandKeyMask | kAlternateKeyMask, "Quit")})},
            {"ConnectionFullscreenScenario",
             PlistValue(PlistValue::Array{
                 Binding("f", kCommandKeyMask | kAlternateKeyMask, "Full Screen"),
                 Binding("x", 0, "Not In Any Menu"),
                 PlistValue(PlistValue::Dictionary{{"Characters", PlistValue("y")}})})},
        });
        // The unnamed stream is destroyed at the end of this statement, which closes the file. The
        // manager below therefore reads it complete.
        std::ofstream(m_resource) << platform::WritePlistJson(bundled);
        m_manager = std::make_unique<viewerprefs::KeyEquivalentManager>(m_defaults, m_menus.main,
                                                                        m_resource);
        m_manager->LoadScenarios();
    }
    ~KeyEquivalents() override { std::filesystem::remove(m_resource); }

    TestMenus m_menus;
    platform::MemoryUserDefaults m_defaults;
    std::string m_resource;
    // Declared last and so destroyed first, while the menus and defaults it was built on still
    // exist.
    std::unique_ptr<viewerprefs::KeyEquivalentManager> m_manager;
};

} // namespace

// Checks the display form in a table: modifier signs first, then one sign per character.
TEST(KeyEquivalent, UserStrings)
{
    struct Case
    {
        const char* characters;
        uint32_t modifiers;
        const char* shown;
    };
    // Function keys are private-use characters counted up from F1 at U+F704, so F15 is 14 further
    // on, at U+F712. A capital letter shows the shift sign even without the shift bit. Modifier
    // signs come out in the order shift, control, option, command, whatever the order in the mask.
    // Forward delete anywhere, or no characters at all, makes the whole string empty.
    const Case cases[] = {
        {"q", kCommandKeyMask, "⌘Q"},
        {"Q", 0, "⇧Q"},
        {"\xEF\x9C\x84", kControlKeyMask, "⌃F1"}, // U+F704
        {"\xEF\x9C\x92", 0, "F15"},               // U+F712
        {"a\xEF\x9C\xA8", kCommandKeyMask, ""},   // U+F728 forward delete anywhere
        {"", kCommandKeyMask, ""},
        {"\r", kShiftKeyMask | kControlKeyMask | kAlternateKeyMask | kCommandKeyMask, "⇧⌃⌥⌘↩"},
        {" \x7f\x1b\t\b\x03", 0, "␣⌦⎋⇥⌫⌅"},
        {"\xEF\x9C\x80\xEF\x9C\x81\xEF\x9C\x82\xEF\x9C\x83", 0, "↑↓←→"},
        {"\xEF\x9C\xA9\xEF\x9C\xAB\xEF\x9C\xAC\xEF\x9C\xAD", 0, "↖↘⇞⇟"},
        {"é", kAlternateKeyMask, "⌥é"},
        {"\xff", 0, "\xc3\xbf"}, // a stray byte shows as the character of its value
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyEquivalent(c.characters, c.modifiers).UserString(), c.shown) << c.characters;
}

// Two equivalents are equal only when both characters and modifiers match. Equal ones must hash
// alike; nothing is asked of the hashes of unequal ones.
TEST(KeyEquivalent, EqualityHashAndDescription)
{
    EXPECT_EQ(KeyEquivalent("q", kCommandKeyMask), KeyEquivalent("q", kCommandKeyMask));
    EXPECT_NE(KeyEquivalent("q", kCommandKeyMask), KeyEquivalent("q", kControlKeyMask));
    EXPECT_EQ(KeyEquivalent("q", kCommandKeyMask).Hash(),
              KeyEquivalent("q", kCommandKeyMask).Hash());
    // The mask as eight hex digits, then the characters in parentheses.
    EXPECT_EQ(KeyEquivalent("q", kCommandKeyMask).Description(), "0x00100000 (q)");
}

TEST(KeyEquivalentTextView, RecordsKeysAsMenusWouldTakeThem)
{
    int changes = 0;
    // The callback counts notifications, which tells keys that are merely recorded apart from keys
    // that also report a change.
    viewerprefs::KeyEquivalentTextView view([&] { ++changes; });

    // Plain q typed into the field becomes command-q.
    view.InterpretKeyEvents({{"q", 0}});
    EXPECT_EQ(view.RecordedKeyEquivalent(), KeyEquivalent("q", kCommandKeyMask));
    // An ordinary key is recorded without a notification.
    EXPECT_EQ(changes, 0);
    // Device-dependent bits are not kept; command always is.
    view.InterpretKeyEvents({{"a", kShiftKeyMask | 0x2}, {"b", kControlKeyMask}});
    // Events of one call are combined: the characters are joined to "ab" and the modifiers united
    // to shift and control. The bit 0x2 is dropped and command is added.
    EXPECT_EQ(view.RecordedKeyEquivalent(),
              KeyEquivalent("ab", kCommandKeyMask | kShiftKeyMask | kControlKeyMask));
    // Each call starts afresh: no events leave no characters of the previous "ab", only the
    // command bit.
    view.InterpretKeyEvents({});
    EXPECT_EQ(view.RecordedKeyEquivalent(), KeyEquivalent("", kCommandKeyMask));
    // Delete, unlike the keys before it, notifies.
    view.InterpretKeyEvents({{"\x7f", 0}});
    EXPECT_EQ(changes, 1);

    // A real key equivalent is taken by the view (true), replaces what was recorded and notifies
    // at once. The bits 0x108 are dropped like 0x2 above.
    EXPECT_TRUE(view.PerformKeyEquivalent({"f", kControlKeyMask | kCommandKeyMask | 0x108}));
    EXPECT_EQ(view.RecordedKeyEquivalent(), KeyEquivalent("f", kControlKeyMask | kCommandKeyMask));
    EXPECT_EQ(changes, 2);
}

TEST_F(KeyEquivalents, ScenarioFollowsTheKeyWindow)
{
    // Loading the scenarios selects none; it takes a key window to do that.
    EXPECT_FALSE(m_manager->CurrentScenarioName());
    FakeViewerView view;
    view.fullscreen = false;
    m_manager->WindowDidBecomeKey({true, &view});
    EXPECT_EQ(m_manager->CurrentScenarioName(), "ConnectionWindowFrontmostScenario");
    EXPECT_EQ(m_manager->KeyRfbView(), &view);
    // Quit was built with plain command-q, so the added option bit proves that the scenario was
    // written into the menu.
    EXPECT_EQ(m_menus.Item("Quit").KeyEquivalentModifierMask(),
              kCommandKeyMask | kAlternateKeyMask);
    // Items the scenario does not bind have no key equivalent while it is current.
    EXPECT_EQ(m_menus.Item("Full Screen").KeyEquivalent(),
              "f"); // never loaded into a scenario: untouched

    // The manager does not see this change by itself; the window has to be reported again.
    view.fullscreen = true;
    m_manager->WindowDidBecomeKey({true, &view});
    EXPECT_EQ(m_manager->CurrentScenarioName(), "ConnectionFullscreenScenario");
    // The fullscreen scenario does not bind Quit, so the key set by the scenario before it is
    // taken away.
    EXPECT_EQ(m_menus.Item("Quit").KeyEquivalent(), "");

    // A view without a connection keeps the scenario.
    view.fullscreen.reset();
    m_manager->WindowDidBecomeKey({true, &view});
    EXPECT_EQ(m_manager->CurrentScenarioName(), "ConnectionFullscreenScenario");

    // No view at all counts as another kind of window and switches, unlike the view without a
    // connection above.
    m_manager->WindowDidBecomeKey({true, nullptr});
    EXPECT_EQ(m_manager->CurrentScenarioName(), "NonConnectionWindowFrontmostScenario");
    EXPECT_EQ(m_manager->KeyRfbView(), nullptr);
    EXPECT_EQ(m_menus.Item("Quit").KeyEquivalent(), "q");
    EXPECT_EQ(m_menus.Item("Close").KeyEquivalent(), "w");
    // Full Screen was bound by the scenario just left, so its key is cleared. The "f" it was built
    // with does not come back.
    EXPECT_EQ(m_menus.Item("Full Screen").KeyEquivalent(), "");
}

// The argument tells whether a visible window remains: with true the connection scenario stays,
// with false the one for other windows takes over.
TEST_F(KeyEquivalents, TheLastVisibleWindowClosingMakesOtherWindowsCurrent)
{
    FakeViewerView view;
    view.fullscreen = false;
    m_manager->WindowDidBecomeKey({true, &view});
    m_manager->WindowWillClose(true);
    EXPECT_EQ(m_manager->CurrentScenarioName(), "ConnectionWindowFrontmostScenario");
    m_manager->WindowWillClose(false);
    EXPECT_EQ(m_manager->CurrentScenarioName(), "NonConnectionWindowFrontmostScenario");
}

TEST_F(KeyEquivalents, ABoundKeyPerformsItsActionIgnoringDeviceBits)
{
    m_manager->WindowDidBecomeKey({true, nullptr});
    // The bit 0x8 is masked off before the lookup, so this matches the binding of command-q.
    EXPECT_TRUE(m_manager->PerformEquivalentWithCharacters("q", kCommandKeyMask | 0x8));
    EXPECT_EQ(m_menus.quits, 1);
    // Shift is a real modifier and must match exactly, so command-shift-q finds nothing.
    EXPECT_FALSE(m_manager->PerformEquivalentWithCharacters("q", kCommandKeyMask | kShiftKeyMask));
    EXPECT_FALSE(m_manager->PerformEquivalentWithCharacters("z", kCommandKeyMask));
    EXPECT_EQ(m_menus.quits, 1);

    FakeViewerView view;
    view.fullscreen = true;
    // Reporting the view alone also selects a scenario, here the fullscreen one, which binds f.
    m_manager->RfbViewDidBecomeKey(&view);
    EXPECT_TRUE(
        m_manager->PerformEquivalentWithCharacters("f", kCommandKeyMask | kAlternateKeyMask));
    // Compares addresses: the action receives the very item that stands in the menu.
    EXPECT_EQ(m_menus.lastSender, &m_menus.Item("Full Screen"));
    // Bound to a title no menu has: nothing to perform.
    EXPECT_FALSE(m_manager->PerformEquivalentWithCharacters("x", 0));
}

TEST_F(KeyEquivalents, SavedScenariosReadBackTheSame)
{
    const PlistValue saved = m_manager->PropertyList();
    // The path does not exist and nothing is loaded, so whatever this manager holds came from the
    // saved form. It shares the menus, where the saved titles must be found.
    viewerprefs::KeyEquivalentManager other(m_defaults, m_menus.main, "/nonexistent");
    other.TakeScenariosFromPropertyList(saved);
    for (const char* name :
         {"NonConnectionWindowFrontmostScenario", "ConnectionWindowFrontmostScenario"})
    {
        const PlistValue mine = m_manager->KeyEquivalentsForScenarioName(name)->PropertyList();
        const PlistValue theirs = other.KeyEquivalentsForScenarioName(name)->PropertyList();
        // Bindings are compared as sorted JSON text, so that their order in the saved array does
        // not matter.
        std::vector<std::string> a, b;
        for (const auto& binding : mine.ArrayValue())
            a.push_back(platform::WritePlistJson(binding));
        for (const auto& binding : theirs.ArrayValue())
            b.push_back(platform::WritePlistJson(binding));
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << name;
    }
    // Bindings without a title found, or without a title at all, do not survive a save.
    EXPECT_EQ(m_manager->KeyEquivalentsForScenarioName("ConnectionFullscreenScenario")->Count(),
              2u);
    // Of three bundled entries two are in the loaded table, and one comes back from the save.
    EXPECT_EQ(other.KeyEquivalentsForScenarioName("ConnectionFullscreenScenario")->Count(), 1u);
}

TEST_F(KeyEquivalents, StoredScenariosWinOverTheBundledOnesUntilRestored)
{
    // Stores only one of the three scenarios, to show whether the others are filled in from the
    // bundled file.
    m_defaults.SetObject(
        "KeyEquivalentScenarios",
        PlistValue(PlistValue::Dictionary{
            {"NonConnectionWindowFrontmostScenario",
             PlistValue(PlistValue::Array{Binding("k", kCommandKeyMask, "Quit")})}}));
    // A new manager is needed because the fixture's one loaded its scenarios before the defaults
    // were set.
    viewerprefs::KeyEquivalentManager manager(m_defaults, m_menus.main, m_resource);
    manager.LoadScenarios();
    manager.WindowDidBecomeKey({true, nullptr});
    EXPECT_EQ(m_menus.Item("Quit").KeyEquivalent(), "k");
    // The stored table replaces the bundled one as a whole; a scenario it lacks is absent, not
    // merged in.
    EXPECT_EQ(manager.KeyEquivalentsForScenarioName("ConnectionWindowFrontmostScenario"), nullptr);

    manager.RestoreDefaults();
    EXPECT_FALSE(m_defaults.UserObject("KeyEquivalentScenarios"));
    // Restoring keeps the current scenario and applies its bundled keys to the menu at once.
    EXPECT_EQ(manager.CurrentScenarioName(), "NonConnectionWindowFrontmostScenario");
    EXPECT_EQ(m_menus.Item("Quit").KeyEquivalent(), "q");
}

TEST_F(KeyEquivalents, AMissingResourceLeavesAnEmptyTable)
{
    frametest::CaptureLogMgr log;
    viewerprefs::KeyEquivalentManager manager(m_defaults, m_menus.main,
                                              "/nonexistent/KeyEquivalentScenarios.json");
    manager.LoadScenarios();
    // The table exists but is empty, so asking for a scenario gives null and performing a key
    // gives false.
    EXPECT_TRUE(manager.HasScenarioTable());
    EXPECT_EQ(manager.KeyEquivalentsForScenarioName("ConnectionWindowFrontmostScenario"), nullptr);
    EXPECT_EQ(log.Count("no bundled scenarios"), 1u);
    EXPECT_FALSE(manager.PerformEquivalentWithCharacters("q", kCommandKeyMask));
}

TEST_F(KeyEquivalents, PaneRowsRecordingAndClearing)
{
    // Makes the scenario edited below the current one, so that edits in the pane reach the live
    // menu too.
    m_manager->WindowDidBecomeKey({true, nullptr});
    viewerprefs::KeyEquivalentPrefsController pane(*m_manager, m_menus.main);
    // Tag 2 stands for the scenario of other windows, as the plain ⌘Q below shows; in the
    // connection window scenario Quit also has option.
    pane.ChangeSelectedScenario(2);

    // Groups by submenu, "Apple" shown as the process name, no Services, no separators.
    auto& rows = pane.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, "Kestrune");
    // Four entries in the Apple menu less Services and the separator leave Preferences… and Quit.
    ASSERT_EQ(rows[0].items.size(), 2u);
    EXPECT_EQ(rows[0].items[1].title, "Quit");
    EXPECT_EQ(pane.ObjectValue(rows[0].items[1], "keyEquivalent"), "⌘Q");
    // The menu item was built with a comma as its key, but the row shows the scenario's binding,
    // and there is none.
    EXPECT_FALSE(rows[0].items[0].keyEquivalent);
    // Only the key column of an item can be edited, neither a group row nor a title.
    EXPECT_FALSE(pane.ShouldEdit(rows[0], "keyEquivalent"));
    EXPECT_FALSE(pane.ShouldEdit(rows[0].items[1], "title"));
    EXPECT_TRUE(pane.ShouldEdit(rows[0].items[1], "keyEquivalent"));

    // Binding Preferences… to command-p.
    pane.TextDidChange(rows[0].items[0], KeyEquivalent("p", kCommandKeyMask));
    EXPECT_EQ(rows[0].items[0].keyEquivalent, "⌘P");
    EXPECT_EQ(m_menus.Item("Preferences…").KeyEquivalent(), "p");
    // Each change is saved at once, without a separate step.
    EXPECT_TRUE(m_defaults.UserObject("KeyEquivalentScenarios"));

    // A single space clears Quit's binding, in the row, the scenario and the menu.
    pane.TextDidChange(rows[0].items[1], KeyEquivalent(" ", kCommandKeyMask));
    // The field adds command to whatever it records, so the clearing space arrives as
    // command-space.
    EXPECT_EQ(pane.ObjectValue(rows[0].items[1], "keyEquivalent"), "");
    EXPECT_EQ(m_menus.Item("Quit").KeyEquivalent(), "");
    EXPECT_FALSE(m_manager->PerformEquivalentWithCharacters("q", kCommandKeyMask));
    EXPECT_EQ(m_manager->CurrentScenarioName(), "NonConnectionWindowFrontmostScenario");

    // Restoring brings the bundled bindings back.
    pane.RestoreDefaults();
    // Asks for the rows again instead of using the earlier reference, so the check holds even if
    // restoring builds them anew.
    EXPECT_EQ(pane.ObjectValue(pane.Rows()[0].items[1], "keyEquivalent"), "⌘Q");
    EXPECT_EQ(m_menus.Item("Quit").KeyEquivalent(), "q");
}

TEST_F(KeyEquivalents, PaneRefusesUnknownTagsAndColumns)
{
    // Created before the log capture, so that only messages from the calls below are counted.
    viewerprefs::KeyEquivalentPrefsController pane(*m_manager, m_menus.main);
    frametest::CaptureLogMgr log;
    pane.ChangeSelectedScenario(7);
    EXPECT_FALSE(pane.SelectedScenarioName());
    EXPECT_EQ(log.Count("unsupported tag"), 2u); // the load and the question above
    // The rows come from the menus, so they are there even without a scenario.
    ASSERT_FALSE(pane.Rows().empty());
    EXPECT_EQ(pane.ObjectValue(pane.Rows()[0], "other"), "");
    EXPECT_EQ(log.Count("unknown identifier"), 1u);
    // No scenario: recording changes nothing.
    pane.TextDidChange(pane.Rows()[0].items[0], KeyEquivalent("p", kCommandKeyMask));
    EXPECT_FALSE(m_defaults.UserObject("KeyEquivalentScenarios"));
}
