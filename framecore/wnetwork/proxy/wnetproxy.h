// Proxy tunnelling: the proxy configuration record and the blocking handshakes that open a TCP
// tunnel through a SOCKS4, SOCKS5 or HTTP proxy, or a SOCKS5 UDP relay.
//
// Every routine answers a connected, blocking stream socket positioned at the first byte after
// the proxy's reply (the destination's stream), or -1 with nothing left open. Each reply of the
// proxy may take up to 15 seconds. Addresses are dotted-quad IPv4 texts, ports host order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr uint32_t WNET_PROXY_NONE = 0x4000;
constexpr uint32_t WNET_PROXY_HTTP = 0x4001;
constexpr uint32_t WNET_PROXY_SOCKS4 = 0x4002;
constexpr uint32_t WNET_PROXY_SOCKS5 = 0x4003;

struct WNET_PROXY_CONFIG
{
    uint32_t nProxyType;   // WNET_PROXY_*
    char szProxyIP[32];    // dotted quad, NUL-terminated
    uint16_t wProxyPort;   // host order
    char szUserName[64];   // NUL-terminated
    char szPassword[64];   // NUL-terminated
};

namespace WNET_NETWORK {

// A credential field of the configuration, which may fill its 64 bytes without a terminator.
template <size_t N>
std::string_view ProxyField(const char (&field)[N])
{
    size_t length = 0;
    while (length < N && field[length] != '\0')
        ++length;
    return std::string_view(field, length);
}

int ConnectViaSocks4(const char* proxyIP, uint16_t proxyPort, const char* destIP,
                     uint16_t destPort);

// Offers "no authentication" and user name/password (RFC 1929); the proxy chooses.
int ConnectViaSocks5(const char* proxyIP, uint16_t proxyPort, const char* user,
                     const char* password, const char* destIP, uint16_t destPort);
// The same with credentials of known length; a null pointer above counts as empty.
int ConnectViaSocks5(const char* proxyIP, uint16_t proxyPort, std::string_view user,
                     std::string_view password, const char* destIP, uint16_t destPort);

// CONNECT first; a refusal is answered with NTLM or Basic credentials as the proxy demands, and
// a proxy that allows no CONNECT is asked for "/httpproxy.ack" of the destination by GET.
int ConnectViaHttpProxy(const char* proxyIP, uint16_t proxyPort, const char* user,
                        const char* password, const char* destIP, uint16_t destPort);

// Opens a UDP association for datagrams sent from localUdpPort. Answers the TCP control
// connection, which must stay open while the relay is used, and the relay's address
// (relayIP holds at least 16 bytes) and port (host order).
int Socks5UdpAssociate(uint16_t localUdpPort, const char* proxyIP, uint16_t proxyPort,
                       const char* user, const char* password, char* relayIP,
                       uint16_t* relayPort);
int Socks5UdpAssociate(uint16_t localUdpPort, const char* proxyIP, uint16_t proxyPort,
                       std::string_view user, std::string_view password, char* relayIP,
                       uint16_t* relayPort);

// Opens and closes one tunnel through the configured proxy to host:port. 0 when it opened (or
// the type is WNET_PROXY_NONE, without any traffic), 1 when it failed or the type is unknown,
// 5 for a null configuration.
uint32_t TestProxy(const WNET_PROXY_CONFIG* config, const char* host, uint16_t port);

} // namespace WNET_NETWORK
