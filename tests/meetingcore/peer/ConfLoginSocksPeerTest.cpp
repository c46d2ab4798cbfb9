// The front-server login through a real SOCKS5 proxy: dante-server, started here on the
// loopback address with a port of its own, in front of the testbed's login site.
#include "../ConfLoginFixture.h"

#include "DanteProxy.h"

namespace {

using namespace conflogin;

class ConfLoginSocksTest : public ConfLoginTest
{
protected:
    void SetUp() override
    {
        ConfLoginTest::SetUp();
        if (HasFatalFailure())
            return;
        // A missing proxy fails the test: it is the peer this test is about.
        ASSERT_EQ(m_proxy.Start(), "");

        NetworkParam net;
        container.GetLoginNetworkParamFromCache(net);
        net.bUserProxy = 1;
        net.Proxy.nProxyType = WNET_PROXY_SOCKS5;
        net.Proxy.wProxyPort = m_proxy.Port();
        net.strProxyAddr = "localhost"; // resolved into the dotted address the network wants
        container.SetLoginNetworkParamToCache(net);
    }

    proxytest::DanteProxy m_proxy;
};

TEST_F(ConfLoginSocksTest, LoginAndRoomListThroughTheProxy)
{
    ASSERT_EQ(Login(), (Heard{"result 0"}));
    EXPECT_EQ(container.m_dwFrontUserID, 7001u);
    auto* select = static_cast<SelectRoomConfState*>(container.GetStateController()->GetState(3));
    RoomListener rooms;
    select->SetUICallback(&rooms);
    select->StartSelectRoom();
    ASSERT_TRUE(PumpUntil([&] { return rooms.loaded; }));
    EXPECT_EQ(rooms.rooms.size(), 2u);
    select->CancelSelectRoom();
    Pump();

    // With the proxy gone the same login cannot reach the server: it did go through the proxy.
    m_proxy.Stop();
    EXPECT_EQ(Login(), (Heard{"create failed"}));
}

} // namespace
