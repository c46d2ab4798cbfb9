// What a SOCKS4 or SOCKS5 proxy answers, as any proxy or impostor on the path may send it: the
// input's first byte picks the handshake (SOCKS4 connect, SOCKS5 connect without and with
// credentials, SOCKS5 UDP association), the rest is everything the proxy says, waiting in a
// local socket pair whose proxy end is then shut: the handshake runs over it on this thread, as
// it runs over a connection it opened itself. Whatever the bytes, the handshake reads only what
// they hold, fails or leaves the connection to the caller, and names a relay only in dotted form.
#include "FuzzCheck.h"

#include "wnetwork/proxy/proxyconnection.h"
#include "wnetwork/proxy/sockshandshake.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    int ends[2];
    FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0);
    // The whole answer waits before the handshake starts; what does not fit the pair's buffer
    // lies beyond every reply the handshake reads.
    for (size_t sent = 1; sent < size;)
    {
        const ssize_t n = send(ends[1], data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    shutdown(ends[1], SHUT_WR);

    WNET_NETWORK::CProxyConnection connection("SOCKS");
    connection.Adopt(ends[0], "127.0.0.1:1080");
    switch (data[0] % 4)
    {
    case 0: WNET_NETWORK::Socks4Handshake(connection, "192.0.2.1", 1089); break;
    case 1: WNET_NETWORK::Socks5ConnectHandshake(connection, "", "", "192.0.2.1", 1089); break;
    case 2: WNET_NETWORK::Socks5ConnectHandshake(connection, "user", "secret", "192.0.2.1", 1089); break;
    default:
    {
        char relay[64];
        std::memset(relay, 'x', sizeof(relay));
        uint16_t relayPort = 0;
        if (WNET_NETWORK::Socks5UdpHandshake(connection, "127.0.0.1", 5000, "", "", relay, &relayPort))
        {
            in_addr parsed{};
            FUZZ_CHECK(std::memchr(relay, '\0', 16) != nullptr && inet_pton(AF_INET, relay, &parsed) == 1);
        }
        break;
    }
    }
    connection.Close();
    close(ends[1]);
    return 0;
}
