// What every secret store must answer, run against the fake here and against the real Secret
// Service by the peer test, so the fake cannot drift from the service it stands for.
#pragma once

#include "platform/ISecretStore.h"

#include <gtest/gtest.h>

namespace platformtest {

inline void CheckSecretStoreContract(platform::ISecretStore& store)
{
    std::string value = "stale";
    ASSERT_TRUE(store.ForgetAll());
    EXPECT_FALSE(store.Lookup("UserPwd", value));
    EXPECT_TRUE(value.empty());

    ASSERT_TRUE(store.Store("UserPwd", "first"));
    ASSERT_TRUE(store.Store("UserPwd", "se cret \xC3\xA9"));
    ASSERT_TRUE(store.Store("ProxyUserPassword", "proxy"));
    ASSERT_TRUE(store.Lookup("UserPwd", value));
    EXPECT_EQ(value, "se cret \xC3\xA9");
    ASSERT_TRUE(store.Lookup("ProxyUserPassword", value));
    EXPECT_EQ(value, "proxy");

    // An empty secret forgets, the other names stay.
    ASSERT_TRUE(store.Store("UserPwd", ""));
    EXPECT_FALSE(store.Lookup("UserPwd", value));
    EXPECT_TRUE(store.Lookup("ProxyUserPassword", value));

    EXPECT_TRUE(store.Forget("ProxyUserPassword"));
    EXPECT_TRUE(store.Forget("ProxyUserPassword")); // nothing left is not an error
    EXPECT_FALSE(store.Lookup("ProxyUserPassword", value));

    ASSERT_TRUE(store.Store("a", "1"));
    ASSERT_TRUE(store.Store("b", "2"));
    ASSERT_TRUE(store.ForgetAll());
    EXPECT_FALSE(store.Lookup("a", value));
    EXPECT_FALSE(store.Lookup("b", value));
}

} // namespace platformtest
