// An older user file with plain-text passwords, loaded with gnome-keyring's Secret Service as
// the store: the passwords end up in the keyring (where secret-tool, another client, finds
// them) and nowhere in the file. Outside run-keyring-peer.sh the test fails.
#include "Command.h"
#include "ConfigTestDir.h"

#include "meetingcore/config/ConfConfig.h"
#include "platform/ISecretStore.h"

#include <cstdlib>

namespace {

// Runs CConfConfig against the desktop secret store and checks the outcome with secret-tool, a
// separate process, so a password counts as moved only when another client can read it. SetUp
// empties the store first, and Open does a complete load on the folder made by the base fixture.
// The test then takes one file through migration, reload and forgetting.
class ConfigSecretServicePeer : public conftest::ConfigDir
{
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("KES_KEYRING_PEER"), nullptr)
            << "gnome-keyring was not started: run through tests/platform/run-keyring-peer.sh";
        ConfigDir::SetUp();
        m_store = platform::CreateDesktopSecretStore();
        ASSERT_TRUE(m_store->ForgetAll());
    }

    std::unique_ptr<CConfConfig> Open()
    {
        auto config = std::make_unique<CConfConfig>(m_store.get());
        config->SetConfigPath(Product().c_str(), Data().c_str());
        EXPECT_TRUE(config->LoadClientConfig());
        EXPECT_TRUE(config->LoadConfigData());
        return config;
    }

    // Error text is folded into the output, so an empty result means that the tool printed no
    // secret and no complaint either.
    std::string SecretTool(const std::string& key)
    {
        return kes_test::Run(std::string("secret-tool lookup service '") + platform::GetAppId() +
                             "' key " + key + " 2>&1")
            .output;
    }

    std::unique_ptr<platform::ISecretStore> m_store;
};

} // namespace

TEST_F(ConfigSecretServicePeer, PlainTextPasswordsMoveIntoTheKeyring)
{
    conftest::WriteFile(UserFile(), R"(<?xml version="1.0" encoding="UTF-8"?>
<Root><Login><SavePwd>1</SavePwd><UserPwd>old-user</UserPwd></Login>
<Network><ProxyUserPassword>old-proxy</ProxyUserPassword></Network></Root>)");
    // The returned config is dropped at once: loading alone has to move the passwords, without a
    // write or save call.
    Open();
    EXPECT_EQ(conftest::ReadFile(UserFile()).find("old-"), std::string::npos);
    EXPECT_EQ(SecretTool("UserPwd"), "old-user");
    EXPECT_EQ(SecretTool("ProxyUserPassword"), "old-proxy");

    auto config = Open();
    LoginParam login;
    config->ReadLoginParam(login);
    EXPECT_EQ(login.strUserPassword, "old-user");
    // The record still carries old-user; the cleared flag alone must remove the stored password.
    login.bSaveUserPassword = 0;
    config->WriteLoginParam(login);
    EXPECT_EQ(SecretTool("UserPwd"), "");
    EXPECT_TRUE(m_store->ForgetAll());
    EXPECT_EQ(SecretTool("ProxyUserPassword"), "");
}
