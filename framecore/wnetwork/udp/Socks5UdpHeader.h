// The header RFC 1928 puts in front of every datagram that goes through a SOCKS5 UDP relay:
// reserved (2 bytes), fragment number, address type, then for IPv4 the address and the port.
// This client sends only whole datagrams to IPv4 peers, so it reads only those.
#pragma once

#include <cstdint>

namespace WNET_NETWORK {

inline constexpr uint32_t kSocks5UdpHeaderSize = 10;

// Fills out[0..9] for a datagram to ip (network byte order) and port (host byte order).
void WriteSocks5UdpHeader(uint8_t* out, uint32_t ipNetworkOrder, uint16_t port);

// The sender the relay names in front of a received datagram. False, with the outputs
// untouched, for a datagram shorter than the header, a fragment, or an address that is not
// IPv4: such a datagram is dropped.
bool ReadSocks5UdpHeader(const uint8_t* data, uint32_t length, uint32_t* ipNetworkOrder, uint16_t* port);

} // namespace WNET_NETWORK
