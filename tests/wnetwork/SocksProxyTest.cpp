// SOCKS handshakes against a scripted proxy: replies split across segments, every bound
// address type, refusals, a proxy that closes or falls silent mid-handshake.
#include "proxysupport/FakeProxy.h"
#include "proxysupport/LogCapture.h"
#include "proxysupport/SocketUtil.h"
#include "wbase/WClock.h"
#include "wnetwork/proxy/wnetproxy.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <cstring>

using namespace proxytest;
using namespace WNET_NETWORK;

namespace {

// The two bytes differ, so a port sent in the wrong byte order shows up in the recorded requests
// as 0x90, 0x1F.
constexpr uint16_t kDestPort = 0x1F90; // 8080

// The socket the routine returned: what the client reads first must be the tunnelled data.
void ExpectTunnelStartsWith(int fd, const std::string& data)
{
    // Takes over the socket and closes it at the end. A failed ASSERT leaves only this helper, not
    // the calling test.
    ASSERT_GE(fd, 0);
    std::string first(data.size(), '\0');
    // If the handshake read too much, the start of the data would be missing; if it read too
    // little, the rest of the reply would come first.
    EXPECT_TRUE(RecvExact(fd, first.data(), first.size(), 2000));
    EXPECT_EQ(first, data);
    close(fd);
}

// Reads the greeting and picks a method.
FakeProxy::Script Socks5Method(int method, FakeProxy::Script then)
{
    // The script runs after this function has returned, so it holds copies of both arguments. A
    // null `then` ends it right after the method choice.
    return [method, then](FakeConnection& c) {
        // Version 5 and two offered methods: 0 for no authentication, 2 for user name and
        // password. The client offers both whatever credentials it was given.
        EXPECT_EQ(c.ReadExact(4), Bytes({5, 2, 0, 2}));
        c.Send(Bytes({5, method}));
        if (then)
            then(c);
    };
}

// Leaves the proxy silent and moves the clock past the reply allowance, again and again in
// case the client starts its wait only after a move.
void FallSilent(FakeConnection& c)
{
    for (int i = 0; i < 50; ++i)
    {
        // Each step of 16000 ms exceeds the 15000 ms allowance. A step taken before the client has
        // begun its wait is lost on it, so the next round moves the clock again, for up to 50 *
        // 200 ms = 10 s of real time.
        WBASELIB::SetClockOffsetForTesting(WBASELIB::GetClockOffsetForTesting() + 16000);
        if (c.WaitForClose(200))
            return;
    }
}

class SocksProxyTest : public ::testing::Test
{
protected:
    // FallSilent leaves the process-wide clock offset raised; without the reset it would carry
    // over into later tests.
    ~SocksProxyTest() override { WBASELIB::SetClockOffsetForTesting(0); }
    LogCapture log;
};

} // namespace

TEST_F(SocksProxyTest, Socks4SendsAPlainRequestAndReadsASplitReply)
{
    FakeProxy proxy({[](FakeConnection& c) {
        // Version, command, 2 port bytes, 4 address bytes and the terminator of an empty user id:
        // 1 + 1 + 2 + 4 + 1 = 9.
        c.ReadExact(9);
        // The reply is 8 bytes long, so in pieces of 3 its last two bytes arrive together with the
        // "t" of "tunnel". The client must collect several reads and still leave that "t" unread.
        c.SendInPieces(Bytes({0, 0x5A, 0x1F, 0x90, 127, 0, 0, 1}) + "tunnel", 3);
    }});
    ExpectTunnelStartsWith(ConnectViaSocks4("127.0.0.1", proxy.Port(), "127.0.0.1", kDestPort),
                           "tunnel");
    EXPECT_EQ(proxy.Received(0), Bytes({4, 1, 0x1F, 0x90, 127, 0, 0, 1, 0}))
        << "no bytes may follow the user id: a SOCKS4 proxy passes them to the destination";
}

TEST_F(SocksProxyTest, Socks4AsksTheProxyToResolveAName)
{
    FakeProxy proxy({[](FakeConnection& c) {
        // The request's length depends on the name, so the script reads up to the name's
        // terminator.
        c.ReadUntil(std::string("example.test") + '\0');
        c.Send(Bytes({0, 0x5A, 0, 0, 0, 0, 0, 0}));
    }});
    const int fd = ConnectViaSocks4("127.0.0.1", proxy.Port(), "example.test", kDestPort);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(proxy.Received(0),
              Bytes({4, 1, 0x1F, 0x90, 0, 0, 0, 1, 0}) + "example.test" + '\0');
}

TEST_F(SocksProxyTest, Socks4FailsOnRefusalShortReplyAndSilence)
{
    struct Case
    {
        const char* name;
        FakeProxy::Script script;
        const char* logged;
    };
    const Case cases[] = {
        {"refused",
         [](FakeConnection& c) {
             c.ReadExact(9);
             c.Send(Bytes({0, 0x5B, 0, 0, 0, 0, 0, 0}));
         },
         "refused (0x5B)"},
        {"cut short",
         [](FakeConnection& c) {
             c.ReadExact(9);
             // Three of the eight reply bytes, with the granting code among them. The code alone
             // must not count as success.
             c.Send(Bytes({0, 0x5A, 0}));
         },
         "connection closed before the whole reply"},
        {"silent",
         [](FakeConnection& c) {
             c.ReadExact(9);
             FallSilent(c);
         },
         "no complete reply within 15000 ms"},
    };
    for (const auto& test : cases)
    {
        FakeProxy proxy({test.script});
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ConnectViaSocks4("127.0.0.1", proxy.Port(), "127.0.0.1", kDestPort), -1)
            << test.name;
        // The steady clock ignores the test offset. Finishing within 5 s of real time shows that
        // the 15000 ms allowance is measured by the clock FallSilent moves.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << test.name;
        // One LogCapture serves all the cases and may still hold earlier messages, so each case
        // needs a text that no other case logs.
        EXPECT_TRUE(log.Contains(test.logged)) << test.name << "\n" << log.All();
    }
}

TEST_F(SocksProxyTest, Socks4NeedsProxyAndDestination)
{
    EXPECT_EQ(ConnectViaSocks4(nullptr, 1080, "127.0.0.1", 80), -1);
    EXPECT_EQ(ConnectViaSocks4("127.0.0.1", 1080, nullptr, 80), -1);
    // No one listens on this port, so the connection itself fails, before any SOCKS bytes.
    EXPECT_EQ(ConnectViaSocks4("127.0.0.1", FreeTcpPort(), "127.0.0.1", 80), -1);
    EXPECT_TRUE(log.Contains("cannot connect")) << log.All();
}

TEST_F(SocksProxyTest, Socks5ReadsEveryBoundAddressTypeWhole)
{
    struct Case
    {
        const char* name;
        std::string reply;
        size_t piece;
    };
    // The reply's length follows from its address type: 4 + 4 + 2 = 10 bytes for IPv4, 4 + 1 + 11
    // + 2 = 18 for the domain, 4 + 16 + 2 = 22 for IPv6. In pieces of 4 the domain reply's last
    // two bytes share a piece with "DA"; the IPv6 reply comes byte by byte.
    const Case cases[] = {
        {"IPv4", Bytes({5, 0, 0, 1, 10, 0, 0, 1, 0x04, 0x38}), 10},
        {"domain", Bytes({5, 0, 0, 3, 11}) + "proxy.local" + Bytes({0x04, 0x38}), 4},
        {"IPv6", Bytes({5, 0, 0, 4}) + std::string(16, '\x01') + Bytes({0x04, 0x38}), 1},
    };
    for (const auto& test : cases)
    {
        const std::string reply = test.reply;
        const size_t piece = test.piece;
        FakeProxy proxy({Socks5Method(0, [reply, piece](FakeConnection& c) {
            // The connect request for an IPv4 destination: 4 header bytes, 4 address bytes and 2
            // port bytes.
            c.ReadExact(10);
            c.SendInPieces(reply + "DATA", piece, 10);
        })});
        ExpectTunnelStartsWith(ConnectViaSocks5("127.0.0.1", proxy.Port(), "alice", "secret",
                                                "127.0.0.1", kDestPort),
                               "DATA");
        EXPECT_EQ(proxy.Received(0), Bytes({5, 2, 0, 2, 5, 1, 0, 1, 127, 0, 0, 1, 0x1F, 0x90}))
            << test.name << ": no credentials when the proxy wants none";
    }
}

TEST_F(SocksProxyTest, Socks5SendsUserAndPasswordWhenAsked)
{
    FakeProxy proxy({Socks5Method(2, [](FakeConnection& c) {
        // Version and two length bytes, then "alice" (5) and "secret" (6), 14 bytes in all.
        c.ReadExact(3 + 5 + 6);
        // Status 0 accepts the credentials. The client may send its connect request only after
        // this answer.
        c.Send(Bytes({1, 0}));
        c.ReadExact(10);
        c.Send(Bytes({5, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
    })});
    const int fd =
        ConnectViaSocks5("127.0.0.1", proxy.Port(), "alice", "secret", "127.0.0.1", kDestPort);
    ASSERT_GE(fd, 0);
    close(fd);
    // Skips the 4-byte greeting. The credential message has its own version number, 1 and not 5,
    // and a length before each text.
    EXPECT_EQ(proxy.Received(0).substr(4, 14), Bytes({1, 5}) + "alice" + Bytes({6}) + "secret");
}

TEST_F(SocksProxyTest, Socks5FailsWithAClearReason)
{
    struct Case
    {
        const char* name;
        FakeProxy::Script script;
        const char* logged;
        size_t bytesSent; // what the proxy may have seen of the client
    };
    // The byte counts show where the client stopped. After a refusal of the credentials it has
    // sent 4 + 3 + 5 + 14 = 26 bytes, greeting and credentials but no connect request; 14 is the
    // greeting plus the 10-byte request.
    const Case cases[] = {
        {"no acceptable method", Socks5Method(0xFF, nullptr), "none of the offered methods", 4},
        {"credentials refused",
         Socks5Method(2,
                      [](FakeConnection& c) {
                          // The last 14 is the length of the password this test uses, so a
                          // different password changes this sum and the expected byte count.
                          c.ReadExact(3 + 5 + 14);
                          c.Send(Bytes({1, 1}));
                      }),
         "refused the credentials", 4 + 3 + 5 + 14},
        {"connection refused",
         Socks5Method(0,
                      [](FakeConnection& c) {
                          c.ReadExact(10);
                          c.Send(Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}));
                      }),
         "connection refused (0x05)", 14},
        {"unknown address type",
         Socks5Method(0,
                      [](FakeConnection& c) {
                          c.ReadExact(10);
                          // The length of the bound address depends on its type, so with an
                          // unknown type the end of the reply cannot be found and the client has
                          // to give up.
                          c.Send(Bytes({5, 0, 0, 7, 0, 0, 0, 0, 0, 0}));
                      }),
         "malformed reply with address type 0x07", 14},
        {"closed mid-reply",
         Socks5Method(0,
                      [](FakeConnection& c) {
                          c.ReadExact(10);
                          // Announces a name of 20 bytes but sends 5 and closes. The client must
                          // wait for the announced length and not take what came for the whole
                          // name.
                          c.Send(Bytes({5, 0, 0, 3, 20}) + "short");
                      }),
         "connection closed before the whole reply", 14},
        {"closed after the greeting", [](FakeConnection& c) { c.ReadExact(4); },
         "connection closed before the whole method choice", 4},
        {"silent after the request",
         Socks5Method(0,
                      [](FakeConnection& c) {
                          c.ReadExact(10);
                          FallSilent(c);
                      }),
         "no complete reply within", 14},
    };
    for (const auto& test : cases)
    {
        FakeProxy proxy({test.script});
        EXPECT_EQ(ConnectViaSocks5("127.0.0.1", proxy.Port(), "alice", "not-in-any-log",
                                   "127.0.0.1", kDestPort),
                  -1)
            << test.name;
        EXPECT_TRUE(log.Contains(test.logged)) << test.name << "\n" << log.All();
        EXPECT_EQ(proxy.Received(0).size(), test.bytesSent) << test.name;
    }
    // Checked after every case, so it covers the refused credentials as well as the other
    // failures.
    EXPECT_FALSE(log.Contains("not-in-any-log"));
    EXPECT_FALSE(log.Contains("alice")) << "the user name is half of the credential";
}

// Credentials go with their own lengths: a null one is empty, and a configured name that fills
// its 64 bytes without a terminator does not run on into the password.
TEST_F(SocksProxyTest, Socks5CredentialsKeepTheirLengths)
{
    WNET_PROXY_CONFIG config{};
    // Fills the whole field and leaves no terminator, so its length can come only from the field's
    // size.
    std::memset(config.szUserName, 'u', sizeof(config.szUserName));
    std::strcpy(config.szPassword, "pw");
    struct Case
    {
        const char* name;
        // Takes the port as an argument because each case gets its own proxy, created later in the
        // loop.
        std::function<int(uint16_t)> connect;
        std::string expected;
    };
    const Case cases[] = {
        {"null user and password",
         [](uint16_t port) { return ConnectViaSocks5("127.0.0.1", port, nullptr, nullptr, "127.0.0.1", kDestPort); },
         Bytes({1, 0, 0})},
        {"unterminated user",
         [&config](uint16_t port) {
             // ProxyField bounds each text by its field; passing the bare array would let a reader
             // run past the 64 bytes.
             return ConnectViaSocks5("127.0.0.1", port, ProxyField(config.szUserName),
                                     ProxyField(config.szPassword), "127.0.0.1", kDestPort);
         },
         Bytes({1, 64}) + std::string(64, 'u') + Bytes({2}) + "pw"},
    };
    for (const Case& c : cases)
    {
        // 3 bytes for the null credentials (version and two zero lengths), and 1 + 1 + 64 + 1 + 2
        // = 69 for the name that fills its field.
        const size_t want = c.expected.size();
        FakeProxy proxy({Socks5Method(2, [want](FakeConnection& conn) {
            conn.ReadExact(want);
            conn.Send(Bytes({1, 0}));
            conn.ReadExact(10);
            conn.Send(Bytes({5, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
        })});
        const int fd = c.connect(proxy.Port());
        ASSERT_GE(fd, 0) << c.name;
        close(fd);
        EXPECT_EQ(proxy.Received(0).substr(4, want), c.expected) << c.name;
    }
    // The password must stay out of the log on successful handshakes too.
    EXPECT_FALSE(log.Contains("pw"));
}

// A relay named 0.0.0.0 is the proxy's own address (RFC 1928).
TEST_F(SocksProxyTest, UdpAssociateTakesAnUnspecifiedRelayForTheProxy)
{
    FakeProxy proxy({Socks5Method(0, [](FakeConnection& c) {
        c.ReadExact(10);
        // The relay's port is 0x15B3 = 5555, high byte first. Only the address is unspecified; the
        // port is taken as sent.
        c.Send(Bytes({5, 0, 0, 1, 0, 0, 0, 0, 0x15, 0xB3}));
        // Keeps the control connection open, since a SOCKS5 association lasts only as long as the
        // TCP connection that asked for it.
        c.WaitForClose(2000);
    })});
    // Room for the longest dotted IPv4 address, 15 characters, and its terminator.
    char relay[16] = {};
    uint16_t relayPort = 0;
    // On success the result is the control socket, which the caller owns and has to close.
    const int control = Socks5UdpAssociate(40000, "127.0.0.1", proxy.Port(), "", "", relay, &relayPort);
    ASSERT_GE(control, 0);
    EXPECT_STREQ(relay, "127.0.0.1");
    EXPECT_EQ(relayPort, 5555);
    close(control);
}

TEST_F(SocksProxyTest, UdpAssociateNamesTheRelay)
{
    FakeProxy proxy({Socks5Method(2, [](FakeConnection& c) {
        c.ReadExact(3 + 3 + 2);
        c.Send(Bytes({1, 0}));
        c.ReadExact(10);
        // The 10-byte reply arrives as 3 + 3 + 3 + 1, so the relay's address and port are both
        // split between pieces.
        c.SendInPieces(Bytes({5, 0, 0, 1, 192, 0, 2, 7, 0x15, 0xB3}), 3);
        c.WaitForClose(2000);
    })});
    char relay[16] = {};
    uint16_t relayPort = 0;
    const int control =
        Socks5UdpAssociate(40000, "127.0.0.1", proxy.Port(), "bob", "pw", relay, &relayPort);
    ASSERT_GE(control, 0);
    EXPECT_STREQ(relay, "192.0.2.7");
    EXPECT_EQ(relayPort, 5555);
    close(control);
    // Skips the 4-byte greeting and the 8 bytes of credentials (3 + 3 + 2). Command 3 asks for the
    // association, the client's address is left as zeros, and 0x9C40 is the local port 40000
    // passed in.
    EXPECT_EQ(proxy.Received(0).substr(4 + 8),
              Bytes({5, 3, 0, 1, 0, 0, 0, 0, 0x9C, 0x40}));
}

TEST_F(SocksProxyTest, UdpAssociateRefusesARelayThatIsNotIPv4)
{
    FakeProxy proxy({Socks5Method(0, [](FakeConnection& c) {
        c.ReadExact(10);
        // A complete, well-formed success reply: the association fails only because the relay is
        // given as a name.
        c.Send(Bytes({5, 0, 0, 3, 5}) + "relay" + Bytes({0x15, 0xB3}));
    })});
    char relay[16] = {};
    uint16_t relayPort = 0;
    EXPECT_EQ(Socks5UdpAssociate(40000, "127.0.0.1", proxy.Port(), "", "", relay, &relayPort), -1);
    EXPECT_TRUE(log.Contains("not IPv4")) << log.All();
    // A null buffer for the relay's address is a failure as well, reported by the same -1.
    EXPECT_EQ(Socks5UdpAssociate(40000, "127.0.0.1", proxy.Port(), "", "", nullptr, &relayPort),
              -1);
}

TEST_F(SocksProxyTest, TestProxyReportsByType)
{
    FakeProxy proxy({Socks5Method(0, [](FakeConnection& c) {
        c.ReadExact(10);
        c.Send(Bytes({5, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
        c.WaitForClose(2000);
    })});
    WNET_PROXY_CONFIG config{};
    config.nProxyType = WNET_PROXY_SOCKS5;
    std::strcpy(config.szProxyIP, "127.0.0.1");
    config.wProxyPort = proxy.Port();
    // Zero means the proxy works. The results checked below are 5 for a missing configuration and
    // 1 for the other failures.
    EXPECT_EQ(TestProxy(&config, "127.0.0.1", kDestPort), 0u);
    EXPECT_EQ(proxy.Accepted(), 1u);

    EXPECT_EQ(TestProxy(nullptr, "127.0.0.1", kDestPort), 5u);
    config.nProxyType = 0x4004;
    EXPECT_EQ(TestProxy(&config, "127.0.0.1", kDestPort), 1u);
    // With no proxy configured there is nothing to test, and that counts as success.
    config.nProxyType = WNET_PROXY_NONE;
    EXPECT_EQ(TestProxy(&config, "127.0.0.1", kDestPort), 0u);
    EXPECT_EQ(proxy.Accepted(), 1u) << "neither an unknown type nor 'none' opens a connection";
    // SOCKS4 against a proxy that answers nothing: the connection closes at once.
    config.nProxyType = WNET_PROXY_SOCKS4;
    EXPECT_EQ(TestProxy(&config, "127.0.0.1", kDestPort), 1u);
    // Texts filled to the brim, without terminator, are read no further than their fields.
    std::memset(config.szProxyIP, '1', sizeof(config.szProxyIP));
    std::memset(config.szUserName, 'u', sizeof(config.szUserName));
    std::memset(config.szPassword, 'p', sizeof(config.szPassword));
    config.nProxyType = WNET_PROXY_HTTP;
    // A field full of '1' characters is no usable proxy address, so the expected result is the
    // ordinary failure 1.
    EXPECT_EQ(TestProxy(&config, "127.0.0.1", kDestPort), 1u);
}
