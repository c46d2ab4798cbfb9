// TCP connections and UDP datagrams of the library through real proxy daemons on loopback.
#include "TcpTestFixture.h"
#include "UdpTestFixture.h"
#include "proxysupport/EchoServer.h"
#include "proxysupport/PeerProcess.h"
#include "proxysupport/SocketUtil.h"

#include <algorithm>

using namespace transporttest;

namespace {

// One proxy daemon with its private folder and port.
struct ProxyDaemon
{
    proxytest::TempDir dir;
    uint16_t port = proxytest::FreeTcpPort();
    proxytest::PeerProcess process;

    // "" when it runs and listens, else why not.
    std::string Run(const std::string& program, const std::vector<std::string>& args)
    {
        const std::string path = proxytest::FindProgram(program);
        if (path.empty())
            return program + " is not installed (scripts/install-deps)";
        std::vector<std::string> argv = {path};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string error = process.Start(argv, dir.Path() + "/output.log");
        return error.empty() ? process.WaitListening(port) : error;
    }

    std::string RunDante()
    {
        const std::string config =
            "logoutput: stderr\n"
            "internal: 127.0.0.1 port = " + std::to_string(port) + "\n"
            "external: 127.0.0.1\n"
            "clientmethod: none\n"
            "socksmethod: none\n"
            "user.privileged: root\n"
            "user.unprivileged: nobody\n"
            "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
            "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: connect udpassociate udpreply }\n";
        return Run("danted", {"-f", dir.Write("danted.conf", config), "-p",
                              dir.Path() + "/danted.pid"});
    }

    std::string RunTinyproxy()
    {
        const std::string config = "Port " + std::to_string(port) +
                                   "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\n"
                                   "Allow 127.0.0.1\nLogLevel Info\nPidFile \"" +
                                   dir.Path() + "/tinyproxy.pid\"\n";
        return Run("tinyproxy", {"-d", "-c", dir.Write("tinyproxy.conf", config)});
    }
};

} // namespace

class TcpThroughProxyTest : public TcpTest
{
protected:
    void UseProxy(uint32_t type, uint16_t port)
    {
        WNET_PROXY_CONFIG config = {};
        config.nProxyType = type;
        std::strcpy(config.szProxyIP, "127.0.0.1");
        config.wProxyPort = port;
        WNET_NETWORK::CGlobalConfig::SetProxyConfig(&config);
    }

    // Opens a connection to the echo server through the configured proxy and carries data.
    void ExpectEchoThroughProxy()
    {
        const uint32_t id = m_tcp->CreateTcpSock(Loopback(), m_echo.Port(), 0, &m_target, nullptr);
        ASSERT_NE(id, 0u);
        // The tunnel stands when the call returns; the worker announces it.
        ASSERT_TRUE(WaitCode(id, WNET_EVENT_TCP_CONNECTED));
        EXPECT_EQ(Pump(id).front().remotePort, m_echo.Port());

        const std::string data = Pattern(200000, 5);
        for (size_t at = 0; at < data.size(); at += 50000)
            ASSERT_EQ(m_tcp->Send(id, data.data() + at, 50000), WNET_OK);
        ASSERT_TRUE(WaitData(id, data.size(), 10000));
        EXPECT_TRUE(Joined(Pump(id), WNET_EVENT_TCP_RECV_DATA) == data);
        EXPECT_EQ(m_tcp->CloseSock(id), WNET_OK);
    }

    proxytest::TcpEchoServer m_echo;
};

TEST_F(TcpThroughProxyTest, Socks5ThroughDante)
{
    ProxyDaemon dante;
    ASSERT_EQ(dante.RunDante(), "");
    UseProxy(WNET_PROXY_SOCKS5, dante.port);
    ExpectEchoThroughProxy();
}

TEST_F(TcpThroughProxyTest, Socks4ThroughDante)
{
    ProxyDaemon dante;
    ASSERT_EQ(dante.RunDante(), "");
    UseProxy(WNET_PROXY_SOCKS4, dante.port);
    ExpectEchoThroughProxy();
}

TEST_F(TcpThroughProxyTest, HttpConnectThroughTinyproxy)
{
    ProxyDaemon tinyproxy;
    ASSERT_EQ(tinyproxy.RunTinyproxy(), "");
    UseProxy(WNET_PROXY_HTTP, tinyproxy.port);
    ExpectEchoThroughProxy();
}

TEST_F(TcpThroughProxyTest, UnreachableProxyFailsTheCreate)
{
    UseProxy(WNET_PROXY_SOCKS5, UnusedPort());
    EXPECT_EQ(m_tcp->CreateTcpSock(Loopback(), m_echo.Port(), 0, &m_target, nullptr), 0u);
    EXPECT_EQ(m_tcp->GetActiveCount(), 0u);
}

class UdpThroughDanteTest : public UdpTest
{
};

TEST_F(UdpThroughDanteTest, DatagramsTravelThroughTheUdpAssociation)
{
    ProxyDaemon dante;
    ASSERT_EQ(dante.RunDante(), "");
    WNET_PROXY_CONFIG config = {};
    config.nProxyType = WNET_PROXY_SOCKS5;
    std::strcpy(config.szProxyIP, "127.0.0.1");
    config.wProxyPort = dante.port;
    WNET_NETWORK::CGlobalConfig::SetProxyConfig(&config);

    proxytest::UdpEchoServer echo;
    const uint32_t id = Create();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(m_udp->GetSock(id)->IsRelayActive());

    // Datagrams may be lost on the way: a few tries until one comes back.
    const std::string payload = Pattern(1430, 9);
    for (int attempt = 0; attempt < 5 && CountCode(Pump(id), WNET_EVENT_UDP_RECV_DATA) == 0;
         ++attempt)
    {
        ASSERT_EQ(m_udp->SendTo(id, payload.data(), 1430, Loopback(), echo.Port()), WNET_OK);
        WaitCount(id, WNET_EVENT_UDP_RECV_DATA, 1, 1000);
    }
    const std::vector<Event>& events = Pump(id);
    // Unwrapped: the payload alone, from the echo server named in the relay's header. A stray
    // datagram of another program that reached the relay's port may come too, from its own
    // address.
    const auto echoed = std::find_if(events.begin(), events.end(), [&](const Event& e) {
        return e.code == WNET_EVENT_UDP_RECV_DATA && e.remoteIP == Loopback() && e.remotePort == echo.Port();
    });
    ASSERT_NE(echoed, events.end());
    EXPECT_TRUE(echoed->data == payload);
    EXPECT_EQ(m_udp->CloseSock(id), WNET_OK);
}
