// What a SOCKS4 or SOCKS5 proxy answers, as any proxy or impostor on the path may send it: the
// input's first byte picks the handshake (SOCKS4 connect, SOCKS5 connect without and with
// credentials, SOCKS5 UDP association), the rest is everything the proxy says, sent at once by
// a loopback peer that then ends its side. Whatever the bytes, the handshake reads only what
// they hold, fails or hands over a connected socket, and names a relay only in dotted form.
#include "FuzzCheck.h"

#include "wnetwork/proxy/wnetproxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

namespace {

// The loopback proxy's listening socket, made once.
struct Listener
{
    Listener()
    {
        std::signal(SIGPIPE, SIG_IGN);
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 4) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            __builtin_trap();
        port = ntohs(address.sin_port);
    }
    int fd = -1;
    uint16_t port = 0;
};

// One connection: the whole answer, the end of the proxy's side, then whatever the client
// sends until it closes.
void Answer(int listener, const uint8_t* reply, size_t size)
{
    const int peer = accept(listener, nullptr, nullptr);
    if (peer < 0)
        return;
    for (size_t sent = 0; sent < size;)
    {
        const ssize_t n = send(peer, reply + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    shutdown(peer, SHUT_WR);
    char drain[512];
    while (recv(peer, drain, sizeof(drain), 0) > 0)
    {
    }
    close(peer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const Listener listener;
    const uint8_t mode = data[0] % 4;
    std::thread proxy(Answer, listener.fd, data + 1, size - 1);
    int fd = -1;
    switch (mode)
    {
    case 0:
        fd = WNET_NETWORK::ConnectViaSocks4("127.0.0.1", listener.port, "192.0.2.1", 1089);
        break;
    case 1:
        fd = WNET_NETWORK::ConnectViaSocks5("127.0.0.1", listener.port, "", "", "192.0.2.1", 1089);
        break;
    case 2:
        fd = WNET_NETWORK::ConnectViaSocks5("127.0.0.1", listener.port, "user", "secret", "192.0.2.1", 1089);
        break;
    default: {
        char relay[64];
        std::memset(relay, 'x', sizeof(relay));
        uint16_t relayPort = 0;
        fd = WNET_NETWORK::Socks5UdpAssociate(5000, "127.0.0.1", listener.port, "", "", relay, &relayPort);
        if (fd >= 0)
        {
            in_addr parsed{};
            FUZZ_CHECK(std::memchr(relay, '\0', 16) != nullptr && inet_pton(AF_INET, relay, &parsed) == 1);
        }
        break;
    }
    }
    if (fd >= 0)
        close(fd);
    proxy.join();
    return 0;
}
