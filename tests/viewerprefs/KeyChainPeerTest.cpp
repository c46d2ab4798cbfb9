// The key chain against the real Secret Service (gnome-keyring in the private D-Bus session of
// run-keyring-peer.sh), read back by secret-tool, an independent client of the service.
#include "viewerprefs/KeyChain.h"

#include "platform/ISecretStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

std::string SecretToolLookup(const std::string& name)
{
    const std::string command =
        std::string("secret-tool lookup service '") + platform::GetAppId() + "' key '" + name + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "(popen failed)";
    char buffer[256] = {};
    const size_t read = fread(buffer, 1, sizeof(buffer) - 1, pipe);
    pclose(pipe);
    return std::string(buffer, read);
}

} // namespace

TEST(KeyChainPeer, PasswordsLiveInTheSecretServiceUnderTheirName)
{
    ASSERT_NE(std::getenv("KES_KEYRING_PEER"), nullptr) << "run through run-keyring-peer.sh";
    auto store = platform::CreateDesktopSecretStore();
    viewerprefs::KeyChain keyChain(*store);

    ASSERT_TRUE(keyChain.SetGenericPassword("remote-pw", "vnc.example:5901", "alice"));
    EXPECT_EQ(SecretToolLookup("VncPassword:vnc.example\\:5901:alice"), "remote-pw");
    EXPECT_EQ(keyChain.GenericPasswordForService("vnc.example:5901", "alice"), "remote-pw");

    // A refused password leaves the stored one in the service.
    EXPECT_FALSE(keyChain.SetGenericPassword(std::string(128, 'x'), "vnc.example:5901", "alice"));
    EXPECT_EQ(SecretToolLookup("VncPassword:vnc.example\\:5901:alice"), "remote-pw");

    EXPECT_TRUE(keyChain.RemoveGenericPassword("vnc.example:5901", "alice"));
    EXPECT_EQ(SecretToolLookup("VncPassword:vnc.example\\:5901:alice"), "");
    EXPECT_EQ(keyChain.GenericPasswordForService("vnc.example:5901", "alice"), "");
}
