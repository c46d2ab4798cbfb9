// The container adaptor's start of the core from the resource folder's "config.xml", and the
// login cache it keeps between the entry windows, over a container whose passwords go to an
// in-memory secret store.
#include "bridge/container/BridgeDataContainer.h"
#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/mainthread/QtMainThreadDispatcher.h"
#include "meetingcore/ConfigTestDir.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "modules/ModuleList.h"
#include "frameclient/FrameClient.h"
#include "platform/MemorySecretStore.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class ContainerAdaptorStartTest : public conftest::ConfigDir
{
protected:
    void SetUp() override
    {
        // The base class goes first, because the product file and the data folder used below come
        // from it.
        conftest::ConfigDir::SetUp();
        WriteProduct("<root><Version>2.3.1.0</Version><ProductID>P1</ProductID><RoomAppID>12</RoomAppID></root>");
        // The module list has to be in place before a test calls initDataContainer, which starts
        // the core.
        FrameSetComponentModules(ComponentModuleList());
        // From here until TearDown the bridge works on this fixture's container, so each test can
        // compare what the adaptor reports with the container's own members.
        m_useContainer.emplace(&container);
        adaptor.setStr_localDirPath(QString::fromStdString(Data().string()));
    }
    void TearDown() override
    {
        // Undone while the container still exists; the scope object was given a plain pointer to
        // it.
        m_useContainer.reset();
        // The next test starts with the default hand-over.
        SetMainThreadDispatcher(nullptr);
        conftest::ConfigDir::TearDown();
    }

    // Only the configuration: enough for the caches and their saving.
    void LoadConfiguration() { ASSERT_TRUE(container.InitConfig(Product().c_str(), Data().c_str())); }
    // Takes a path below Root, such as "Login/LastUserName", and reads
    // string(/Root/Login/LastUserName) from the user file. XPath's string() of a missing node is
    // an empty text, so an absent key and an empty one look the same here.
    std::string UserKey(const std::string& path)
    {
        return kes_test::XPath(UserFile(), "string(/Root/" + path + ")");
    }

    // Owned by the container, which takes it into a unique_ptr on the next line; this plain
    // pointer is only for looking inside and must not be deleted. Members are initialised in order
    // of declaration, so it has to stay above container.
    platform::MemorySecretStore* secrets = new platform::MemorySecretStore;
    CConfDataContainer container{std::unique_ptr<platform::ISecretStore>(secrets)};
    ConfDataContainerAdaptor adaptor;

private:
    // An optional, so that the switch to the test's container can begin in SetUp and end in
    // TearDown rather than with the fixture's construction.
    std::optional<ScopedBridgeDataContainer> m_useContainer;
};

TEST_F(ContainerAdaptorStartTest, WithoutConfigXmlTheCoreIsNotStartedButTheHandOverIsInstalled)
{
    // The data folder stands in for a resource folder without a config.xml, so the start has
    // nothing to read and answers false.
    adaptor.SetResourceDirPath(QString::fromStdString(Data().string()));
    EXPECT_FALSE(adaptor.initDataContainer());
    EXPECT_EQ(adaptor.config(), nullptr);
    EXPECT_EQ(adaptor.userMgr(), nullptr);
    EXPECT_EQ(container.m_pComponentFactory, nullptr);
    EXPECT_EQ(container.m_pSessionManager, nullptr);
    // The cast gives null for a dispatcher of another type or none. The hand-over to the main
    // thread is therefore installed even when the start fails, which is why TearDown puts the
    // default back.
    EXPECT_NE(std::dynamic_pointer_cast<QtMainThreadDispatcher>(GetMainThreadDispatcher()), nullptr);
}

TEST_F(ContainerAdaptorStartTest, TheCoreStartsFromTheResourceFoldersConfigXml)
{
    // Product() is the path of the file itself; the adaptor wants the folder and looks for
    // config.xml in it.
    adaptor.SetResourceDirPath(QString::fromStdString(Product().parent_path().string()));
    ASSERT_TRUE(adaptor.initDataContainer());
    EXPECT_NE(std::dynamic_pointer_cast<QtMainThreadDispatcher>(GetMainThreadDispatcher()), nullptr);
    EXPECT_NE(container.m_pSessionManager, nullptr);
    ASSERT_NE(adaptor.config(), nullptr);
    // The adaptor's configuration object wraps the container's own one, so both sides read and
    // write the same settings. The user manager is checked in the same way below.
    EXPECT_EQ(adaptor.config()->confConfig(), container.GetConfConfig());
    ASSERT_NE(adaptor.userMgr(), nullptr);
    EXPECT_EQ(adaptor.userMgr()->userMgr(), &container.m_userManager);
    auto product = std::make_shared<ClientConfigObj>();
    ASSERT_TRUE(adaptor.config()->ReadClientConfig(product));
    EXPECT_EQ(product->strProductID, QStringLiteral("P1"));
    EXPECT_EQ(product->strClientVersion, QStringLiteral("2.3.1.0"));
    // The user file goes to the data folder.
    ASSERT_TRUE(adaptor.config()->saveConfig());
    EXPECT_TRUE(std::filesystem::exists(UserFile()));

    // Release takes the container back to the state of a failed start: no session manager and no
    // component factory.
    adaptor.releaseDataContainer();
    EXPECT_EQ(container.m_pSessionManager, nullptr);
    EXPECT_EQ(container.m_pComponentFactory, nullptr);
}

TEST_F(ContainerAdaptorStartTest, TheLoginCacheKeepsWhatTheWindowsSet)
{
    LoadConfiguration();
    auto network = std::make_shared<NetworkParamObj>();
    network->bSetServerPort = 1;
    network->dwServerPort = 1089;
    // The proxy switch is off although a proxy type and address are filled in; what the cache
    // makes of that is checked further down.
    network->bUserProxy = 0;
    network->Proxy->nProxyType = 2;
    network->Proxy->strProxyIP = QStringLiteral("10.0.0.9");
    adaptor.setLoginNetworkParamToCache(network);

    auto login = std::make_shared<LoginParamObj>();
    // The literal is split because a hex escape takes as many hex digits as follow: written in one
    // piece, the c and e of "ce" would be read as part of the escape.
    login->strLastUserName = QString::fromUtf8("al\xC3\xAF" "ce");
    login->strUserPassword = QString::fromUtf8("pw \xC3\xBC");
    login->bSaveUserPassword = 1;
    login->lsUserName = QStringList{"alice", "bob"};
    login->strLoginAddrLink = QStringLiteral("TCP:10.0.0.1:1089;");
    login->dwLoginRoomID = 101;
    adaptor.setLoginParamToCache(login);

    auto cached = std::make_shared<LoginParamObj>();
    adaptor.getLoginParamFromCache(cached);
    EXPECT_EQ(cached->strLastUserName, login->strLastUserName);
    EXPECT_EQ(cached->strUserPassword, login->strUserPassword);
    EXPECT_EQ(cached->lsUserName, login->lsUserName);
    EXPECT_EQ(cached->dwLoginRoomID, 101u);
    EXPECT_EQ(cached->strLoginAddrLink, login->strLoginAddrLink);

    // Without the proxy switch the cached proxy type is none (0x4000).
    auto cachedNetwork = std::make_shared<NetworkParamObj>();
    adaptor.getNetworkParamFromCache(cachedNetwork);
    EXPECT_EQ(cachedNetwork->dwServerPort, 1089u);
    EXPECT_EQ(cachedNetwork->Proxy->nProxyType, 0x4000);
    // Only the type gives way to the switch; the address typed by the user is still there when the
    // proxy is turned on again.
    EXPECT_EQ(cachedNetwork->Proxy->strProxyIP, QStringLiteral("10.0.0.9"));

    // The same port keeps the login address link; another port, or the port switch turned off,
    // clears it. (A fresh object each time: an empty cached text keeps an object's text.)
    auto cachedLink = [this] {
        auto fresh = std::make_shared<LoginParamObj>();
        adaptor.getLoginParamFromCache(fresh);
        return fresh->strLoginAddrLink;
    };
    // Still port 1089, as in the first call, so nothing that the link depends on has changed.
    adaptor.setLoginNetworkParamToCache(network);
    EXPECT_EQ(cachedLink(), login->strLoginAddrLink);
    network->dwServerPort = 1090;
    adaptor.setLoginNetworkParamToCache(network);
    EXPECT_TRUE(cachedLink().isEmpty());
    network->bSetServerPort = 0;
    // Puts the link back first, since the port change has just cleared it; without this the last
    // check would pass whatever the switch did. The port stays 1090, so the switch is the one
    // thing that differs.
    adaptor.setLoginParamToCache(login);
    adaptor.setLoginNetworkParamToCache(network);
    EXPECT_TRUE(cachedLink().isEmpty());
}

TEST_F(ContainerAdaptorStartTest, BothSaveVariantsWriteTheSameAndThePasswordGoesToTheSecretStore)
{
    LoadConfiguration();
    auto login = std::make_shared<LoginParamObj>();
    login->strLastUserName = QStringLiteral("alice");
    login->strUserPassword = QStringLiteral("s3cret-pw");
    login->bSaveUserPassword = 1;
    adaptor.setLoginParamToCache(login);
    auto network = std::make_shared<NetworkParamObj>();
    network->bSetServerPort = 1;
    network->dwServerPort = 2089;
    adaptor.setLoginNetworkParamToCache(network);

    adaptor.saveLoginInfoCacheToConfigOnLoginAction();
    // The whole file is kept as the reference that the other save variants have to reproduce.
    const std::string onLogin = conftest::ReadFile(UserFile());
    EXPECT_EQ(UserKey("Login/LastUserName"), "alice");
    EXPECT_EQ(UserKey("Network/ServerPort"), "2089");
    // Searches the entire file text, so the password would be found under whatever key it had been
    // written.
    EXPECT_EQ(onLogin.find("s3cret-pw"), std::string::npos);
    std::string stored;
    ASSERT_TRUE(secrets->Lookup("UserPwd", stored));
    EXPECT_EQ(stored, "s3cret-pw");

    // Something else in the file meanwhile; the start-up variant writes the cache back the same.
    LoginParam other;
    other.strLastUserName = "mallory";
    container.GetConfConfig()->WriteLoginParam(other);
    // Proves that the file really changed in between. Otherwise the comparison after the next save
    // would also pass if that save wrote nothing.
    ASSERT_NE(conftest::ReadFile(UserFile()), onLogin);
    adaptor.saveLoginInfoCacheToConfigOnStartupAction();
    EXPECT_EQ(conftest::ReadFile(UserFile()), onLogin);
    adaptor.saveLoginInfoCacheToConfig(true);
    EXPECT_EQ(conftest::ReadFile(UserFile()), onLogin);
}

TEST(ContainerAdaptorInstanceTest, OneSharedAdaptorForEveryThread)
{
    // One slot for each thread. The two calls may overlap, so the first creation of the instance
    // can be raced; the values are compared after the join, when both slots are filled.
    std::atomic<ConfDataContainerAdaptor*> seen[2] = {nullptr, nullptr};
    std::thread other([&seen] { seen[1] = ConfDataContainerAdaptor::getInstance(); });
    seen[0] = ConfDataContainerAdaptor::getInstance();
    other.join();
    EXPECT_NE(seen[0].load(), nullptr);
    EXPECT_EQ(seen[0].load(), seen[1].load());
    EXPECT_EQ(ConfDataContainerAdaptor::getInstance(), seen[0].load());
}

} // namespace
