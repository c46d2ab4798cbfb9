// The whole room entry through a real SOCKS5 proxy: dante-server, started here on the loopback
// address, in front of both the login site and the room server.
#include "../RoomEntryFixture.h"

#include "DanteProxy.h"


namespace {

using namespace roomentry;

class RoomEntrySocksTest : public RoomEntryTest
{
protected:
    void SetUp() override
    {
        RoomEntryTest::SetUp();
        if (HasFatalFailure())
            return;
        // A missing proxy fails the test: it is the peer this test is about.
        ASSERT_EQ(m_proxy.Start(), "");

        NetworkParam net;
        container.GetLoginNetworkParamFromCache(net);
        net.bUserProxy = 1;
        net.Proxy.nProxyType = WNET_PROXY_SOCKS5;
        net.Proxy.wProxyPort = m_proxy.Port();
        net.strProxyAddr = "127.0.0.1";
        container.SetLoginNetworkParamToCache(net);
    }
    proxytest::DanteProxy m_proxy;
};

TEST_F(RoomEntrySocksTest, TheWholeEntryGoesThroughTheProxy)
{
    Enter(0);
    EXPECT_EQ(listener.States(), (Heard{"state 2", "state 2", "state 3", "state 4", "state 5", "state 6", "state 7",
                                        "state 8"}));
    EXPECT_EQ(listener.Finals(), (Heard{"result 0"}));
    EXPECT_EQ(RoomLogins().size(), 1u);
    // The proxy connected to the login site and to the room server.
    const std::string log = m_proxy.Log();
    EXPECT_NE(log.find("." + std::to_string(login.Port())), std::string::npos) << log;
    EXPECT_NE(log.find("." + std::to_string(room.Port())), std::string::npos) << log;
}

TEST_F(RoomEntrySocksTest, WithTheProxyGoneTheEntryCannotStart)
{
    m_proxy.Stop();
    Enter(0);
    EXPECT_EQ(listener.Finals(), (Heard{"create failed"}));
    EXPECT_TRUE(room.Log().requests.empty());
}

} // namespace
