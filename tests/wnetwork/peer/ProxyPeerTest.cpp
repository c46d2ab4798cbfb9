// Real data through tunnels of real proxies to a local echo server and back.
#include "proxysupport/EchoServer.h"
#include "proxysupport/LogCapture.h"
#include "proxysupport/PeerProcess.h"
#include "proxysupport/SocketUtil.h"
#include "wnetwork/proxy/wnetproxy.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

using namespace proxytest;
using namespace WNET_NETWORK;

namespace {

constexpr char kLoopback[] = "127.0.0.1";

// Test accounts. The hashes are of the passwords beside them.
constexpr char kDanteUser[] = "kestrune-dante";
// Has to fit the hash below: the client sends the password while the daemon knows only the hash,
// so changing one alone makes the login fail.
constexpr char kDantePassword[] = "dante pw";
constexpr char kDanteShadowHash[] = "$6$kestrunetest$hmt7BO4uuM.w14YpEBu35gG06xsnl0MGNygZ57Rpl1f1q."
                                    "UbQWE4G3oXFieOFwrxZOO4z/Sch6lwqsJKxEgr1/";
constexpr char kSquidUser[] = "squser";
constexpr char kSquidPassword[] = "squid pw";
constexpr char kSquidNcsaHash[] = "$apr1$kestrune$JHWz9VczESIbPHPecT5xK0";
constexpr char kPlainUser[] = "alice";
constexpr char kPlainPassword[] = "wonder land";

// A file that cannot be opened gives an empty string and no error, so callers that need the
// content see nothing of the failure.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One daemon with its private folder and port.
struct Peer
{
    // Members are destroyed in reverse order, so the process goes before the folder that holds its
    // configuration and logs. The port is chosen at construction because the configuration is
    // written before Run. An empty error means that the daemon is usable.
    TempDir dir;
    uint16_t port = FreeTcpPort();
    PeerProcess process;
    std::string error;

    // Waits for the port only if the program could be started, so that error keeps the first
    // cause. When Run returns with an empty error the daemon accepts connections.
    void Run(const std::vector<std::string>& argv)
    {
        error = process.Start(argv, dir.Path() + "/output.log");
        if (error.empty())
            error = process.WaitListening(port);
    }
};

// Carries a few round trips, one of them larger than a segment.
void ExpectEchoThrough(int fd, const char* what)
{
    // The connect helpers return a negative value on failure; the check ends this function before
    // anything is sent or closed. A valid descriptor is owned by this function and closed at its
    // end.
    ASSERT_GE(fd, 0) << what;
    EXPECT_TRUE(EchoRoundTrip(fd, std::string("hello through ") + what)) << what;
    std::string big(100000, '\0');
    // The bytes start 3, 10, 17 and repeat after 256 positions, so missing or shifted data does
    // not compare equal the way a block of one value could.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + 3);
    EXPECT_TRUE(EchoRoundTrip(fd, big)) << what;
    close(fd);
}

// Dante applies two sets of rules: "client pass" admits the connection, "socks pass" the request
// made on it. The UDP test needs udpassociate for its request and udpreply for the answers coming
// back. The method is "none" or "username"; the latter needs the privileged user to read the
// password file.
std::string DanteConfig(uint16_t port, const char* method)
{
    return "logoutput: stderr\n"
           "internal: 127.0.0.1 port = " +
           std::to_string(port) +
           "\n"
           "external: 127.0.0.1\n"
           "clientmethod: none\n"
           "socksmethod: " +
           method +
           "\n"
           "user.privileged: root\n"
           "user.unprivileged: nobody\n"
           "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
           "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0\n"
           "  command: connect udpassociate udpreply }\n";
}

// danted checks user names and passwords against the system's account files; the daemon gets
// copies with a test account added, mounted over the real ones in a mount namespace of its
// own, so the machine's accounts stay untouched.
std::vector<std::string> DanteWithTestAccount(const Peer& peer, const std::string& danted,
                                              const std::string& config)
{
    // The account has no home and /bin/false as its shell, so it serves for the password check and
    // not for a login session.
    const std::string passwd =
        peer.dir.Write("passwd", ReadFile("/etc/passwd") + kDanteUser +
                                     ":x:64999:64999::/nonexistent:/bin/false\n");
    const std::string shadow =
        peer.dir.Write("shadow", ReadFile("/etc/shadow") + kDanteUser + ":" + kDanteShadowHash +
                                     ":19000:0:99999:7:::\n");
    // The && chain keeps the daemon from starting on the real account files if a mount fails. With
    // exec the daemon takes the place of the shell, so the process started by Peer is the daemon
    // itself.
    const std::string script = "mount --bind " + passwd + " /etc/passwd && mount --bind " + shadow +
                               " /etc/shadow && exec " + danted + " -f " + config + " -p " +
                               peer.dir.Path() + "/danted.pid";
    // Private propagation keeps the two mounts inside the new namespace; with shared propagation
    // they could appear on the host. Creating the namespace needs root rights.
    return {FindProgram("unshare"), "-m", "--propagation", "private", "/bin/sh", "-c", script};
}

// Each daemon starts on first use and serves the rest of the suite.
class DanteTest : public ::testing::Test
{
protected:
    // The Peer is stored before anything can fail, so a missing program or a failed start is
    // remembered in its error. Later tests report the same text and do not start the daemon again.
    static Peer& Open()
    {
        if (!s_open)
        {
            s_open = std::make_unique<Peer>();
            const std::string danted = Danted(*s_open);
            if (!danted.empty())
                s_open->Run({danted, "-f",
                             s_open->dir.Write("danted.conf", DanteConfig(s_open->port, "none")),
                             "-p", s_open->dir.Path() + "/danted.pid"});
        }
        return *s_open;
    }
    // A second daemon with its own folder and port, because the authentication method is fixed in
    // the configuration. The file is written while the arguments are built, so it exists before
    // the process starts.
    static Peer& WithPassword()
    {
        if (!s_auth)
        {
            s_auth = std::make_unique<Peer>();
            const std::string danted = Danted(*s_auth);
            if (!danted.empty())
                s_auth->Run(DanteWithTestAccount(
                    *s_auth, danted,
                    s_auth->dir.Write("danted.conf", DanteConfig(s_auth->port, "username"))));
        }
        return *s_auth;
    }
    // Stops the shared daemons after the last test of the suite and not at program exit.
    static void TearDownTestSuite()
    {
        s_open.reset();
        s_auth.reset();
    }

    // Returns an empty path when the program is missing and leaves the reason in the peer, where
    // the error check of each test finds it.
    static std::string Danted(Peer& peer)
    {
        const std::string danted = FindProgram("danted");
        if (danted.empty())
            peer.error = "danted is not installed (package dante-server; scripts/install-deps)";
        return danted;
    }

    static std::unique_ptr<Peer> s_open;
    static std::unique_ptr<Peer> s_auth;
    // Echo server and log are made anew for each test, unlike the daemons, so the log checks see
    // only the output of their own test.
    TcpEchoServer echo;
    LogCapture log;
};

std::unique_ptr<Peer> DanteTest::s_open;
std::unique_ptr<Peer> DanteTest::s_auth;

TEST_F(DanteTest, Socks4CarriesData)
{
    ASSERT_EQ(Open().error, "");
    ExpectEchoThrough(ConnectViaSocks4(kLoopback, Open().port, kLoopback, echo.Port()),
                      "dante SOCKS4");
}

TEST_F(DanteTest, Socks5WithoutAuthenticationCarriesData)
{
    ASSERT_EQ(Open().error, "");
    ExpectEchoThrough(ConnectViaSocks5(kLoopback, Open().port, "", "", kLoopback, echo.Port()),
                      "dante SOCKS5");
}

TEST_F(DanteTest, Socks5WithUserAndPasswordCarriesData)
{
    ASSERT_EQ(WithPassword().error, "");
    ExpectEchoThrough(ConnectViaSocks5(kLoopback, WithPassword().port, kDanteUser, kDantePassword,
                                       kLoopback, echo.Port()),
                      "dante SOCKS5 with user and password");
    // The same daemon must turn down a wrong password, which shows that the success above was not
    // due to an open proxy.
    EXPECT_EQ(ConnectViaSocks5(kLoopback, WithPassword().port, kDanteUser, "wrong password",
                               kLoopback, echo.Port()),
              -1);
    EXPECT_TRUE(log.Contains("refused the credentials")) << log.All();
    // Covers both attempts: the real password must not reach the log, neither on success nor on
    // refusal.
    EXPECT_FALSE(log.Contains(kDantePassword));
}

TEST_F(DanteTest, UdpAssociateRelaysDatagrams)
{
    ASSERT_EQ(WithPassword().error, "");
    UdpEchoServer udpEcho;
    uint16_t localPort = 0;
    // Bound before the association is requested, because the request names this local port as the
    // one the datagrams will come from.
    const int udp = BindUdpLoopback(&localPort);
    char relay[16] = {};
    uint16_t relayPort = 0;
    // The returned descriptor is the TCP control connection. The relay lives only as long as it
    // stays open, so it is closed after the exchange.
    const int control = Socks5UdpAssociate(localPort, kLoopback, WithPassword().port, kDanteUser,
                                           kDantePassword, relay, &relayPort);
    ASSERT_GE(control, 0) << log.All();
    EXPECT_STREQ(relay, kLoopback);

    // RFC 1928 UDP request header: reserved, fragment 0, IPv4 destination and port.
    std::string datagram("\0\0\0\x01\x7f\0\0\x01", 8);
    // The port goes out high byte first, which completes the ten-byte header in front of the
    // payload.
    datagram.push_back(static_cast<char>(udpEcho.Port() >> 8));
    datagram.push_back(static_cast<char>(udpEcho.Port() & 0xFF));
    datagram += "datagram through dante";
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(relayPort);
    inet_pton(AF_INET, relay, &to.sin_addr);
    std::string back;
    // Datagrams may be lost: a few tries.
    for (int attempt = 0; attempt < 5 && back.empty(); ++attempt)
    {
        sendto(udp, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
               sizeof(to));
        pollfd entry{udp, POLLIN, 0};
        // Each try waits at most one second, so the loop gives up after about five.
        if (poll(&entry, 1, 1000) > 0)
        {
            char buffer[2048];
            const ssize_t n = recv(udp, buffer, sizeof(buffer), 0);
            // A failed recv returns -1, which as a size would be huge. It is turned into an empty
            // string, and that lets the loop try again.
            back.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
        }
    }
    // The header names the echo server as destination on the way out and as sender on the way
    // back, so header and payload together must return unchanged.
    EXPECT_EQ(back, datagram) << "the relay names the echo server as sender";
    close(control);
    close(udp);
}

class MicrosocksTest : public ::testing::Test
{
protected:
    // Each test starts its own daemon, since the password is part of the command line. An ASSERT
    // in this helper ends only the helper; the calling test goes on with its next line.
    void Start(Peer& peer, bool withPassword)
    {
        const std::string program = FindProgram("microsocks");
        ASSERT_FALSE(program.empty()) << "microsocks is not installed (scripts/install-deps)";
        std::vector<std::string> argv = {program, "-i", kLoopback, "-p",
                                         std::to_string(peer.port)};
        // The user and password options are added as a pair; without them the proxy accepts
        // clients with no login.
        if (withPassword)
            argv.insert(argv.end(), {"-u", kPlainUser, "-P", kPlainPassword});
        peer.Run(argv);
        ASSERT_EQ(peer.error, "");
    }
    TcpEchoServer echo;
    LogCapture log;
};

TEST_F(MicrosocksTest, Socks5WithoutAuthenticationCarriesData)
{
    Peer peer;
    Start(peer, false);
    ExpectEchoThrough(ConnectViaSocks5(kLoopback, peer.port, nullptr, nullptr, kLoopback,
                                       echo.Port()),
                      "microsocks");
}

TEST_F(MicrosocksTest, Socks5WithUserAndPasswordCarriesData)
{
    Peer peer;
    Start(peer, true);
    ExpectEchoThrough(ConnectViaSocks5(kLoopback, peer.port, kPlainUser, kPlainPassword,
                                       kLoopback, echo.Port()),
                      "microsocks with user and password");
    EXPECT_EQ(ConnectViaSocks5(kLoopback, peer.port, kPlainUser, "wrong", kLoopback, echo.Port()),
              -1);
    EXPECT_TRUE(log.Contains("refused the credentials")) << log.All();
}

class TinyproxyTest : public ::testing::Test
{
protected:
    // The extra text is appended after the fixed settings and must end its own lines. The file
    // allows clients from loopback only.
    void Start(Peer& peer, const std::string& extra)
    {
        const std::string program = FindProgram("tinyproxy");
        ASSERT_FALSE(program.empty()) << "tinyproxy is not installed (scripts/install-deps)";
        const std::string config = peer.dir.Write(
            "tinyproxy.conf", "Port " + std::to_string(peer.port) +
                                  "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\n"
                                  "Allow 127.0.0.1\nLogLevel Info\nPidFile \"" +
                                  peer.dir.Path() + "/tinyproxy.pid\"\n" + extra);
        // -d keeps tinyproxy in the foreground, so the process that was started is the one that
        // serves and can be stopped.
        peer.Run({program, "-d", "-c", config});
        ASSERT_EQ(peer.error, "");
    }
    TcpEchoServer echo;
    LogCapture log;
};

TEST_F(TinyproxyTest, ConnectCarriesData)
{
    Peer peer;
    Start(peer, "");
    ExpectEchoThrough(ConnectViaHttpProxy(kLoopback, peer.port, "", "", kLoopback, echo.Port()),
                      "tinyproxy CONNECT");

    // The configuration check runs against the same live proxy and echo server; 0 means that the
    // target was reached through it.
    WNET_PROXY_CONFIG config{};
    config.nProxyType = WNET_PROXY_HTTP;
    std::strcpy(config.szProxyIP, kLoopback);
    config.wProxyPort = peer.port;
    EXPECT_EQ(TestProxy(&config, kLoopback, echo.Port()), 0u);
}

TEST_F(TinyproxyTest, BasicAuthenticationCarriesData)
{
    Peer peer;
    // The directive separates user and password by a space, so kPlainPassword, which contains one,
    // cannot be used here.
    Start(peer, std::string("BasicAuth ") + kPlainUser + " wonderland\n");
    ExpectEchoThrough(ConnectViaHttpProxy(kLoopback, peer.port, kPlainUser, "wonderland",
                                          kLoopback, echo.Port()),
                      "tinyproxy CONNECT with Basic");
    // The log check after this looks for the prefix "status 4", which fits 401 as well as the 407
    // that other proxies send.
    EXPECT_EQ(ConnectViaHttpProxy(kLoopback, peer.port, kPlainUser, "wrong", kLoopback,
                                  echo.Port()),
              -1);
    // tinyproxy answers wrong credentials with 401.
    EXPECT_TRUE(log.Contains("refused with status 4")) << log.All();
}

// squid takes a moment to start: one instance per authentication scheme, started on first use
// and shared by the suite.
class SquidTest : public ::testing::Test
{
protected:
    // Reports through peer.error like Peer::Run, so the callers need no result of their own.
    static void StartSquid(Peer& peer, const std::string& auth)
    {
        const std::string squid = FindProgram("squid");
        if (squid.empty())
        {
            peer.error = "squid is not installed (scripts/install-deps)";
            return;
        }
        // squid drops root for its own user, which must reach the folder and its files.
        chmod(peer.dir.Path().c_str(), 0777);
        const std::string& d = peer.dir.Path();
        // The auth lines stand before the acl of type proxy_auth, because squid accepts such an
        // acl only when a scheme is already configured. The http_access rules are tried in order
        // and the first match decides: loopback clients with a login pass, the rest are denied. A
        // shutdown lifetime of 0 lets the daemon stop without waiting for open connections.
        const std::string config = peer.dir.Write(
            "squid.conf", "http_port 127.0.0.1:" + std::to_string(peer.port) +
                              "\npid_filename " + d + "/squid.pid\ncache_log " + d +
                              "/cache.log\naccess_log none\ncache deny all\ncache_mem 8 MB\n"
                              "coredump_dir " + d +
                              "\npinger_enable off\nshutdown_lifetime 0 seconds\n" + auth +
                              "acl authed proxy_auth REQUIRED\n"
                              "acl local src 127.0.0.1\n"
                              "http_access allow local authed\nhttp_access deny all\n");
        // -N keeps squid in one foreground process. The service name contains the port, so the
        // Basic and the NTLM instance do not clash when both are running.
        peer.Run({squid, "-N", "-n", "kestrune" + std::to_string(peer.port), "-f", config});
        // squid writes the cause of a failed start to its cache log, so the text is added to the
        // error before the folder is removed.
        if (!peer.error.empty())
            peer.error += ReadFile(d + "/cache.log");
    }

    // Gives the full path only if the helper is there and may be executed. An empty result lets
    // the caller name the missing helper and skip starting squid.
    static std::string Helper(const char* name)
    {
        const std::string path = std::string("/usr/lib/squid/") + name;
        return access(path.c_str(), X_OK) == 0 ? path : "";
    }
    // The users file holds one "name:hash" line and must exist before squid starts its helper with
    // that path. As with dante, a failure stays in the stored Peer and is not retried.
    static Peer& Basic()
    {
        if (!s_basic)
        {
            s_basic = std::make_unique<Peer>();
            const std::string helper = Helper("basic_ncsa_auth");
            const std::string users = s_basic->dir.Write(
                "users", std::string(kSquidUser) + ":" + kSquidNcsaHash + "\n");
            if (helper.empty())
                s_basic->error = "squid's basic_ncsa_auth is not installed (scripts/install-deps)";
            else
                StartSquid(*s_basic, "auth_param basic program " + helper + " " + users +
                                         "\nauth_param basic children 2\n"
                                         "auth_param basic realm kestrune\n");
        }
        return *s_basic;
    }
    // The fake helper goes through the NTLM message exchange without checking the password, so no
    // account file is written here.
    static Peer& Ntlm()
    {
        if (!s_ntlm)
        {
            s_ntlm = std::make_unique<Peer>();
            const std::string helper = Helper("ntlm_fake_auth");
            if (helper.empty())
                s_ntlm->error = "squid's ntlm_fake_auth is not installed (scripts/install-deps)";
            else
                StartSquid(*s_ntlm, "auth_param ntlm program " + helper +
                                        "\nauth_param ntlm children 2\n");
        }
        return *s_ntlm;
    }
    // Both instances are released here, whichever of them the tests have started.
    static void TearDownTestSuite()
    {
        s_basic.reset();
        s_ntlm.reset();
    }

    static std::unique_ptr<Peer> s_basic;
    static std::unique_ptr<Peer> s_ntlm;
    TcpEchoServer echo;
    LogCapture log;
};

std::unique_ptr<Peer> SquidTest::s_basic;
std::unique_ptr<Peer> SquidTest::s_ntlm;

TEST_F(SquidTest, BasicAuthenticationCarriesData)
{
    ASSERT_EQ(Basic().error, "");
    ExpectEchoThrough(ConnectViaHttpProxy(kLoopback, Basic().port, kSquidUser, kSquidPassword,
                                          kLoopback, echo.Port()),
                      "squid CONNECT with Basic");
    // A wrong password against the same instance proves that the helper really checks the login.
    EXPECT_EQ(ConnectViaHttpProxy(kLoopback, Basic().port, kSquidUser, "wrong", kLoopback,
                                  echo.Port()),
              -1);
    EXPECT_TRUE(log.Contains("refused with status 407")) << log.All();
    EXPECT_FALSE(log.Contains(kSquidPassword));
}

TEST_F(SquidTest, NtlmAuthenticationCarriesData)
{
    ASSERT_EQ(Ntlm().error, "");
    // These credentials appear in no configuration: what is tested is the handshake over several
    // messages, not the account.
    ExpectEchoThrough(ConnectViaHttpProxy(kLoopback, Ntlm().port, "ntlmuser", "ntlm pw",
                                          kLoopback, echo.Port()),
                      "squid CONNECT with NTLM");
    // The proxy's challenges are a normal part of NTLM and must not be logged as refusals, so an
    // empty log is expected.
    EXPECT_EQ(log.All(), "") << "the handshake went through without a complaint";
}

} // namespace
