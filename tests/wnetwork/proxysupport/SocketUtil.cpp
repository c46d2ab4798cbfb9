/*
 * Gives the proxy tests blocking IPv4 sockets confined to 127.0.0.1. The binding helpers share one
 * routine that takes a kernel-chosen port and throws on failure, while the connecting and transfer
 * helpers report failure by return value. Descriptors come back as plain ints that the caller must
 * close, and the transfer helpers leave theirs open even on failure.
 */
#include "SocketUtil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace proxytest {

namespace {

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

int BindLoopback(int type, uint16_t* port)
{
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket() failed");
    sockaddr_in address = Loopback(0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        throw std::runtime_error("bind() to 127.0.0.1 failed");
    socklen_t length = sizeof(address);
    // Binding to port 0 lets the kernel choose, so the real port is known only by reading the
    // address back.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

} // namespace

int ListenLoopback(uint16_t* port)
{
    const int fd = BindLoopback(SOCK_STREAM, port);
    // Connections complete in the backlog, so a client can connect before the test calls accept.
    listen(fd, 16);
    return fd;
}

int BindUdpLoopback(uint16_t* port)
{
    return BindLoopback(SOCK_DGRAM, port);
}

uint16_t FreeTcpPort()
{
    uint16_t port = 0;
    close(BindLoopback(SOCK_STREAM, &port));
    return port;
}

bool IsListening(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(port);
    // The probe is a real connection: the listener sees a client that leaves without sending
    // anything.
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return ok;
}

int ConnectLoopback(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
}

bool SendAll(int fd, const void* data, size_t length)
{
    const char* bytes = static_cast<const char*>(data);
    while (length > 0)
    {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test process. A send may be partial: if 4 of 10 bytes go, the loop resumes at
        // offset 4 with 6 left.
        const ssize_t n = send(fd, bytes, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool RecvExact(int fd, void* data, size_t length, int timeoutMs)
{
    char* bytes = static_cast<char*>(data);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (length > 0)
    {
        // One deadline covers the whole read, so trickling data can't extend it. The cast drops
        // fractions: 0.9 ms left counts as 0 and times out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, POLLIN, 0};
        // A time-out or an interrupted poll returns to the deadline check, which decides whether
        // to give up.
        if (poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            continue;
        const ssize_t n = recv(fd, bytes, length, 0);
        if (n <= 0)
            return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool EchoRoundTrip(int fd, const std::string& text)
{
    // Empty text succeeds without touching the socket.
    if (!SendAll(fd, text.data(), text.size()))
        return false;
    std::string back(text.size(), '\0');
    return RecvExact(fd, back.data(), back.size()) && back == text;
}

} // namespace proxytest
