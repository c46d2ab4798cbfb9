// The whole room entry through a real SOCKS5 proxy: dante-server, started here on the loopback
// address, in front of both the login site and the room server.
#include "../RoomEntryFixture.h"

#include "proxysupport/PeerProcess.h"
#include "proxysupport/SocketUtil.h"

#include <fstream>
#include <sstream>

namespace {

using namespace roomentry;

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

class RoomEntrySocksTest : public RoomEntryTest
{
protected:
    void SetUp() override
    {
        RoomEntryTest::SetUp();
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
        net.strProxyAddr = "127.0.0.1";
        container.SetLoginNetworkParamToCache(net);
    }
    std::string ProxyLog() const
    {
        std::ifstream in(m_dir.Path() + "/output.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    proxytest::TempDir m_dir;
    proxytest::PeerProcess m_dante;
    uint16_t m_proxyPort = 0;
};

TEST_F(RoomEntrySocksTest, TheWholeEntryGoesThroughTheProxy)
{
    Enter(0);
    EXPECT_EQ(listener.States(), (Heard{"state 2", "state 2", "state 3", "state 4", "state 5", "state 6", "state 7",
                                        "state 8"}));
    EXPECT_EQ(listener.Finals(), (Heard{"result 0"}));
    EXPECT_EQ(room.Log().Of(6501).size(), 1u);
    // The proxy connected to the login site and to the room server.
    const std::string log = ProxyLog();
    EXPECT_NE(log.find("." + std::to_string(login.Port())), std::string::npos) << log;
    EXPECT_NE(log.find("." + std::to_string(room.Port())), std::string::npos) << log;
}

TEST_F(RoomEntrySocksTest, WithTheProxyGoneTheEntryCannotStart)
{
    m_dante.Stop();
    Enter(0);
    EXPECT_EQ(listener.Finals(), (Heard{"create failed"}));
    EXPECT_TRUE(room.Log().requests.empty());
}

} // namespace
