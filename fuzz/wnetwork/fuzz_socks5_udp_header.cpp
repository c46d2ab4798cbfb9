// A datagram from the SOCKS5 UDP relay: the relay (or anyone who learnt its address) chooses
// every byte of the header that names the sender. Whatever they are, the reader reads within
// the datagram and answers a sender only for a whole IPv4 datagram.
#include "FuzzCheck.h"

#include "wnetwork/udp/Socks5UdpHeader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of its own size, so that a read past the datagram is caught.
    const std::vector<uint8_t> datagram(data, data + size);
    uint32_t ip = 0;
    uint16_t port = 0;
    const bool read = WNET_NETWORK::ReadSocks5UdpHeader(datagram.data(), static_cast<uint32_t>(datagram.size()),
                                                         &ip, &port);
    if (!read)
        return 0;
    FUZZ_CHECK(size >= WNET_NETWORK::kSocks5UdpHeaderSize && data[2] == 0 && data[3] == 1);
    // Written back, the header is the one read.
    uint8_t again[WNET_NETWORK::kSocks5UdpHeaderSize];
    WNET_NETWORK::WriteSocks5UdpHeader(again, ip, port);
    for (size_t i = 0; i < sizeof(again); ++i)
        FUZZ_CHECK(i < 2 || again[i] == data[i]);
    return 0;
}
