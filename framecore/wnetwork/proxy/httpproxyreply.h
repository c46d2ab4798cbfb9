// Reader of the head of an HTTP proxy's reply: status, the authentication schemes it offers,
// an NTLM challenge, and how its body is delimited.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace WNET_NETWORK {

class CHttpProxyReply
{
public:
    // head: the status line and header lines through the empty line. False with a short reason
    // when the status line is not HTTP or a framing header contradicts itself.
    bool Parse(std::string_view head, const char** error);

    int Status() const { return m_status; }
    // The tunnel stands only on status 200.
    bool Granted() const { return m_status == 200; }
    bool OffersNtlm() const { return m_offersNtlm; }
    bool OffersBasic() const { return m_offersBasic; }
    // The Base64 token of "Proxy-Authenticate: NTLM <token>", empty when there is none.
    std::string_view NtlmChallenge() const { return m_ntlmChallenge; }

    bool HasContentLength() const { return m_hasContentLength; }
    uint64_t ContentLength() const { return m_contentLength; }
    bool Chunked() const { return m_chunked; }
    // The proxy announced that it closes the connection after this reply.
    bool Closes() const { return m_closes; }

private:
    bool ParseStatusLine(std::string_view line);
    bool ParseHeader(std::string_view name, std::string_view value, const char** error);
    void ParseChallenges(std::string_view value);

    int m_status = 0;
    bool m_http10 = false;
    bool m_offersNtlm = false;
    bool m_offersBasic = false;
    std::string_view m_ntlmChallenge;
    bool m_hasContentLength = false;
    uint64_t m_contentLength = 0;
    bool m_chunked = false;
    bool m_closes = false;
};

} // namespace WNET_NETWORK
