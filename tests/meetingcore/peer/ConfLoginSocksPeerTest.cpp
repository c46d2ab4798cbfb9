// The front-server login through a real SOCKS5 proxy: dante-server, started here on the
// loopback address with a port of its own, in front of the testbed's login site.
#include "../ConfLoginFixture.h"

#include "proxysupport/PeerProcess.h"
#include "proxysupport/SocketUtil.h"

namespace {

using namespace conflogin;

std::string DanteConfig(uint16_t port)
{
    return "logoutput: stderr\n"
           "internal: 127.0.0.1 port = " +
           std::to_string(port) +
           "\n"
           "external: 127.0.0.1\n"
           "clientmethod: none\n"
           "socksmethod: none\n"
           "user.privileged: root\n"
           "user.unprivileged: nobody\n"
           "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
           "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0\n"
           "  command: connect\n  log: connect disconnect }\n";
}

class ConfLoginSocksTest : public ConfLoginTest
{
protected:
    void SetUp() override
    {
        ConfLoginTest::SetUp();
        if (HasFatalFailure())
            return;
        const std::string danted = proxytest::FindProgram("danted");
        if (danted.empty())
            GTEST_SKIP() << "danted is not installed (dante-server)";
        m_proxyPort = proxytest::FreeTcpPort();
        const std::string config = m_dir.Write("danted.conf", DanteConfig(m_proxyPort));
        std::string error = m_dante.Start({danted, "-f", config, "-p", m_dir.Path() + "/danted.pid"},
                                          m_dir.Path() + "/output.log");
        if (error.empty())
            error = m_dante.WaitListening(m_proxyPort);
        ASSERT_EQ(error, "");

        NetworkParam net;
        container.GetLoginNetworkParamFromCache(net);
        net.bUserProxy = 1;
        net.Proxy.nProxyType = WNET_PROXY_SOCKS5;
        net.Proxy.wProxyPort = m_proxyPort;
        net.strProxyAddr = "localhost"; // resolved into the dotted address the network wants
        container.SetLoginNetworkParamToCache(net);
    }

    proxytest::TempDir m_dir;
    proxytest::PeerProcess m_dante;
    uint16_t m_proxyPort = 0;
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
    m_dante.Stop();
    EXPECT_EQ(Login(), (Heard{"create failed"}));
}

} // namespace
