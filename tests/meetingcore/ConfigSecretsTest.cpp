// Passwords of the user file live in the secret store: the keys stay, written empty.
#include "ConfigTestDir.h"

#include "meetingcore/config/ConfConfig.h"
#include "platform/MemorySecretStore.h"
#include "platform/SecretPrefetch.h"

#include <cstring>
#include <map>
#include <memory>

namespace {

// Follows three passwords (login, proxy and OEM) between CConfConfig, the user file and an
// in-memory secret store. Open builds a fresh config on the same folder, so a second Open acts
// like a restart and shows what was really kept. WriteSecrets and ExpectWrittenSecrets are the two
// halves of that round trip. The passwords WriteSecrets uses share the word secret, which lets
// FileHoldsNoSecret search the whole file without knowing its layout.
class ConfigSecrets : public conftest::ConfigDir
{
protected:
    std::unique_ptr<CConfConfig> Open(platform::ISecretStore* secrets)
    {
        auto config = std::make_unique<CConfConfig>(secrets);
        config->SetConfigPath(Product().c_str(), Data().c_str());
        EXPECT_TRUE(config->LoadClientConfig());
        EXPECT_TRUE(config->LoadConfigData());
        return config;
    }

    // The login and network records are read first so that their other fields keep their values.
    // The savePassword argument reaches only the login record; the proxy and OEM passwords are
    // written either way.
    void WriteSecrets(CConfConfig& config, bool savePassword)
    {
        LoginParam login;
        config.ReadLoginParam(login);
        login.strUserPassword = "user-secret";
        login.bSaveUserPassword = savePassword ? 1 : 0;
        config.WriteLoginParam(login);
        NetworkParam net;
        config.ReadNetParam(net);
        std::strcpy(net.Proxy.szPassword, "proxy-secret");
        config.WriteNetParam(net);
        tagOEMInfo oem;
        oem.sErrUserPwd = "oem-secret";
        config.WriteOEMInfoParam(oem);
        config.SaveConfig();
    }

    // The three passwords WriteSecrets stored, as a load gives them back.
    static void ExpectWrittenSecrets(CConfConfig& config)
    {
        LoginParam login;
        config.ReadLoginParam(login);
        EXPECT_EQ(login.strUserPassword, "user-secret");
        NetworkParam net;
        config.ReadNetParam(net);
        EXPECT_STREQ(net.Proxy.szPassword, "proxy-secret");
        tagOEMInfo oem;
        config.ReadOEMInfoParam(oem);
        EXPECT_EQ(oem.sErrUserPwd, "oem-secret");
    }

    bool FileHoldsNoSecret()
    {
        const std::string file = conftest::ReadFile(UserFile());
        return file.find("secret") == std::string::npos;
    }

    platform::MemorySecretStore m_store;
};

// The fixture's store, telling which names it was asked for.
class AskedStore final : public platform::ISecretStore
{
public:
    // Keeps only a reference, so the wrapped store has to outlive this object.
    explicit AskedStore(platform::ISecretStore& store) : m_store(store) {}
    bool Store(const std::string& name, const std::string& secret) override { return m_store.Store(name, secret); }
    bool Lookup(const std::string& name, std::string& secret) override
    {
        // Counted before the call is passed on, so a lookup that finds nothing counts too.
        ++asked[name];
        return m_store.Lookup(name, secret);
    }
    bool Forget(const std::string& name) override { return m_store.Forget(name); }
    bool ForgetAll() override { return m_store.ForgetAll(); }
    bool IsAvailable() override { return m_store.IsAvailable(); }

    std::map<std::string, int> asked;

private:
    platform::ISecretStore& m_store;
};

// The passwords share the prefix old-, so one search of the file finds any that were left behind.
const char* const kPlainOldFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<Root><Login><SavePwd>1</SavePwd><UserPwd>old-user</UserPwd></Login>
<Network><ProxyUserPassword>old-proxy</ProxyUserPassword></Network>
<OEM><ErrUserPwd>old-oem</ErrUserPwd></OEM></Root>)";

} // namespace

TEST_F(ConfigSecrets, PasswordsGoToTheStoreAndComeBack)
{
    // The temporary config is gone at the end of this statement, so the Open at the end of the
    // test cannot be served from its memory.
    WriteSecrets(*Open(&m_store), true);
    EXPECT_TRUE(FileHoldsNoSecret());
    // The string() of a missing node is empty as well, so only the count tells a key kept empty
    // from a key that was dropped.
    EXPECT_EQ(conftest::XPath(UserFile(), "count(/Root/Login/UserPwd)"), "1");
    EXPECT_EQ(conftest::XPath(UserFile(), "string(/Root/Network/ProxyUserPassword)"), "");
    EXPECT_EQ(conftest::XPath(UserFile(), "string(/Root/OEM/ErrUserPwd)"), "");
    std::string value;
    ASSERT_TRUE(m_store.Lookup(CConfConfig::kUserPwdSecret, value));
    EXPECT_EQ(value, "user-secret");

    ExpectWrittenSecrets(*Open(&m_store));
}

TEST_F(ConfigSecrets, UnsavedPasswordIsForgotten)
{
    auto config = Open(&m_store);
    WriteSecrets(*config, true);
    // The second write carries the same password with the save flag at 0, which must delete the
    // entry stored by the first. The proxy entry stays, as the flag does not govern it.
    WriteSecrets(*config, false);
    std::string value;
    EXPECT_FALSE(m_store.Lookup(CConfConfig::kUserPwdSecret, value));
    EXPECT_TRUE(m_store.Lookup(CConfConfig::kProxyPwdSecret, value));
    LoginParam login;
    Open(&m_store)->ReadLoginParam(login);
    EXPECT_EQ(login.strUserPassword, "");
}

TEST_F(ConfigSecrets, PlainTextOfAnOlderFileMovesIntoTheStore)
{
    conftest::WriteFile(UserFile(), kPlainOldFile);
    auto config = Open(&m_store);
    LoginParam login;
    config->ReadLoginParam(login);
    EXPECT_EQ(login.strUserPassword, "old-user");
    EXPECT_EQ(conftest::ReadFile(UserFile()).find("old-"), std::string::npos); // blanked at once
    EXPECT_TRUE(conftest::XmlLintAccepts(UserFile()));
    std::string value;
    ASSERT_TRUE(m_store.Lookup(CConfConfig::kProxyPwdSecret, value));
    EXPECT_EQ(value, "old-proxy");
    ASSERT_TRUE(m_store.Lookup(CConfConfig::kErrUserPwdSecret, value));
    EXPECT_EQ(value, "old-oem");
    NetworkParam net;
    Open(&m_store)->ReadNetParam(net);
    EXPECT_STREQ(net.Proxy.szPassword, "old-proxy");
}

TEST_F(ConfigSecrets, WithoutAStorePasswordsAreNotRemembered)
{
    // The first pass has no store at all, the second has one that reports itself unavailable; both
    // must behave alike. The old file is written anew in each pass because the load blanks its
    // passwords.
    for (bool storeRuns : {false, true})
    {
        conftest::WriteFile(UserFile(), kPlainOldFile);
        m_store.SetAvailable(false);
        platform::ISecretStore* secrets = storeRuns ? &m_store : nullptr;
        auto config = Open(secrets);
        // This run still has the password; the file never again holds it.
        LoginParam login;
        config->ReadLoginParam(login);
        EXPECT_EQ(login.strUserPassword, "old-user");
        EXPECT_EQ(conftest::ReadFile(UserFile()).find("old-"), std::string::npos);
        WriteSecrets(*config, true);
        EXPECT_TRUE(FileHoldsNoSecret());
        config = Open(secrets);
        // The record still holds old-user from the read above, so an empty password here also
        // shows that the read overwrites the field.
        config->ReadLoginParam(login);
        EXPECT_EQ(login.strUserPassword, "");
        m_store.SetAvailable(true);
        EXPECT_EQ(m_store.Count(), 0u);
    }
}

TEST_F(ConfigSecrets, ProxyPasswordFitsItsField)
{
    // The field is the limit, not the store: 100 characters go in and 63 come back, which leaves
    // room for the terminating zero.
    m_store.Store(CConfConfig::kProxyPwdSecret, std::string(100, 'p'));
    NetworkParam net;
    Open(&m_store)->ReadNetParam(net);
    EXPECT_EQ(std::string(net.Proxy.szPassword), std::string(63, 'p'));
}

TEST_F(ConfigSecrets, ALoadTakesThePasswordsAskedForAheadAndAsksNothingElse)
{
    WriteSecrets(*Open(&m_store), true);
    auto asked = std::make_shared<AskedStore>(m_store);
    // Declared outside the block because the wrapped store has to go on answering after the
    // prefetch object is destroyed.
    std::unique_ptr<platform::ISecretStore> secrets;
    {
        const platform::SecretPrefetch prefetch(asked, ConfConfigSecretNames());
        secrets = prefetch.Wrap(asked);
    }
    const std::map<std::string, int> once = {
        {CConfConfig::kUserPwdSecret, 1}, {CConfConfig::kProxyPwdSecret, 1}, {CConfConfig::kErrUserPwdSecret, 1}};
    // Checked before the load, so that the same comparison after it pins any additional lookup on
    // the load itself. WriteSecrets used the fixture's store directly and is not counted.
    EXPECT_EQ(asked->asked, once);
    ExpectWrittenSecrets(*Open(secrets.get()));
    // The load took every answer from the prefetch and asked the store nothing more.
    EXPECT_EQ(asked->asked, once);
}
