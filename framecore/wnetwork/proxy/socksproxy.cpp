// SOCKS4 (with the 4a form for names) and SOCKS5 (RFC 1928, user name and password of RFC 1929)
// handshakes.
#include "wnetwork/proxy/proxyconnection.h"
#include "wnetwork/proxy/proxylog.h"
#include "wnetwork/proxy/sockshandshake.h"
#include "wbase/WSysUtil.h"
#include "wnetwork/proxy/wnetproxy.h"

#include <arpa/inet.h>

#include <cstring>

namespace WNET_NETWORK {

namespace {

// Limits a SOCKS4 name: 1024 bytes less 9 of header and 1 terminator leave 1014 characters.
constexpr size_t kSocksBufferSize = 1024;

constexpr uint8_t kSocks4Version = 0x04;
constexpr uint8_t kSocks4Granted = 0x5A;
constexpr size_t kSocks4ReplySize = 8;

constexpr uint8_t kSocks5Version = 0x05;
constexpr uint8_t kMethodNone = 0x00;
constexpr uint8_t kMethodUserPassword = 0x02;
constexpr uint8_t kUserPasswordVersion = 0x01;
constexpr uint8_t kCommandConnect = 0x01;
constexpr uint8_t kCommandUdpAssociate = 0x03;
constexpr uint8_t kAddressIPv4 = 0x01;
constexpr uint8_t kAddressDomain = 0x03;
constexpr uint8_t kAddressIPv6 = 0x04;

const char* Socks5ReplyText(uint8_t code)
{
    // The index is the reply code, so the order of the texts matters; the nine entries cover 0x00
    // to 0x08.
    static const char* const kTexts[] = {
        "succeeded",          "general failure",          "not allowed by ruleset",
        "network unreachable", "host unreachable",         "connection refused",
        "TTL expired",        "command not supported",    "address type not supported",
    };
    return code < sizeof(kTexts) / sizeof(kTexts[0]) ? kTexts[code] : "unknown reply code";
}

void PutPort(uint8_t* at, uint16_t port)
{
    // Port 8080 goes out as 1F 90. memcpy is used because the destination may lie at any
    // alignment.
    const uint16_t wire = htons(port);
    std::memcpy(at, &wire, 2);
}

// The bound address of a SOCKS5 reply.
struct Socks5Bound
{
    uint8_t addressType = 0;
    uint8_t ipv4[4] = {};
    uint16_t port = 0; // host order
};

// Greeting, method choice and, when the proxy asks for it, the user name and password.
bool Socks5Authenticate(CProxyConnection& connection, std::string_view user, std::string_view password)
{
    const uint8_t greeting[4] = {kSocks5Version, 2, kMethodNone, kMethodUserPassword};
    if (!connection.Send(greeting, sizeof(greeting), "greeting"))
        return false;
    uint8_t choice[2];
    connection.StartReply();
    if (!connection.ReadExact(choice, sizeof(choice), "method choice"))
        return false;
    // The proxy wants no authentication, so the credentials are not sent, nor are their lengths
    // checked.
    if (choice[1] == kMethodNone)
        return true;
    if (choice[1] != kMethodUserPassword)
    {
        WNET_PROXY_LOGE("SOCKS5: proxy accepts none of the offered methods (0x%02X)\n",
                 choice[1]);
        return false;
    }

    const size_t userLength = user.size();
    const size_t passwordLength = password.size();
    // Each length travels in a single byte: 256 would be cast to 0 and the proxy would misread the
    // rest.
    if (userLength > 255 || passwordLength > 255)
    {
        WNET_PROXY_LOGE("SOCKS5: user name or password longer than 255 bytes\n");
        return false;
    }
    uint8_t request[3 + 255 + 255];
    size_t length = 0;
    request[length++] = kUserPasswordVersion;
    request[length++] = static_cast<uint8_t>(userLength);
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (userLength > 0)
        std::memcpy(request + length, user.data(), userLength);
    length += userLength;
    request[length++] = static_cast<uint8_t>(passwordLength);
    if (passwordLength > 0)
        std::memcpy(request + length, password.data(), passwordLength);
    // User bob with password secret makes 01 03 bob 06 secret, 12 bytes in all.
    length += passwordLength;
    // The outcome is kept until the buffer with the password has been wiped, so that a failed send
    // wipes it too.
    const bool sent = connection.Send(request, length, "user name and password");
    explicit_bzero(request, sizeof(request));
    if (!sent)
        return false;

    uint8_t status[2];
    connection.StartReply();
    if (!connection.ReadExact(status, sizeof(status), "authentication reply"))
        return false;
    if (status[1] != 0x00)
    {
        // The user name stays out of the log as well: it is half of the credential.
        WNET_PROXY_LOGE("SOCKS5: proxy refused the credentials\n");
        return false;
    }
    return true;
}

// Sends a request for an IPv4 address and reads the whole reply, whatever its address type, so
// that no reply byte is left in front of the tunnelled data.
bool Socks5Request(CProxyConnection& connection, uint8_t command, uint32_t addressNetworkOrder,
                   uint16_t port, Socks5Bound* bound)
{
    uint8_t request[10] = {kSocks5Version, command, 0x00, kAddressIPv4};
    // The address is already in network order and is copied as it lies in memory; the port is in
    // host order and PutPort converts it.
    std::memcpy(request + 4, &addressNetworkOrder, 4);
    PutPort(request + 8, port);
    if (!connection.Send(request, sizeof(request), "request"))
        return false;

    // Sized for the longest reply: four fixed bytes, a length byte, a 255-byte name and the port,
    // 262 bytes.
    uint8_t reply[4 + 1 + 255 + 2];
    connection.StartReply();
    // The fourth byte gives the address type, and so how much is still to come. Asking for more
    // now could wait for bytes that do not arrive or take tunnelled data.
    if (!connection.ReadExact(reply, 4, "reply"))
        return false;
    if (reply[1] != 0x00)
    {
        WNET_PROXY_LOGE("SOCKS5: proxy refused the request: %s (0x%02X)\n",
                 Socks5ReplyText(reply[1]), reply[1]);
        return false;
    }
    size_t addressLength = 0;
    switch (reply[3])
    {
    case kAddressIPv4:
        addressLength = 4;
        break;
    case kAddressIPv6:
        addressLength = 16;
        break;
    case kAddressDomain:
        // A name is preceded by its length, which must be read before the rest can be sized.
        if (!connection.ReadExact(reply + 4, 1, "reply"))
            return false;
        addressLength = reply[4];
        break;
    default:
        WNET_PROXY_LOGE("SOCKS5: malformed reply with address type 0x%02X\n",
                 reply[3]);
        return false;
    }
    // For an 11-character name, byte 4 is the length, 5 to 15 the name and 16 and 17 the port; for
    // IPv4 the address is at 4 to 7 and the port at 8 and 9.
    const size_t addressStart = reply[3] == kAddressDomain ? 5 : 4;
    if (!connection.ReadExact(reply + addressStart, addressLength + 2, "reply"))
        return false;

    bound->addressType = reply[3];
    if (reply[3] == kAddressIPv4)
        std::memcpy(bound->ipv4, reply + 4, 4);
    bound->port = static_cast<uint16_t>((reply[addressStart + addressLength] << 8) |
                                        reply[addressStart + addressLength + 1]);
    return true;
}

} // namespace

bool Socks4Handshake(CProxyConnection& connection, const char* destIP, uint16_t destPort)
{
    if (destIP == nullptr)
        return false;

    // A dotted quad travels as the address alone. Anything else is a name for the proxy to
    // resolve (SOCKS4a: address 0.0.0.1, the name after the empty user id); a plain SOCKS4
    // proxy would pass trailing bytes on to the destination.
    uint8_t request[kSocksBufferSize] = {kSocks4Version, 0x01};
    PutPort(request + 2, destPort);
    in_addr address{};
    size_t length = 9; // user id: empty, terminated at offset 8
    // inet_pton accepts a full dotted quad alone, so a short form such as 10.1 is treated as a
    // name.
    if (inet_pton(AF_INET, destIP, &address) == 1)
        std::memcpy(request + 4, &address.s_addr, 4);
    else
    {
        const size_t nameLength = std::strlen(destIP);
        if (nameLength == 0 || nameLength + 1 > sizeof(request) - length)
        {
            WNET_PROXY_LOGE("SOCKS4: destination name empty or too long\n");
            return false;
        }
        // Bytes 4 to 6 are still zero, so this one byte turns the address into 0.0.0.1.
        request[7] = 1;
        std::memcpy(request + length, destIP, nameLength + 1);
        // The name example.com adds 12 bytes with its terminator, for a request of 21.
        length += nameLength + 1;
    }

    if (!connection.Send(request, length, "request"))
        return false;
    uint8_t reply[kSocks4ReplySize];
    connection.StartReply();
    // All eight bytes are taken, though just the second is examined, so that the remainder does
    // not appear at the head of the tunnelled stream.
    if (!connection.ReadExact(reply, sizeof(reply), "reply"))
        return false;
    if (reply[1] != kSocks4Granted)
    {
        WNET_PROXY_LOGE("SOCKS4 %s: request to %s:%u refused (0x%02X)\n",
                 connection.Proxy(), destIP, destPort, reply[1]);
        return false;
    }
    return true;
}

bool Socks5ConnectHandshake(CProxyConnection& connection, std::string_view user, std::string_view password,
                            const char* destIP, uint16_t destPort)
{
    Socks5Bound bound;
    // Evaluated left to right: the null test protects inet_addr, and the request must follow
    // authentication. inet_addr resolves no names, so unlike in SOCKS4 destIP must be a dotted
    // IPv4 address. The bound address is not used for a stream and is dropped.
    return destIP != nullptr && Socks5Authenticate(connection, user, password) &&
           Socks5Request(connection, kCommandConnect, inet_addr(destIP), destPort, &bound);
}

bool Socks5UdpHandshake(CProxyConnection& connection, const char* proxyIP, uint16_t localUdpPort,
                        std::string_view user, std::string_view password, char* relayIP, uint16_t* relayPort)
{
    if (proxyIP == nullptr || relayIP == nullptr || relayPort == nullptr)
        return false;
    Socks5Bound bound;
    if (!Socks5Authenticate(connection, user, password) ||
        !Socks5Request(connection, kCommandUdpAssociate, 0, localUdpPort, &bound))
        return false;
    // Datagrams are addressed to the relay as IPv4 only.
    if (bound.addressType != kAddressIPv4)
    {
        WNET_PROXY_LOGE("SOCKS5: UDP relay named with address type 0x%02X, not IPv4\n",
                 bound.addressType);
        return false;
    }
    uint32_t relay;
    std::memcpy(&relay, bound.ipv4, 4);
    // An unspecified address names the proxy's own (RFC 1928): datagrams go to the host the
    // control connection reached.
    if (relay == 0)
        relay = inet_addr(proxyIP);
    // Both outputs are written after the last check, so a failure leaves them untouched.
    WBASELIB::IPToString(relay, relayIP);
    *relayPort = bound.port;
    return true;
}

int ConnectViaSocks4(const char* proxyIP, uint16_t proxyPort, const char* destIP, uint16_t destPort)
{
    if (proxyIP == nullptr || destIP == nullptr)
        return -1;
    CProxyConnection connection("SOCKS4");
    // On failure the destructor closes the socket; on success Release hands it out before the
    // destructor runs.
    if (!connection.Open(proxyIP, proxyPort) || !Socks4Handshake(connection, destIP, destPort))
        return -1;
    return connection.Release();
}

namespace {

// Building a string_view from a null pointer is undefined, so a missing text becomes an empty one.
std::string_view Text(const char* text) { return text != nullptr ? std::string_view(text) : std::string_view(); }

} // namespace

int ConnectViaSocks5(const char* proxyIP, uint16_t proxyPort, const char* user,
                     const char* password, const char* destIP, uint16_t destPort)
{
    // The string_view arguments select the other overload, so this does not call itself.
    return ConnectViaSocks5(proxyIP, proxyPort, Text(user), Text(password), destIP, destPort);
}

int Socks5UdpAssociate(uint16_t localUdpPort, const char* proxyIP, uint16_t proxyPort,
                       const char* user, const char* password, char* relayIP, uint16_t* relayPort)
{
    return Socks5UdpAssociate(localUdpPort, proxyIP, proxyPort, Text(user), Text(password), relayIP,
                              relayPort);
}

int ConnectViaSocks5(const char* proxyIP, uint16_t proxyPort, std::string_view user,
                     std::string_view password, const char* destIP, uint16_t destPort)
{
    if (proxyIP == nullptr || destIP == nullptr)
        return -1;
    CProxyConnection connection("SOCKS5");
    if (!connection.Open(proxyIP, proxyPort) || !Socks5ConnectHandshake(connection, user, password, destIP, destPort))
        return -1;
    return connection.Release();
}

int Socks5UdpAssociate(uint16_t localUdpPort, const char* proxyIP, uint16_t proxyPort,
                       std::string_view user, std::string_view password, char* relayIP,
                       uint16_t* relayPort)
{
    if (proxyIP == nullptr || relayIP == nullptr || relayPort == nullptr)
        return -1;
    CProxyConnection connection("SOCKS5");
    if (!connection.Open(proxyIP, proxyPort) ||
        !Socks5UdpHandshake(connection, proxyIP, localUdpPort, user, password, relayIP, relayPort))
        return -1;
    // The caller must keep this socket open as long as it uses the relay: under RFC 1928 the
    // association ends with its control connection.
    return connection.Release();
}

} // namespace WNET_NETWORK
