// The real Secret Service: gnome-keyring in a private D-Bus session that run-keyring-peer.sh
// starts around this program with a throw-away home and an unlocked login keyring. Outside
// that wrapper the test fails: a missing service must never pass silently.
#include "SecretStoreContract.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

void RequirePeer()
{
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
        << "no D-Bus session: run through run-keyring-peer.sh";
    ASSERT_NE(std::getenv("KES_KEYRING_PEER"), nullptr)
        << "gnome-keyring was not started by run-keyring-peer.sh";
}

} // namespace

TEST(SecretServicePeer, KeepsTheContract)
{
    RequirePeer();
    auto store = platform::CreateDesktopSecretStore();
    platformtest::CheckSecretStoreContract(*store);
}

TEST(SecretServicePeer, SecretIsVisibleToAnotherClientUnderTheAppId)
{
    RequirePeer();
    auto store = platform::CreateDesktopSecretStore();
    ASSERT_TRUE(store->Store("UserPwd", "from-the-client"));
    // secret-tool is an independent client of the same service: it finds the item by the
    // attributes we promise (service = application id, key = name).
    const std::string command = std::string("secret-tool lookup service '") +
                                platform::GetAppId() + "' key UserPwd";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[128] = {};
    const size_t read = fread(buffer, 1, sizeof(buffer) - 1, pipe);
    pclose(pipe);
    EXPECT_EQ(std::string(buffer, read), "from-the-client");

    // And what it stores for us, we read.
    const std::string store2 = std::string("printf other | secret-tool store --label=t service '") +
                               platform::GetAppId() + "' key ProxyUserPassword";
    ASSERT_EQ(std::system(store2.c_str()), 0);
    std::string value;
    ASSERT_TRUE(store->Lookup("ProxyUserPassword", value));
    EXPECT_EQ(value, "other");
    EXPECT_TRUE(store->ForgetAll());
    EXPECT_FALSE(store->Lookup("UserPwd", value));
    EXPECT_FALSE(store->Lookup("ProxyUserPassword", value));
}
