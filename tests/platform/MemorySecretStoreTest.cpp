/*
 * Runs the in-memory secret store through the shared contract checks, then shows that it refuses
 * calls while switched off, and checks that the application id is a dotted name.
 */
#include "SecretStoreContract.h"

#include "platform/MemorySecretStore.h"

#include <gtest/gtest.h>

TEST(MemorySecretStore, KeepsTheContract)
{
    platform::MemorySecretStore store;
    platformtest::CheckSecretStoreContract(store);
}

TEST(MemorySecretStore, WithoutAServiceNothingIsRemembered)
{
    platform::MemorySecretStore store;
    ASSERT_TRUE(store.Store("UserPwd", "kept"));
    store.SetAvailable(false);
    std::string value;
    EXPECT_FALSE(store.Store("UserPwd", "new"));
    EXPECT_FALSE(store.Lookup("UserPwd", value));
    EXPECT_FALSE(store.Forget("UserPwd"));
    EXPECT_FALSE(store.ForgetAll());
    store.SetAvailable(true);
    // Still finding "kept" proves that the refused calls had no effect: Store did not replace the
    // secret, and neither Forget nor ForgetAll removed it.
    ASSERT_TRUE(store.Lookup("UserPwd", value));
    EXPECT_EQ(value, "kept");
}

TEST(AppId, IsTheBuildsReverseDnsName)
{
    const std::string id = platform::GetAppId();
    EXPECT_FALSE(id.empty());
    EXPECT_NE(id.find('.'), std::string::npos);
}
