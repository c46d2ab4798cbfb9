// Seeds of the proxy-reply targets: NTLM challenges laid out by the protocol (with and without
// target information and a timestamp), the replies of HTTP proxies that grant, refuse or
// challenge, and the Base64 of the challenges as a proxy's header carries them.
#include "SeedCorpus.h"

#include "wnetwork/proxy/base64.h"
#include "wnetwork/proxy/ntlmwire.h"

#include <algorithm>
#include <string>
#include <vector>

using fuzzseed::Bytes;
using fuzzseed::SeedCorpus;
using namespace WNET_NETWORK;

namespace {

// Each character becomes its byte and a zero, UTF-16 with the low byte first, so "DOMAIN" takes 12
// bytes, starting 44 00 4F 00. This holds for ASCII text, which is all the seeds use.
Bytes Utf16(const std::string& text)
{
    Bytes out;
    for (char c : text)
    {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

// Appends one item of the target information: id and length, each 16 bits with the low byte first,
// then the value. Id 2 with "DOMAIN" gives 02 00 0C 00 and 12 bytes. The value must be shorter
// than 65536 bytes for its length to fit.
void AvPair(Bytes& list, uint16_t id, const Bytes& value)
{
    uint8_t head[4];
    PutLe16(head, id);
    PutLe16(head + 2, static_cast<uint16_t>(value.size()));
    list.insert(list.end(), head, head + 4);
    list.insert(list.end(), value.begin(), value.end());
}

// A type-2 message: signature, type, target name and information fields, flags, challenge.
Bytes Challenge(const std::string& target, bool withInfo, bool withTimestamp)
{
    const Bytes name = Utf16(target);
    Bytes info;
    if (withInfo)
    {
        AvPair(info, 2, Utf16("DOMAIN"));
        AvPair(info, 1, Utf16(target));
        if (withTimestamp)
        {
            Bytes stamp(8);
            // A fixed time, in units of 100 nanoseconds, rather than the current one, so the seed
            // is the same on every run.
            PutLe64(stamp.data(), 133000000000000000ull);
            AvPair(info, 7, stamp);
        }
        // Id 0 with no value ends the list, so it must be added last.
        AvPair(info, 0, {});
    }
    // The fixed part is 48 bytes, and the name and information follow it. Bytes not set below,
    // such as 32 to 39, stay zero.
    Bytes m(48);
    // The length is given because the signature includes its closing NUL, which a plain C string
    // would lose.
    const std::string signature("NTLMSSP\0", 8);
    std::copy(signature.begin(), signature.end(), m.begin());
    PutLe32(m.data() + 8, 2);
    // Each field descriptor is length, allocated length and offset from the start of the message;
    // the name comes straight after the fixed part, at 48.
    PutLe16(m.data() + 12, static_cast<uint16_t>(name.size()));
    PutLe16(m.data() + 14, static_cast<uint16_t>(name.size()));
    PutLe32(m.data() + 16, 48);
    // The bit 0x00800000, which announces target information, is set only when there is some.
    PutLe32(m.data() + 20, withInfo ? 0xE28A8233 : 0x00028233);
    // Gives 01 23 45 67 89 AB CD EF.
    for (int i = 0; i < 8; ++i)
        m[24 + i] = static_cast<uint8_t>(0x01 + 0x22 * i);
    PutLe16(m.data() + 40, static_cast<uint16_t>(info.size()));
    PutLe16(m.data() + 42, static_cast<uint16_t>(info.size()));
    // The information follows the name, so the two inserts below must keep that order. For
    // "Server" the name takes 12 bytes and the offset is 60; with no name and no information it is
    // 48, the end of the message.
    PutLe32(m.data() + 44, static_cast<uint32_t>(48 + name.size()));
    m.insert(m.end(), name.begin(), name.end());
    m.insert(m.end(), info.begin(), info.end());
    return m;
}

// The text is first as long as GetEncodedLength asks, then cut to what Encode wrote; a result of
// zero or less gives an empty text.
std::string Base64(const Bytes& bytes)
{
    CBase64 coder;
    std::string text(static_cast<size_t>(CBase64::GetEncodedLength(static_cast<int>(bytes.size()))), '\0');
    const int n = coder.Encode(bytes.data(), static_cast<int>(bytes.size()), text.data(), static_cast<int>(text.size()));
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    SeedCorpus corpus(argc, argv);
    const std::vector<Bytes> challenges = {Challenge("Server", true, true), Challenge("Server", true, false),
                                           Challenge("", false, false)};
    for (const Bytes& challenge : challenges)
    {
        corpus.Add("fuzz_ntlm_challenge", challenge);
        corpus.Add("fuzz_base64", Base64(challenge));
    }
    corpus.Add("fuzz_base64", std::string("TlRMTVNTUAABAAAAB4IIogAAAAAAAAAAAAAAAAAAAAAGAbEdAAAADw=="));
    // A line break between two groups and a space inside the padding.
    corpus.Add("fuzz_base64", std::string("YWJj\r\nZA= ="));
    const std::string ntlm = Base64(challenges[0]);
    // Besides plain grants and refusals, these hold a challenge repeated over two headers, two
    // schemes in one header, a doubled Content-Length and a chunked body.
    for (const std::string& reply :
         {std::string("HTTP/1.1 200 Connection established\r\n\r\n"),
          std::string("HTTP/1.0 200 OK\r\nProxy-Connection: close\r\n\r\n"),
          "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: NTLM " + ntlm +
              "\r\nContent-Length: 12\r\n\r\n",
          std::string("HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n"
                      "Transfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n"),
          std::string("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nContent-Length: 0\r\n\r\n"),
          std::string("HTTP/1.1 502 Bad Gateway\r\nConnection: close\r\nProxy-Authenticate: Negotiate, NTLM\r\n\r\n")})
        corpus.Add("fuzz_http_proxy_reply", reply);
    // Proxies that grant: SOCKS4; SOCKS5 without and with credentials, with a bound address
    // in each form; a UDP relay.
    corpus.Add("fuzz_socks_reply", Bytes{0, 0, 0x5A, 0x04, 0x41, 192, 0, 2, 1});
    // The first byte picks the handshake, as the target takes it modulo 4. Then come the method
    // choice (5, 0) and the connect reply: address type 1, four address bytes, and port 0x0441,
    // which is 1089.
    corpus.Add("fuzz_socks_reply", Bytes{1, 5, 0, 5, 0, 0, 1, 192, 0, 2, 1, 0x04, 0x41});
    // With credentials there is one more answer, 1 and 0, between the method choice and the
    // connect reply. Address type 3 is a name led by its length, 4.
    corpus.Add("fuzz_socks_reply", Bytes{2, 5, 2, 1, 0, 5, 0, 0, 3, 4, 'h', 'o', 's', 't', 0x04, 0x41});
    corpus.Add("fuzz_socks_reply", Bytes{1, 5, 0, 5, 0, 0, 4, 0x20, 1, 0xd, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                         0x04, 0x41});
    corpus.Add("fuzz_socks_reply", Bytes{3, 5, 0, 5, 0, 0, 1, 0, 0, 0, 0, 0x13, 0x88});
    // A SOCKS4 refusal, 0x5B where the grant has 0x5A, cut after two of the reply's eight bytes.
    corpus.Add("fuzz_socks_reply", Bytes{0, 0, 0x5B});
    // Relay headers: a datagram from an IPv4 sender, a fragment, a name.
    corpus.Add("fuzz_socks5_udp_header", Bytes{0, 0, 0, 1, 192, 0, 2, 7, 0x14, 0xe9, 'h', 'i'});
    // The third byte is the fragment number; the target accepts a sender only when it is 0.
    corpus.Add("fuzz_socks5_udp_header", Bytes{0, 0, 1, 1, 192, 0, 2, 7, 0x14, 0xe9, 'h', 'i'});
    // Address type 3 is a name, and the target accepts a sender only for type 1.
    corpus.Add("fuzz_socks5_udp_header", Bytes{0, 0, 0, 3, 4, 'h', 'o', 's', 't', 0, 53});
    return corpus.Write();
}
