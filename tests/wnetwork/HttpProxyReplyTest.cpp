/*
 * Feeds literal reply heads to CHttpProxyReply and checks what it reads from them: the status, the
 * offered authentication schemes, the NTLM token and how the body ends. Parse has to run first; it
 * either fills the object, whose accessors then answer from it, or returns false and sets a
 * reason. Heads that must parse can go through Parsed, while cases expecting a refusal call Parse
 * directly.
 */
#include "wnetwork/proxy/httpproxyreply.h"

#include <gtest/gtest.h>

using WNET_NETWORK::CHttpProxyReply;

namespace {

// EXPECT_TRUE is used because the ASSERT macros return without a value and so do not compile in a
// function that returns one.
CHttpProxyReply Parsed(const std::string& head)
{
    CHttpProxyReply reply;
    const char* error = nullptr;
    EXPECT_TRUE(reply.Parse(head, &error)) << head << ": " << (error ? error : "");
    return reply;
}

} // namespace

// The code must come from its place in the status line: a 200 in a header or in the reason text
// grants nothing, and 2000 is refused rather than cut to 200.
TEST(HttpProxyReply, GrantsOnlyOnStatus200)
{
    struct Case
    {
        const char* head;
        int status;
        bool granted;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 Connection established\r\n\r\n", 200, true},
        {"HTTP/1.0 200\r\n\r\n", 200, true},
        {"HTTP/1.1 407 Proxy Authentication Required\r\nX-Code: 200\r\n\r\n", 407, false},
        {"HTTP/1.1 403 Forbidden 200\r\n\r\n", 403, false},
        {"HTTP/1.1 2000 Odd\r\n\r\n", 0, false},
        {"HTTP/1.1 201 Created\r\n\r\n", 201, false},
    };
    for (const auto& c : cases)
    {
        CHttpProxyReply reply;
        const char* error = nullptr;
        const bool parsed = reply.Parse(c.head, &error);
        // A status of 0 in the table marks a head that Parse must refuse.
        EXPECT_EQ(parsed, c.status != 0) << c.head;
        EXPECT_EQ(reply.Status(), c.status) << c.head;
        EXPECT_EQ(reply.Granted(), c.granted) << c.head;
    }
}

// The last entry has a good status line but no line end or blank line, so an incomplete head is
// refused too.
TEST(HttpProxyReply, RefusesWhatIsNotAnHttpStatusLine)
{
    const char* bad[] = {"", "200 OK\r\n\r\n", "HTTP/1.1 20\r\n\r\n", "HTTP/1.1200 OK\r\n\r\n",
                         "SOCKS\r\n\r\n", "HTTP/x.1 200 OK\r\n\r\n", "HTTP/1.1 200 OK"};
    for (const char* head : bad)
    {
        CHttpProxyReply reply;
        const char* error = nullptr;
        EXPECT_FALSE(reply.Parse(head, &error)) << head;
        EXPECT_NE(error, nullptr);
    }
}

// Scheme names match in any letter case, but only as schemes in Proxy-Authenticate. Quoted text
// does not count: the Digest row names both schemes inside quotes and offers neither.
TEST(HttpProxyReply, FindsTheOfferedSchemesInTheirHeaders)
{
    struct Case
    {
        const char* headers;
        bool ntlm, basic;
    };
    const Case cases[] = {
        {"Proxy-Authenticate: Basic realm=\"proxy\"\r\n", false, true},
        {"Proxy-Authenticate: BASIC realm=x\r\n", false, true},
        {"Proxy-Authenticate: NTLM\r\nProxy-Authenticate: Basic realm=\"a\"\r\n", true, true},
        {"proxy-authenticate: Negotiate\r\nPROXY-AUTHENTICATE: ntlm\r\n", true, false},
        {"Proxy-Authenticate: Basic realm=\"NTLM, here\", NTLM\r\n", true, true},
        {"Proxy-Authenticate: Digest realm=\"Basic\", nonce=\"NTLM\"\r\n", false, false},
        {"Server: Basic-NTLM-Proxy\r\nX-Info: NTLM Basic\r\n", false, false},
    };
    for (const auto& c : cases)
    {
        const auto reply = Parsed(std::string("HTTP/1.1 407 Auth\r\n") + c.headers + "\r\n");
        EXPECT_EQ(reply.OffersNtlm(), c.ntlm) << c.headers;
        EXPECT_EQ(reply.OffersBasic(), c.basic) << c.headers;
    }
}

// With two tokens present the first one is returned; a bare NTLM offer gives an empty token.
TEST(HttpProxyReply, CutsTheNtlmChallengeToken)
{
    // The token is a view into the head, which must outlive it.
    const std::string head = "HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM TlRMTVNT+/8=\r\n"
                             "Proxy-Authenticate: NTLM AAAA\r\n\r\n";
    EXPECT_EQ(Parsed(head).NtlmChallenge(), "TlRMTVNT+/8=");
    const std::string offer = "HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM\r\n\r\n";
    EXPECT_TRUE(Parsed(offer).NtlmChallenge().empty());
}

// Without a header saying otherwise, HTTP/1.0 closes after the reply and HTTP/1.1 stays open.
TEST(HttpProxyReply, ReadsHowTheBodyEnds)
{
    auto reply = Parsed("HTTP/1.1 407 A\r\nContent-Length: 1234\r\n\r\n");
    EXPECT_TRUE(reply.HasContentLength());
    EXPECT_EQ(reply.ContentLength(), 1234u);
    EXPECT_FALSE(reply.Closes());

    reply = Parsed("HTTP/1.1 407 A\r\nTransfer-Encoding: Chunked\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(reply.Chunked());
    EXPECT_TRUE(reply.Closes());

    EXPECT_TRUE(Parsed("HTTP/1.0 407 A\r\n\r\n").Closes());
    EXPECT_FALSE(Parsed("HTTP/1.0 407 A\r\nProxy-Connection: keep-alive\r\n\r\n").Closes());

    // Each of these leaves the body's end unknown: a stray letter, no digits, two lengths that
    // disagree, and a number beyond 64 bits.
    const char* bad[] = {"Content-Length: 12a\r\n", "Content-Length: \r\n",
                         "Content-Length: 5\r\nContent-Length: 6\r\n",
                         "Content-Length: 99999999999999999999\r\n"};
    for (const char* header : bad)
    {
        CHttpProxyReply parsed;
        const char* error = nullptr;
        EXPECT_FALSE(parsed.Parse(std::string("HTTP/1.1 407 A\r\n") + header + "\r\n", &error))
            << header;
    }
}
