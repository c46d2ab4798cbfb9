// HTTP proxy tunnel: CONNECT, then the "/httpproxy.ack" GET for proxies that refuse CONNECT,
// each answered with NTLM or Basic credentials when the proxy demands them.
#include "wnetwork/proxy/base64.h"
#include "wnetwork/proxy/httpproxyreply.h"
#include "wnetwork/proxy/ntlmauth.h"
#include "wnetwork/proxy/proxyconnection.h"
#include "wnetwork/proxy/proxylog.h"
#include "wbase/WSysUtil.h"
#include "wnetwork/proxy/wnetproxy.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace WNET_NETWORK {

namespace {

constexpr size_t kHeadCapacity = 10240;
constexpr size_t kHostNameSize = 50;
// The Base64 Basic credential may take this many characters (75 bytes of "user:password").
constexpr int kMaxBasicChars = 100;
constexpr size_t kMaxChunkLine = 1024;

// Ends with the empty line that closes the head, so it has to be the last thing appended to a GET
// request.
constexpr char kAcceptBlock[] = "Accept: */*\r\nContent-Type: text/html\r\n"
                                "Proxy-Connection: Keep-Alive\r\nContent-Length: 0\r\n\r\n";

enum class Scheme
{
    None,
    Ntlm,
    Basic,
};

// Which request carries the tunnel: CONNECT, or a GET of a path on the destination.
enum class Form
{
    Connect,
    Get,
};

// Request text that may carry a credential: wiped when it goes.
class CRequestText
{
public:
    ~CRequestText() { explicit_bzero(m_text.data(), m_text.size()); }
    std::string& Text() { return m_text; }

private:
    std::string m_text;
};

// The strings are borrowed from the caller of ConnectViaHttpProxy, which returns after the last
// use of them.
struct Target
{
    const char* proxyIP;
    uint16_t proxyPort;
    const char* destIP;
    uint16_t destPort;
};

// The path matters for a GET alone; CONNECT names just host and port. An empty credential leaves
// the Proxy-Authorization header out.
void BuildRequest(const Target& target, Form form, const char* path, const std::string& credential,
                  std::string& out)
{
    const std::string hostPort = std::string(target.destIP) + ":" + std::to_string(target.destPort);
    out.clear();
    if (form == Form::Connect)
    {
        out += "CONNECT " + hostPort + " HTTP/1.1\r\n";
        if (!credential.empty())
            out += "Proxy-Authorization: " + credential + "\r\n";
        out += "\r\n";
        return;
    }
    out += "GET http://" + hostPort + path + " HTTP/1.1\r\nHost: " + hostPort + "\r\n";
    if (!credential.empty())
        out += "Proxy-Authorization: " + credential + "\r\n";
    out += kAcceptBlock;
}

// One exchange on the open connection: sends the request and reads the reply's head.
class CExchange
{
public:
    CExchange(CProxyConnection& connection, const Target& target)
        : m_connection(connection), m_target(target)
    {
    }

    // A true result means that a well-formed head arrived, whatever its status: callers must still
    // check Granted. The body is left unread on the connection.
    bool Run(const std::string& request, const char* what, CHttpProxyReply* reply)
    {
        if (!m_connection.Send(request, what))
            return false;
        m_connection.StartReply();
        size_t length = 0;
        if (!m_connection.ReadThrough("\r\n\r\n", m_head, sizeof(m_head), &length, "reply head"))
            return false;
        const char* error = nullptr;
        if (!reply->Parse(std::string_view(m_head, length), &error))
        {
            WNET_PROXY_LOGE("HTTP proxy %s:%u: %s to the %s\n", m_target.proxyIP,
                     m_target.proxyPort, error, what);
            return false;
        }
        return true;
    }

    // Reads the body of a reply that keeps the connection for the next request.
    bool SkipBody(const CHttpProxyReply& reply)
    {
        // Chunked framing is tested before Content-Length, because HTTP lets the chunked coding
        // override a length given beside it.
        if (reply.Chunked())
            return SkipChunks();
        if (reply.HasContentLength())
            return m_connection.Skip(reply.ContentLength(), "reply body");
        // These statuses carry no body in HTTP, so there is nothing to read even without a length.
        if (reply.Status() == 204 || reply.Status() == 304 || reply.Status() / 100 == 1)
            return true;
        WNET_PROXY_LOGE("HTTP proxy %s:%u: reply body runs to the end of the connection\n",
                 m_target.proxyIP, m_target.proxyPort);
        // A body without any framing ends when the proxy closes, which leaves no connection for
        // the next request.
        return false;
    }

private:
    bool SkipChunks()
    {
        // Holds one size or trailer line at a time; chunk data is skipped and does not pass
        // through it.
        char line[kMaxChunkLine];
        for (;;)
        {
            size_t length = 0;
            if (!m_connection.ReadThrough("\r\n", line, sizeof(line), &length, "chunk size"))
                return false;
            uint64_t size = 0;
            size_t digits = 0;
            // Reading stops at the first character that is not a hex digit, so a chunk extension
            // is ignored: "1a;x" gives 1 * 16 + 10 = 26. Fifteen digits fill at most 60 bits, so
            // neither size nor size + 2 can overflow.
            for (; digits < length && std::isxdigit(static_cast<unsigned char>(line[digits])) &&
                   digits < 15;
                 ++digits)
            {
                const char c =
                    static_cast<char>(std::tolower(static_cast<unsigned char>(line[digits])));
                size = size * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
            }
            if (digits == 0)
            {
                WNET_PROXY_LOGE("HTTP proxy %s:%u: malformed chunked body\n",
                         m_target.proxyIP, m_target.proxyPort);
                return false;
            }
            if (size == 0)
                break;
            // The two extra bytes are the line break after the chunk data; left unread, it would
            // be taken for the next size line.
            if (!m_connection.Skip(size + 2, "reply body"))
                return false;
        }
        // Trailer lines up to the empty one.
        for (;;)
        {
            size_t length = 0;
            if (!m_connection.ReadThrough("\r\n", line, sizeof(line), &length, "chunk trailer"))
                return false;
            // The length includes the line break, so 2 means an empty line, which ends the body.
            if (length == 2)
                return true;
        }
    }

    CProxyConnection& m_connection;
    const Target& m_target;
    char m_head[kHeadCapacity];
};

// The destination goes into the request line and the Host header as it stands: a space or a
// control character in it would change the request.
bool IsPlainHostText(const char* text)
{
    if (*text == '\0')
        return false;
    for (; *text != '\0'; ++text)
    {
        // Unsigned, so that bytes above 0x7F are not seen as negative and rejected along with the
        // control characters.
        const unsigned char c = static_cast<unsigned char>(*text);
        if (c <= ' ' || c == 0x7F)
            return false;
    }
    return true;
}

// NTLM wins when the proxy offers both: Basic sends the password merely Base64-coded, NTLM a
// response computed from it.
Scheme ChooseScheme(const CHttpProxyReply& reply)
{
    if (reply.OffersNtlm())
        return Scheme::Ntlm;
    if (reply.OffersBasic())
        return Scheme::Basic;
    return Scheme::None;
}

void LogRefusal(const Target& target, const char* what, const CHttpProxyReply& reply)
{
    WNET_PROXY_LOGE("HTTP proxy %s:%u: %s to %s:%u refused with status %d\n",
             target.proxyIP, target.proxyPort, what, target.destIP, target.destPort,
             reply.Status());
}

// One request on the connection that Authenticate has just opened. The result is what Release
// hands over, or -1 on a failed exchange, a refusal or a credential that is too long.
int AuthenticateBasic(CProxyConnection& connection, const Target& target, Form form,
                      const char* user, const char* password)
{
    CRequestText joined;
    joined.Text() = std::string(user) + ":" + password;
    CRequestText credential;
    // Sized in advance for the 6 characters of "Basic " and the longest credential, so Encode can
    // write straight behind the prefix, which is filled in afterwards.
    credential.Text().assign(6 + kMaxBasicChars, '\0');
    CBase64 base64;
    const int length = base64.Encode(reinterpret_cast<const unsigned char*>(joined.Text().data()),
                                     static_cast<int>(joined.Text().size()),
                                     credential.Text().data() + 6, kMaxBasicChars);
    // 75 bytes encode to exactly 100 characters and pass; 76 would need 104, and Encode returns
    // -1.
    if (length <= 0)
    {
        WNET_PROXY_LOGE(
            "HTTP proxy %s:%u: user name and password too long for Basic authentication\n",
            target.proxyIP, target.proxyPort);
        return -1;
    }
    credential.Text().replace(0, 6, "Basic ");
    // Cuts the unused zero bytes off the end, which would otherwise go out in the header.
    credential.Text().resize(6 + static_cast<size_t>(length));

    CRequestText request;
    BuildRequest(target, form, "/httpproxy.ack", credential.Text(), request.Text());
    CExchange exchange(connection, target);
    CHttpProxyReply reply;
    if (!exchange.Run(request.Text(), "Basic-authenticated request", &reply))
        return -1;
    if (!reply.Granted())
    {
        LogRefusal(target, "Basic-authenticated request", reply);
        return -1;
    }
    return connection.Release();
}

// Takes two requests on one connection: the first announces NTLM and fetches the challenge, the
// second answers it. In between, the body of the first reply must be read away.
int AuthenticateNtlm(CProxyConnection& connection, const Target& target, Form form,
                     const char* user, const char* password)
{
    char hostName[kHostNameSize] = {};
    // The zeroed array and the length reduced by one keep the name terminated even if it is cut
    // short or the call fails; the name is then empty.
    gethostname(hostName, sizeof(hostName) - 1);
    WBASELIB::StrUpper(hostName);
    const int hostLength = static_cast<int>(std::strlen(hostName));

    CNtlmAuth ntlm;
    // The first 5 characters are reserved for "NTLM ", and the message is written behind them.
    std::string value(5 + CNtlmAuth::kMaxMessageChars, '\0');
    int length = ntlm.GetNegotiateMsg(nullptr, 0, hostName, hostLength, value.data() + 5,
                                      CNtlmAuth::kMaxMessageChars);
    if (length <= 0)
        return -1;
    value.replace(0, 5, "NTLM ");
    value.resize(5 + static_cast<size_t>(length));

    std::string request;
    BuildRequest(target, form, "/", value, request);
    CExchange exchange(connection, target);
    CHttpProxyReply reply;
    if (!exchange.Run(request, "NTLM negotiate request", &reply))
        return -1;
    // The status is not tested here: the expected reply is itself a refusal, and what counts is
    // the challenge it carries.
    if (reply.NtlmChallenge().empty())
    {
        WNET_PROXY_LOGE("HTTP proxy %s:%u: no NTLM challenge in the reply (status %d)\n",
                 target.proxyIP, target.proxyPort, reply.Status());
        return -1;
    }
    // The challenge binds to this connection: the answer must follow on it.
    if (reply.Closes())
    {
        WNET_PROXY_LOGE("HTTP proxy %s:%u: closes the connection that carries the NTLM challenge\n",
                 target.proxyIP, target.proxyPort);
        return -1;
    }
    // An own copy, so that the challenge does not depend on the reply object or the head buffer,
    // both of which the next Run reuses.
    const std::string challenge(reply.NtlmChallenge());
    // Body bytes left on the connection would be read as the start of the next reply's head.
    if (!exchange.SkipBody(reply))
        return -1;

    // The earlier resize cut the string to the first message, so it needs its full size again
    // before the second one is written.
    value.assign(5 + CNtlmAuth::kMaxMessageChars, '\0');
    length = ntlm.GetAuthenticateMsg(user, static_cast<int>(std::strlen(user)), password,
                                     static_cast<int>(std::strlen(password)), nullptr, 0,
                                     hostName, hostLength, challenge.data(),
                                     static_cast<int>(challenge.size()), value.data() + 5,
                                     CNtlmAuth::kMaxMessageChars);
    if (length <= 0)
        return -1;
    value.replace(0, 5, "NTLM ");
    value.resize(5 + static_cast<size_t>(length));
    BuildRequest(target, form, "/httpproxy.ack", value, request);
    if (!exchange.Run(request, "NTLM authenticate request", &reply))
        return -1;
    if (!reply.Granted())
    {
        LogRefusal(target, "NTLM-authenticated request", reply);
        return -1;
    }
    return connection.Release();
}

// Answers the scheme that the refusal asked for on a fresh connection.
int Authenticate(CProxyConnection& connection, const Target& target, Form form, Scheme scheme,
                 const char* user, const char* password)
{
    // Opening anew spares reading the rest of the refusal, whose body may have no end but the
    // close of the connection.
    if (!connection.Open(target.proxyIP, target.proxyPort))
        return -1;
    if (scheme == Scheme::Ntlm)
        return AuthenticateNtlm(connection, target, form, user, password);
    return AuthenticateBasic(connection, target, form, user, password);
}

} // namespace

// Tries CONNECT without credentials first. A refusal that offers a known scheme is answered with
// that scheme, and its outcome is final; a refusal offering none leads to the GET form, which may
// in turn ask for credentials. Returns what Release hands over, or -1 on failure.
int ConnectViaHttpProxy(const char* proxyIP, uint16_t proxyPort, const char* user,
                        const char* password, const char* destIP, uint16_t destPort)
{
    // The user name is required even when the proxy turns out not to ask for it; an empty string
    // will do. A null password counts as empty.
    if (proxyIP == nullptr || destIP == nullptr || user == nullptr)
        return -1;
    if (password == nullptr)
        password = "";
    // Must come before the first BuildRequest, which copies the destination into the request
    // unchanged.
    if (!IsPlainHostText(destIP))
    {
        WNET_PROXY_LOGE("HTTP proxy %s:%u: destination is empty or holds spaces or control "
                        "characters\n",
                        proxyIP, proxyPort);
        return -1;
    }
    const Target target{proxyIP, proxyPort, destIP, destPort};
    CProxyConnection connection("HTTP proxy");
    CHttpProxyReply reply;
    std::string request;

    if (!connection.Open(proxyIP, proxyPort))
        return -1;
    BuildRequest(target, Form::Connect, "", std::string(), request);
    if (!CExchange(connection, target).Run(request, "CONNECT request", &reply))
        return -1;
    if (reply.Granted())
        return connection.Release();

    Scheme scheme = ChooseScheme(reply);
    // A failed login is not followed by the GET form: that is kept for proxies that refuse CONNECT
    // without offering a scheme handled here.
    if (scheme != Scheme::None)
        return Authenticate(connection, target, Form::Connect, scheme, user, password);

    // No CONNECT for us: ask the destination for its acknowledgement through the proxy.
    if (!connection.Open(proxyIP, proxyPort))
        return -1;
    BuildRequest(target, Form::Get, "/httpproxy.ack", std::string(), request);
    if (!CExchange(connection, target).Run(request, "tunnel GET request", &reply))
        return -1;
    if (reply.Granted())
        return connection.Release();
    scheme = ChooseScheme(reply);
    if (scheme == Scheme::None)
    {
        LogRefusal(target, "tunnel GET request", reply);
        return -1;
    }
    // Keeps the GET form, so the credentials accompany the same kind of request that the proxy has
    // just refused.
    return Authenticate(connection, target, Form::Get, scheme, user, password);
}

} // namespace WNET_NETWORK
