// The SOCKS4 and SOCKS5 handshakes over a connection already open to the proxy. Each answers
// true with the connection positioned at the first byte after the proxy's last reply (the
// destination's stream, or the UDP association's control connection), false when the proxy
// refused or answered something else; the connection stays the caller's either way.
#pragma once

#include "wnetwork/proxy/proxyconnection.h"

#include <cstdint>
#include <string_view>

namespace WNET_NETWORK {

bool Socks4Handshake(CProxyConnection& connection, const char* destIP, uint16_t destPort);

// Offers "no authentication" and user name/password (RFC 1929); the proxy chooses.
bool Socks5ConnectHandshake(CProxyConnection& connection, std::string_view user, std::string_view password,
                            const char* destIP, uint16_t destPort);

// The relay's address (relayIP holds at least 16 bytes, dotted IPv4) and port (host order) for
// datagrams sent from localUdpPort. proxyIP is the address the connection reached, which an
// unspecified relay address stands for.
bool Socks5UdpHandshake(CProxyConnection& connection, const char* proxyIP, uint16_t localUdpPort,
                        std::string_view user, std::string_view password, char* relayIP, uint16_t* relayPort);

} // namespace WNET_NETWORK
