// The data container: start-up and release against the real framework and session layer, the
// configuration channel it binds, the room list and current room, and the parameter caches
// with their proxy and preferred-address effects; the core's log lines from before its start.
#include "ConfigTestDir.h"
#include "FakeSessionManager.h"
#include "ModuleLogCapture.h"

#include "frameclient/FrameClient.h"
#include "frameclient/FrameSdk.h"
#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/ConfLog.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "modules/ModuleList.h"
#include "wnetwork/IWNetwork.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class ContainerTest : public conftest::ConfigDir
{
protected:
    void SetUp() override
    {
        conftest::ConfigDir::SetUp();
        DefaultMainLoop().BindToCurrentThread();
        WriteProduct("<root><Version>2.3.1.0</Version><ProductID>P1</ProductID><RoomAppID>12</RoomAppID>"
                     "<DefaultServerList><Server>srv.example</Server></DefaultServerList></root>");
        FrameSetComponentModules(ComponentModuleList());
    }
    void TearDown() override
    {
        container.Release();
        conftest::ConfigDir::TearDown();
    }

    CConfDataContainer container{nullptr};
};

TEST_F(ContainerTest, InitStartsTheCoreAndReleaseStopsIt)
{
    ASSERT_TRUE(container.InitConfig(Product().c_str(), Data().c_str()));
    ASSERT_TRUE(container.Init("", Data().c_str()));
    EXPECT_NE(container.m_pComponentFactory, nullptr);
    EXPECT_NE(container.m_pNetwork, nullptr);
    EXPECT_NE(container.m_pSessionManager, nullptr);
    EXPECT_NE(container.m_pSessionMsgHandler, nullptr);
    EXPECT_NE(container.m_pCommonMsgHandler, nullptr);
    EXPECT_NE(container.m_pSessionProcessorMap, nullptr);
    EXPECT_EQ(container.m_pWebRequest, nullptr); // no module offers it
    EXPECT_NE(FrameGetModuleWLog(), nullptr);

    // The configuration channel binds to this framework's centre, and lets go at release.
    ConfigChannel* channel = container.GetConfigChannel();
    EXPECT_EQ(channel->Set("avcore.x", "1"), 0);
    ASSERT_EQ(channel->Init(&container), 1);
    EXPECT_EQ(channel->Set("", "1"), 0);
    EXPECT_EQ(channel->Set("avcore.x", nullptr), 0);
    EXPECT_EQ(channel->Set("avcore.x", "on"), 1);
    char value[8] = {};
    uint32_t length = sizeof(value);
    EXPECT_EQ(channel->Get("avcore.x", value, &length), 1);
    EXPECT_STREQ(value, "on");
    CONFIG_CONDITION none{"p", "v"};
    EXPECT_EQ(channel->LocalSet("avcore.y", &none, 0, "dflt"), 1); // count 0 is passed on
    length = sizeof(value);
    EXPECT_EQ(channel->LocalGet("avcore.y", value, &length), 1);
    EXPECT_STREQ(value, "dflt");
    EXPECT_EQ(channel->LocalSet("avcore.y", nullptr, 0, "dflt"), 0);
    EXPECT_EQ(channel->SetPropInquiryInterface(nullptr), 0);
    EXPECT_EQ(channel->Clear(), 1);

    container.Release();
    EXPECT_EQ(container.m_pSessionManager, nullptr);
    EXPECT_EQ(container.m_pComponentFactory, nullptr);
    // The records stay for the states that point into them, naming no session.
    ASSERT_NE(container.m_pSessionProcessorMap, nullptr);
    for (const auto& [state, record] : *container.m_pSessionProcessorMap)
        EXPECT_EQ(record->GetSessionID(), 0) << state;
    EXPECT_EQ(FrameGetModuleWLog(), nullptr);
    EXPECT_EQ(channel->Set("avcore.x", "1"), 0);

    // And again: a second start after a release works the same.
    ASSERT_TRUE(container.Init("", Data().c_str()));
    EXPECT_NE(container.m_pSessionManager, nullptr);
}

// What was logged before the start opens the core's own log file, ahead of the core's first line.
TEST_F(ContainerTest, InitWritesTheLinesLoggedBeforeItFirst)
{
    {
        // Lines that earlier tests of this program logged without a log are not this test's.
        conftest::ModuleLogCapture earlier;
        ConfLogWritePending();
    }
    ConfLog("before the start %d\n", 1);
    ConfLog("before the start %d\n", 2);
    ASSERT_TRUE(container.InitConfig(Product().c_str(), Data().c_str()));
    ASSERT_TRUE(container.Init("", Data().c_str()));
    std::string log;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root))
        if (entry.path().filename().string().rfind("TQDeskTop-", 0) == 0)
            log += conftest::ReadFile(entry.path());
    const size_t first = log.find("TQDeskTop  :  before the start 1\r\n");
    const size_t second = log.find("TQDeskTop  :  before the start 2\r\n");
    const size_t core = log.find("CConfDataContainer::Init");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_LT(first, second);
    EXPECT_LT(second, core);
    EXPECT_NE(core, std::string::npos);
}

TEST_F(ContainerTest, InitConfigFailsWithoutAProductFile)
{
    EXPECT_FALSE(container.InitConfig((m_root / "missing.xml").c_str(), Data().c_str()));
}

TEST_F(ContainerTest, CurrentRoomFromTheRoomList)
{
    ASSERT_TRUE(container.InitConfig(Product().c_str(), Data().c_str()));
    // An empty list: only the id and node, and the product's room application id.
    EXPECT_TRUE(container.SetCurrentRoomInfo(5, "n1"));
    EXPECT_EQ(container.m_curRoomInfo.dwRoomID, 5u);
    EXPECT_EQ(container.m_curRoomInfo.strRoomNodeID, "n1");
    EXPECT_EQ(container.m_curRoomInfo.wRoomAppID, 12);

    RoomInfo a, b;
    a.dwRoomID = b.dwRoomID = 9;
    a.strRoomNodeID = "front";
    a.strRoomName = "A";
    a.wRoomAppID = 40;
    b.strRoomNodeID = "other";
    b.strRoomName = "B";
    container.AddRoomListInfo({a, b});
    container.AddRoomListInfo({a, b}); // appended again, no duplicate check
    EXPECT_EQ(container.m_lstRoomInfo.size(), 4u);

    EXPECT_TRUE(container.SetCurrentRoomInfo(9, "other"));
    EXPECT_EQ(container.m_curRoomInfo.strRoomName, "B");
    EXPECT_EQ(container.m_curRoomInfo.wRoomAppID, 12); // B names none
    container.m_strFrontNodeID = "front";
    EXPECT_TRUE(container.SetCurrentRoomInfo(9, "")); // the front node id stands in
    EXPECT_EQ(container.m_curRoomInfo.strRoomName, "A");
    EXPECT_EQ(container.m_curRoomInfo.wRoomAppID, 40);
}

TEST_F(ContainerTest, NetworkCacheClearsTheLinkOnlyWhenThePortChanges)
{
    ASSERT_TRUE(container.InitConfig(Product().c_str(), Data().c_str()));
    LoginParam login;
    login.strLoginAddrLink = "TCP:a:1089;";
    container.SetLoginInfoToCache(login);
    NetworkParam net;
    container.SetLoginNetworkParamToCache(net);
    LoginParam out;
    container.GetLoginInfoFromCache(out);
    EXPECT_EQ(out.strLoginAddrLink, "TCP:a:1089;");
    net.bSetServerPort = 1;
    net.dwServerPort = 2000;
    container.SetLoginNetworkParamToCache(net);
    container.GetLoginInfoFromCache(out);
    EXPECT_EQ(out.strLoginAddrLink, "");

    // A proxy switched off is cached as no proxy.
    net.bUserProxy = 0;
    net.Proxy.nProxyType = WNET_PROXY_SOCKS5;
    container.SetLoginNetworkParamToCache(net);
    NetworkParam cached;
    container.GetLoginNetworkParamFromCache(cached);
    EXPECT_EQ(cached.Proxy.nProxyType, WNET_PROXY_NONE);
}

TEST_F(ContainerTest, ProxyHostIsResolvedIntoTheNetworkComponent)
{
    ASSERT_TRUE(container.InitConfig(Product().c_str(), Data().c_str()));
    ASSERT_TRUE(container.Init("", Data().c_str()));
    const struct
    {
        std::string typed;
        std::string expected;
    } cases[] = {
        {"localhost", "127.0.0.1"},
        {"10.1.2.3", "10.1.2.3"},
        {"", ""},
        {"no-such-proxy.invalid", "no-such-proxy.invalid"}, // passed on as typed
        {std::string(40, 'p') + ".invalid", std::string(31, 'p')},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        NetworkParam net;
        net.bUserProxy = 1;
        net.Proxy.nProxyType = WNET_PROXY_SOCKS5;
        net.Proxy.wProxyPort = 1080;
        net.strProxyAddr = c.typed;
        container.ApplyLoginNetworkParam(net);
        WNET_PROXY_CONFIG applied{};
        container.m_pNetwork->GetProxyConfig(&applied);
        EXPECT_EQ(std::string(applied.szProxyIP), c.expected);
        EXPECT_EQ(applied.nProxyType, WNET_PROXY_SOCKS5);
    }
    NetworkParam off;
    container.ApplyLoginNetworkParam(off);
    WNET_PROXY_CONFIG applied{};
    container.m_pNetwork->GetProxyConfig(&applied);
    EXPECT_EQ(applied.nProxyType, WNET_PROXY_NONE);
}

TEST_F(ContainerTest, PreferredAddressFollowsTheLoginSession)
{
    FakeSessionManager sessions;
    container.m_pSessionManager = &sessions;
    NetworkParam net;
    net.bPreferLoginIP = 1;
    EXPECT_TRUE(container.ApplyNetParam(net)); // no login session: left as it was
    EXPECT_EQ(sessions.preferAddr, 0xFFFFFFFFu);
    container.SetLoginSessionID(4);
    EXPECT_TRUE(container.ApplyNetParam(net)); // the query fails: left as it was
    EXPECT_EQ(sessions.preferAddr, 0xFFFFFFFFu);
    sessions.infoOk = true;
    sessions.info.dwRemoteIP = 0x0100007F;
    container.ApplyNetParam(net);
    EXPECT_EQ(sessions.preferAddr, 0x0100007Fu);
    net.bPreferLoginIP = 0;
    container.ApplyNetParam(net);
    EXPECT_EQ(sessions.preferAddr, 0u);

    container.CloseLoginSession();
    container.CloseLoginSession(); // nothing left to close
    EXPECT_EQ(sessions.closed, (std::vector<uint16_t>{4}));
    EXPECT_EQ(container.GetLoginSessionID(), 0);
    container.m_pSessionManager = nullptr;
}

// The core's log before it exists: the lines wait, bounded, and open the log in their order.
class ConfLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Lines that earlier tests of this program logged without a log are not this test's.
        {
            conftest::ModuleLogCapture earlier;
            ConfLogWritePending();
        }
        ASSERT_EQ(FrameGetModuleWLog(), nullptr);
    }
};

TEST_F(ConfLogTest, LinesLoggedBeforeTheLogOpensComeFirstInTheirOrder)
{
    ConfLog("launch %d\n", 1);
    ConfLog("launch %s\n", "two");
    conftest::ModuleLogCapture log;
    ConfLogWritePending();
    ConfLog("core %d\n", 3);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"launch 1\n", "launch two\n", "core 3\n"}));

    // Written once: a second call has nothing left, and a line logged with the log open does
    // not wait.
    log.Clear();
    ConfLogWritePending();
    ConfLog("core %d\n", 4);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"core 4\n"});
}

TEST_F(ConfLogTest, OnlyTheFirstLinesWithinTheBoundWaitAndTheRestAreCounted)
{
    const std::string text(999, 'x');
    const size_t fitting = kConfLogPendingBytes / 1000;
    for (size_t i = 0; i < fitting + 5; ++i)
        ConfLog("%s%c", text.c_str(), static_cast<char>('\n'));
    ConfLog("a short one after the bound\n");
    conftest::ModuleLogCapture log;
    ConfLogWritePending();
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), fitting + 1);
    for (size_t i = 0; i < fitting; ++i)
        EXPECT_EQ(lines[i], text + "\n") << i;
    // The short line would fit, but a later line is never written before earlier lost ones.
    EXPECT_EQ(lines.back(), "6 more lines logged before this log opened were dropped.\n");
}

} // namespace
