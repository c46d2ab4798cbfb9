// The application's resources as shipped: the English string table names the default profile,
// and the bundled key-equivalent scenarios load as the three scenarios.
#include "viewerprefs/KeyEquivalentManager.h"
#include "viewerprefs/MenuModel.h"
#include "viewerprefs/StringTable.h"

#include "platform/defaults/MemoryUserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

// Joins the path to the folder in KES_APP_RESOURCES. Without the variable the path stays relative
// to the working directory, so the tests below first assert that it is set.
std::string ResourcePath(const std::string& relative)
{
    const char* folder = std::getenv("KES_APP_RESOURCES");
    return folder ? std::string(folder) + "/" + relative : relative;
}

} // namespace

TEST(AppResources, EnglishTableNamesTheDefaultProfile)
{
    ASSERT_NE(std::getenv("KES_APP_RESOURCES"), nullptr) << "run through ctest";
    auto table = viewerprefs::StringTable::FromFile(ResourcePath("lang/en.lproj/Localizable.json"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->Localized("defaultProfileName"), "Default");
    // A key the table lacks gives the caller's second argument.
    EXPECT_EQ(table->Localized("missing", "fallback"), "fallback");
}

TEST(AppResources, BundledScenariosLoad)
{
    ASSERT_NE(std::getenv("KES_APP_RESOURCES"), nullptr) << "run through ctest";
    platform::MemoryUserDefaults defaults;
    viewerprefs::MainMenu menus;
    // The scenarios act on menu items found in this menu, so it needs an item for one of them to
    // change.
    menus.menu.AddSubmenu("Apple").AddItem("Quit");
    viewerprefs::KeyEquivalentManager manager(defaults, menus,
                                              ResourcePath("KeyEquivalentScenarios.json"));
    manager.LoadScenarios();
    for (const char* name : {viewerprefs::kConnectionWindowFrontmostScenario,
                             viewerprefs::kConnectionFullscreenScenario,
                             viewerprefs::kNonConnectionWindowFrontmostScenario})
    {
        // Stops the test on a missing scenario before the next line uses the pointer.
        ASSERT_NE(manager.KeyEquivalentsForScenarioName(name), nullptr) << name;
        EXPECT_GT(manager.KeyEquivalentsForScenarioName(name)->Count(), 0u) << name;
    }
    // Loading alone is not what is checked here: after a window becomes key, "Quit" has to carry
    // its shortcut.
    manager.WindowDidBecomeKey({true, nullptr});
    EXPECT_EQ(menus.menu.FindItem("Quit")->KeyEquivalent(), "q");
}
