// The registration domain under the user's values, over the in-memory store.
#include "platform/defaults/MemoryUserDefaults.h"

#include <gtest/gtest.h>

using platform::PlistValue;

// A lookup takes the user's value if there is one and the registered one otherwise. Setting hides
// the 26.0 without overwriting it, which is why removal brings it back.
TEST(UserDefaults, UserValuesHideRegisteredOnesUntilRemoved)
{
    platform::MemoryUserDefaults defaults;
    defaults.RegisterDefaults({{"Speed", PlistValue(26.0)}, {"Warn", PlistValue(true)}});
    EXPECT_EQ(defaults.Double("Speed"), 26.0);
    // UserObject sees only the user's layer, so a registered key counts as absent here.
    EXPECT_FALSE(defaults.UserObject("Speed"));

    defaults.SetObject("Speed", PlistValue(3.0));
    EXPECT_EQ(defaults.Double("Speed"), 3.0);
    EXPECT_EQ(defaults.RegisteredObject("Speed")->DoubleValue(), 26.0);

    defaults.RemoveObject("Speed");
    EXPECT_EQ(defaults.Double("Speed"), 26.0);
    // Registered values never reach the store.
    EXPECT_TRUE(defaults.UserDomain().empty());
}

TEST(UserDefaults, MissingKeysReadAsFalseZeroAndEmpty)
{
    platform::MemoryUserDefaults defaults;
    // Object tells a missing key from a stored false or zero; the typed getters below cannot.
    EXPECT_FALSE(defaults.Object("None"));
    EXPECT_FALSE(defaults.Bool("None"));
    EXPECT_EQ(defaults.Integer("None"), 0);
    EXPECT_EQ(defaults.Double("None"), 0.0);
    EXPECT_EQ(defaults.String("None"), "");
}

TEST(UserDefaults, RegisteringAgainReplacesOnlyTheKeysGiven)
{
    platform::MemoryUserDefaults defaults;
    defaults.RegisterDefaults({{"A", PlistValue(1)}, {"B", PlistValue(2)}});
    // The second call merges key by key: "B" becomes 3, and "A", which it does not name, keeps its
    // 1.
    defaults.RegisterDefaults({{"B", PlistValue(3)}});
    EXPECT_EQ(defaults.Integer("A"), 1);
    EXPECT_EQ(defaults.Integer("B"), 3);
}
