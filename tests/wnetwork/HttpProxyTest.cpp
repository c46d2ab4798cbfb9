// The HTTP tunnel against a scripted proxy: status parsing, scheme choice, NTLM on one kept
// connection, the GET fallback and the failures in between.
#include "NtlmTestUtil.h"
#include "proxysupport/FakeProxy.h"
#include "proxysupport/LogCapture.h"
#include "proxysupport/SocketUtil.h"
#include "wnetwork/proxy/wnetproxy.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>

using namespace proxytest;
using namespace ntlmtest;
using namespace WNET_NETWORK;

namespace {

// Runs ConnectViaHttpProxy against a proxy scripted with one function per connection, taken in the
// order the client opens them, so Received(1) is what arrived on the second. A test builds the
// script, calls Connect, then checks the returned descriptor, the request bytes or the log. The
// client starts with a bare CONNECT. A 407 that names a scheme leads to a new connection with
// credentials, and a 403 or 405 leads to a GET for the same tunnel. NTLM takes two requests on one
// connection, a part NtlmProxy plays for several tests.
constexpr uint16_t kDestPort = 4433;
const char* const kPassword = "pa55:word";
const std::string kConnect = "CONNECT 127.0.0.1:4433 HTTP/1.1\r\n";
const std::string kGetAck = "GET http://127.0.0.1:4433/httpproxy.ack HTTP/1.1\r\n"
                            "Host: 127.0.0.1:4433\r\n";
const std::string kAcceptBlock = "Accept: */*\r\nContent-Type: text/html\r\n"
                                 "Proxy-Connection: Keep-Alive\r\nContent-Length: 0\r\n\r\n";

// The published NTLM challenge (target "Server" with target information).
const std::string kChallenge = ToBase64(FromHex(
    "4e544c4d53535000020000000c000c003800000033828ae20123456789abcdef0000000000000000"
    "2400240044000000060070170000000f530065007200760065007200"
    "02000c0044006f006d00610069006e0001000c00530065007200760065007200"
    "00000000"));

// Each header passed in must bring its own CRLF, because Content-Length is appended straight
// behind. The length comes from the body, so a body of "200" gives Content-Length: 3 and the
// client can tell where the reply ends.
std::string Refusal(const std::string& status, const std::string& headers,
                    const std::string& body = "")
{
    return "HTTP/1.1 " + status + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The value of one header of a request, empty when absent.
std::string Header(const std::string& request, const std::string& name)
{
    // The CRLF in front ties the match to the start of a header line, so the request line and
    // longer names with the same ending do not match. Case matters.
    const size_t at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return {};
    // Skips CRLF, name, colon and space: for Proxy-Authorization, 19 characters long, the value
    // starts 23 past the match.
    const size_t start = at + name.size() + 4;
    return request.substr(start, request.find("\r\n", start) - start);
}

std::string LocalHostUpper()
{
    char name[50] = {};
    gethostname(name, sizeof(name) - 1);
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

int Connect(const FakeProxy& proxy, const char* user = "alice", const char* password = kPassword)
{
    return ConnectViaHttpProxy("127.0.0.1", proxy.Port(), user, password, "127.0.0.1",
                               kDestPort);
}

void ExpectTunnelStartsWith(int fd, const std::string& data)
{
    // A fatal assertion leaves only this helper, so the checks after it in the calling test still
    // run.
    ASSERT_GE(fd, 0);
    std::string first(data.size(), '\0');
    EXPECT_TRUE(RecvExact(fd, first.data(), first.size(), 2000));
    EXPECT_EQ(first, data);
    close(fd);
}

// Answers an NTLM negotiate request with the challenge; the body framing is the caller's.
FakeProxy::Script NtlmProxy(const std::string& challengeReply, const std::string& tail = "")
{
    return [challengeReply, tail](FakeConnection& c) {
        const std::string negotiate = c.ReadUntil("\r\n\r\n");
        const std::string value = Header(negotiate, "Proxy-Authorization");
        if (value.rfind("NTLM ", 0) != 0)
            return;
        c.SendInPieces(challengeReply, 40, 5);
        c.ReadUntil("\r\n\r\n");
        // The tail follows the head in one send. A client that read beyond the blank line and
        // dropped the surplus would lose the first bytes of the tunnel.
        c.Send("HTTP/1.1 200 Connection established\r\n\r\n" + tail);
        c.WaitForClose(2000);
    };
}

class HttpProxyTest : public ::testing::Test
{
protected:
    // Runs after each test, so neither success nor failure may log the default password.
    // Credentials that a test chooses itself are not covered by this search.
    void TearDown() override { EXPECT_FALSE(log.Contains(kPassword)) << log.All(); }
    LogCapture log;
};

} // namespace

TEST_F(HttpProxyTest, OpensOnTheFirstGrantWithOneRequest)
{
    FakeProxy proxy({[](FakeConnection& c) {
        c.ReadUntil("\r\n\r\n");
        c.SendInPieces("HTTP/1.1 200 Connection established\r\nVia: x\r\n\r\nSERVER-HELLO", 7);
        c.WaitForClose(2000);
    }});
    ExpectTunnelStartsWith(Connect(proxy), "SERVER-HELLO");
    EXPECT_EQ(proxy.Received(0), kConnect + "\r\n");
    EXPECT_EQ(proxy.Accepted(), 1u);
}

// Only the status line decides: 200 stands in the realm and twice in the page, yet both replies
// count as 407. The first names Basic, so the client tries again with credentials; the second ends
// the attempt without a third connection.
TEST_F(HttpProxyTest, A407PageThatMentions200IsARefusal)
{
    const std::string page = "<html>HTTP/1.1 200 OK is what you wanted; code 200</html>";
    FakeProxy proxy({
        [page](FakeConnection& c) {
            c.ReadUntil("\r\n\r\n");
            c.Send(Refusal("407 Proxy Authentication Required",
                           "Proxy-Authenticate: Basic realm=\"200\"\r\n", page));
        },
        [page](FakeConnection& c) {
            c.ReadUntil("\r\n\r\n");
            c.Send(Refusal("407 Proxy Authentication Required",
                           "Proxy-Authenticate: Basic realm=\"200\"\r\n", page));
        },
    });
    EXPECT_EQ(Connect(proxy), -1);
    EXPECT_EQ(proxy.Accepted(), 2u);
    EXPECT_TRUE(log.Contains("refused with status 407")) << log.All();
}

// The scheme name is matched whatever its case, and a grant from an HTTP/1.0 proxy opens the
// tunnel too.
TEST_F(HttpProxyTest, AnswersBasicOnAFreshConnection)
{
    FakeProxy proxy({
        [](FakeConnection& c) {
            c.ReadUntil("\r\n\r\n");
            c.Send(Refusal("407 Auth", "Proxy-Authenticate: BASIC realm=\"p\"\r\n", "200"));
        },
        [](FakeConnection& c) {
            c.ReadUntil("\r\n\r\n");
            c.Send("HTTP/1.0 200 Connection established\r\n\r\n");
            c.WaitForClose(2000);
        },
    });
    const int fd = Connect(proxy);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string request = proxy.Received(1);
    EXPECT_EQ(request.substr(0, kConnect.size()), kConnect);
    const std::string value = Header(request, "Proxy-Authorization");
    ASSERT_EQ(value.substr(0, 6), "Basic ");
    const auto decoded = FromBase64(value.substr(6));
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), std::string("alice:") + kPassword);
}

TEST_F(HttpProxyTest, BasicCannotCarryLongCredentials)
{
    const std::string user(40, 'u'), password(35, 'p'); // 76 bytes with the colon
    FakeProxy proxy({
        [](FakeConnection& c) {
            c.ReadUntil("\r\n\r\n");
            c.Send(Refusal("407 Auth", "Proxy-Authenticate: Basic realm=\"p\"\r\n"));
        },
        [](FakeConnection& c) { c.WaitForClose(2000); },
    });
    EXPECT_EQ(Connect(proxy, user.c_str(), password.c_str()), -1);
    EXPECT_TRUE(log.Contains("too long for Basic")) << log.All();
    // The length has to be checked before anything is sent, so that no shortened credentials go
    // out on the second connection.
    EXPECT_TRUE(proxy.Received(1).empty());
}

TEST_F(HttpProxyTest, PrefersNtlmAndAnswersTheChallengeOnTheSameConnection)
{
    // A body behind the challenge that the client must step over before its next request.
    const std::string body = "<html>authentication required</html>";
    FakeProxy proxy({
        [](FakeConnection& c) {
            c.ReadUntil("\r\n\r\n");
            // Basic is listed first, so the choice of NTLM cannot come from the order of the
            // headers.
            c.Send(Refusal("407 Auth", "Proxy-Authenticate: Basic realm=\"p\"\r\n"
                                       "Proxy-Authenticate: NTLM\r\n"));
        },
        NtlmProxy(Refusal("407 Auth", "Proxy-Authenticate: NTLM " + kChallenge + "\r\n", body),
                  "DATA"),
    });
    ExpectTunnelStartsWith(Connect(proxy), "DATA");
    // One connection for the bare CONNECT, one for the whole NTLM exchange. NTLM authenticates a
    // connection, so an answer sent on a new one would not fit the challenge.
    ASSERT_EQ(proxy.Accepted(), 2u);

    const std::string exchange = proxy.Received(1);
    const size_t second = exchange.find("\r\n\r\n") + 4;
    const std::string negotiate = exchange.substr(0, second);
    const std::string authenticate = exchange.substr(second);
    EXPECT_EQ(negotiate.substr(0, kConnect.size()), kConnect);
    EXPECT_EQ(authenticate.substr(0, kConnect.size()), kConnect)
        << "the body of the challenge reply must not be taken for the next reply";

    // substr(5) drops the scheme and its space. The message type is a little-endian number at
    // offset 8, and the host name starts right behind the 32 bytes of fixed fields.
    const auto type1 = FromBase64(Header(negotiate, "Proxy-Authorization").substr(5));
    ASSERT_GE(type1.size(), 32u);
    EXPECT_EQ(Le32(type1, 8), 1u);
    EXPECT_EQ(std::string(type1.begin() + 32, type1.end()), LocalHostUpper());

    const auto type3 = FromBase64(Header(authenticate, "Proxy-Authorization").substr(5));
    ASSERT_GE(type3.size(), 64u);
    EXPECT_EQ(Le32(type3, 8), 3u);
    // The domain has its length at offset 28 of the type 3 message and its position at 32; the
    // user name has the same pair at 36 and 40. Positions count from the start of the message.
    EXPECT_EQ(ToHex(type3.data() + Le32(type3, 32), Le16(type3, 28)), UnicodeHex("Server"))
        << "the domain comes from the challenge";
    EXPECT_EQ(ToHex(type3.data() + Le32(type3, 40), Le16(type3, 36)), UnicodeHex("alice"));
    // 16 bytes of proof, 28 of fixed fields, the challenge's 36 bytes of target information and 4
    // closing bytes make 84. An NTLMv1 response has 24.
    EXPECT_EQ(Le16(type3, 20), 16u + 28 + 36 + 4) << "an NTLMv2 response";
}

TEST_F(HttpProxyTest, StepsOverAChunkedChallengeBody)
{
    // Chunk sizes are hexadecimal, so 1a announces the 26 letters. A trailer line follows the zero
    // chunk, and only the blank line after it ends the body. Bytes left unread would be taken for
    // the start of the next reply and hide the grant.
    const std::string reply =
        "HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM " + kChallenge +
        "\r\nTransfer-Encoding: chunked\r\n\r\n"
        "5\r\nhello\r\n1a\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\nX-T: 1\r\n\r\n";
    FakeProxy proxy({
        [](FakeConnection& c) {
            c.ReadUntil("\r\n\r\n");
            c.Send(Refusal("407 Auth", "Proxy-Authenticate: NTLM\r\n"));
        },
        NtlmProxy(reply, "DATA"),
    });
    ExpectTunnelStartsWith(Connect(proxy), "DATA");
}

TEST_F(HttpProxyTest, NtlmFailsWithAClearReason)
{
    struct Case
    {
        const char* name;
        std::string challengeReply;
        const char* password;
        // Part of the log line this case must cause. The loop does not clear the capture, so the
        // text must not occur in what an earlier case logs.
        const char* logged;
    };
    // AAAA decodes to three bytes, too few for a challenge. The closing case fails because the
    // answer must go over the same connection. A body with neither Content-Length nor chunks ends
    // only with the connection, which rules out reuse as well. The last reply stops before its
    // blank line.
    const Case cases[] = {
        {"no challenge", Refusal("407 Auth", "Proxy-Authenticate: Basic realm=\"x\"\r\n"),
         kPassword, "no NTLM challenge"},
        {"closing", Refusal("407 Auth", "Proxy-Authenticate: NTLM " + kChallenge +
                                            "\r\nConnection: close\r\n"),
         kPassword, "closes the connection"},
        {"garbage challenge", Refusal("407 Auth", "Proxy-Authenticate: NTLM AAAA\r\n"),
         kPassword, "too short"},
        {"no password", Refusal("407 Auth", "Proxy-Authenticate: NTLM " + kChallenge + "\r\n"),
         "", "no password"},
        {"unframed body",
         "HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM " + kChallenge + "\r\n\r\nbody",
         kPassword, "runs to the end of the connection"},
        {"cut short", "HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM " + kChallenge,
         kPassword, "connection closed before the whole reply head"},
    };
    for (const auto& test : cases)
    {
        const std::string reply = test.challengeReply;
        FakeProxy proxy({
            [](FakeConnection& c) {
                c.ReadUntil("\r\n\r\n");
                c.Send(Refusal("407 Auth", "Proxy-Authenticate: NTLM\r\n"));
            },
            [reply](FakeConnection& c) {
                c.ReadUntil("\r\n\r\n");
                c.Send(reply);
            },
        });
        EXPECT_EQ(Connect(proxy, "alice", test.password), -1) << test.name;
        EXPECT_TRUE(log.Contains(test.logged)) << test.name << "\n" << log.All();
    }
}

// After a 403 for CONNECT the client opens a second connection and asks for the ack page by
// absolute URL. A 200 to that GET opens the tunnel, so ACK is not swallowed as a reply body but is
// the first data the caller reads.
TEST_F(HttpProxyTest, FallsBackToTheTunnelGet)
{
    FakeProxy proxy({
        [](FakeConnection& c) {
            c.ReadUntil("\r\n\r\n");
            c.Send(Refusal("403 Forbidden", "", "CONNECT not allowed"));
        },
        [](FakeConnection& c) {
            c.ReadUntil("\r\n\r\n");
            c.Send("HTTP/1.1 200 OK\r\n\r\nACK");
            c.WaitForClose(2000);
        },
    });
    ExpectTunnelStartsWith(Connect(proxy), "ACK");
    EXPECT_EQ(proxy.Received(1), kGetAck + kAcceptBlock);
}

// The 405 for CONNECT names no scheme. The client learns it from the refusal of the GET, so the
// request with credentials goes out on a third connection.
TEST_F(HttpProxyTest, AnswersSchemesOverTheTunnelGet)
{
    // Basic in capitals, then NTLM: the scheme of the GET refusal decides.
    const std::string basic = Refusal("407 Auth", "Proxy-Authenticate: BASIC realm=\"p\"\r\n");
    FakeProxy basicProxy({
        [](FakeConnection& c) {
            c.ReadUntil("\r\n\r\n");
            c.Send(Refusal("405 Not Allowed", ""));
        },
        [basic](FakeConnection& c) {
            c.ReadUntil("\r\n\r\n");
            c.Send(basic);
        },
        [](FakeConnection& c) {
            c.ReadUntil("\r\n\r\n");
            c.Send("HTTP/1.1 200 OK\r\n\r\n");
            c.WaitForClose(2000);
        },
    });
    int fd = Connect(basicProxy);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string request = basicProxy.Received(2);
    EXPECT_EQ(request.substr(0, kGetAck.size()), kGetAck);
    EXPECT_EQ(Header(request, "Proxy-Authorization").substr(0, 6), "Basic ");
    EXPECT_EQ(request.substr(request.size() - kAcceptBlock.size()), kAcceptBlock);

    FakeProxy ntlmProxy({
        [](FakeConnection& c) {
            c.ReadUntil("\r\n\r\n");
            c.Send(Refusal("405 Not Allowed", ""));
        },
        [](FakeConnection& c) {
            c.ReadUntil("\r\n\r\n");
            c.Send(Refusal("407 Auth", "Proxy-Authenticate: NTLM\r\n"));
        },
        NtlmProxy(Refusal("407 Auth", "Proxy-Authenticate: NTLM " + kChallenge + "\r\n")),
    });
    fd = Connect(ntlmProxy);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string exchange = ntlmProxy.Received(2);
    // The negotiate request asks for the root path; the ack page is named only in the request that
    // answers the challenge.
    EXPECT_EQ(exchange.rfind("GET http://127.0.0.1:4433/ HTTP/1.1\r\nHost: 127.0.0.1:4433\r\n"
                             "Proxy-Authorization: NTLM ",
                             0),
              0u);
    const size_t second = exchange.find("\r\n\r\n") + 4;
    EXPECT_EQ(exchange.substr(second, kGetAck.size()), kGetAck);
}

// Neither refusal names a scheme, so there is nothing to answer, and no further method is tried
// after the GET. The 200s in the body must not pass for a grant.
TEST_F(HttpProxyTest, GivesUpWhenTheGetRefusalNamesNoScheme)
{
    FakeProxy proxy({
        [](FakeConnection& c) {
            c.ReadUntil("\r\n\r\n");
            c.Send(Refusal("403 Forbidden", ""));
        },
        [](FakeConnection& c) {
            c.ReadUntil("\r\n\r\n");
            c.Send(Refusal("502 Bad Gateway", "", "200 200 200"));
        },
    });
    EXPECT_EQ(Connect(proxy), -1);
    EXPECT_EQ(proxy.Accepted(), 2u);
    EXPECT_TRUE(log.Contains("tunnel GET request to 127.0.0.1:4433 refused with status 502"))
        << log.All();
}

TEST_F(HttpProxyTest, RefusesWhatIsNotHttp)
{
    FakeProxy proxy({[](FakeConnection& c) {
        c.ReadUntil("\r\n\r\n");
        c.Send(Bytes({5, 0}) + "\r\n\r\n");
    }});
    EXPECT_EQ(Connect(proxy), -1);
    EXPECT_TRUE(log.Contains("does not start with an HTTP status line")) << log.All();
}

// Each call spoils one argument and keeps the others usable. The checks come before any connection
// is opened, hence the empty script and the count of zero at the end.
TEST_F(HttpProxyTest, NeedsProxyDestinationAndUser)
{
    FakeProxy proxy({});
    EXPECT_EQ(ConnectViaHttpProxy(nullptr, proxy.Port(), "u", "p", "127.0.0.1", 1), -1);
    EXPECT_EQ(ConnectViaHttpProxy("127.0.0.1", proxy.Port(), "u", "p", nullptr, 1), -1);
    EXPECT_EQ(ConnectViaHttpProxy("127.0.0.1", proxy.Port(), nullptr, "p", "127.0.0.1", 1), -1);
    // A destination that would add a header line to the request.
    EXPECT_EQ(ConnectViaHttpProxy("127.0.0.1", proxy.Port(), "u", "p",
                                  "127.0.0.1:1 HTTP/1.1\r\nX-Injected: 1\r\n", 1),
              -1);
    EXPECT_EQ(ConnectViaHttpProxy("127.0.0.1", proxy.Port(), "u", "p", "", 1), -1);
    EXPECT_TRUE(log.Contains("destination is empty or holds spaces")) << log.All();
    EXPECT_EQ(proxy.Accepted(), 0u);
}

TEST_F(HttpProxyTest, RefusesAnEndlessReplyHead)
{
    FakeProxy proxy({[](FakeConnection& c) {
        c.ReadUntil("\r\n\r\n");
        std::string head = "HTTP/1.1 200 Connection established\r\n";
        // From 37 bytes the head grows by lines of 29 to 11028, past the limit of 10240. No blank
        // line follows, so despite the status 200 the client must neither open the tunnel nor go
        // on collecting.
        while (head.size() < 11000)
            head += "X-Padding: 0123456789abcdef\r\n";
        c.Send(head);
        c.WaitForClose(2000);
    }});
    EXPECT_EQ(Connect(proxy), -1);
    EXPECT_TRUE(log.Contains("reply head longer than 10240 bytes")) << log.All();
}
