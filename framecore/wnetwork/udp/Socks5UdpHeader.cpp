#include "wnetwork/udp/Socks5UdpHeader.h"

#include <arpa/inet.h>

#include <cstring>

namespace WNET_NETWORK {

namespace {
constexpr uint8_t kHeaderAddressIPv4 = 1;
} // namespace

void WriteSocks5UdpHeader(uint8_t* out, uint32_t ipNetworkOrder, uint16_t port)
{
    const uint16_t portNet = htons(port);
    out[0] = out[1] = out[2] = 0;
    out[3] = kHeaderAddressIPv4;
    std::memcpy(out + 4, &ipNetworkOrder, 4);
    std::memcpy(out + 8, &portNet, 2);
}

bool ReadSocks5UdpHeader(const uint8_t* data, uint32_t length, uint32_t* ipNetworkOrder, uint16_t* port)
{
    // A fragment is only part of a datagram; this client never reassembles, as RFC 1928 allows.
    if (!data || length < kSocks5UdpHeaderSize || data[2] != 0 || data[3] != kHeaderAddressIPv4)
        return false;
    uint16_t portNet = 0;
    std::memcpy(ipNetworkOrder, data + 4, 4);
    std::memcpy(&portNet, data + 8, 2);
    *port = ntohs(portNet);
    return true;
}

} // namespace WNET_NETWORK
