// The relay stands in for a direct connection: what one end sent before it went away reaches
// the other end, whether it closed or reset the connection.
#include "testbed/common/TcpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace
{

using testbed::common::TcpRelay;

struct Fd
{
    int fd = -1;
    explicit Fd(int value = -1) : fd(value) {}
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// A listening socket on a free loopback port.
uint16_t Listen(Fd& listener)
{
    listener.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (bind(listener.fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(listener.fd, 4) != 0)
        return 0;
    socklen_t length = sizeof(addr);
    getsockname(listener.fd, reinterpret_cast<sockaddr*>(&addr), &length);
    return ntohs(addr.sin_port);
}

int Connect(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = inet_addr("127.0.0.1");
    addr.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

// Everything the socket reads until its peer is gone (or 5 s pass without a byte).
std::string ReadToEnd(int fd)
{
    std::string text;
    for (;;)
    {
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, 5000) <= 0)
            return text;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return text;
        text.append(buffer, static_cast<size_t>(n));
    }
}

// Waits until the socket has bytes to read.
bool Readable(int fd)
{
    pollfd readable{fd, POLLIN, 0};
    return poll(&readable, 1, 5000) == 1;
}

class TcpRelayTest : public ::testing::TestWithParam<bool>
{
};

// With bytes of the server still unread, closing the client's socket resets the connection;
// the relay may then fail to write those bytes to the client before it sees the reset.
TEST_P(TcpRelayTest, WhatTheClientSentBeforeItWentAwayReachesTheServer)
{
    const bool reset = GetParam();
    Fd listener;
    const uint16_t target = Listen(listener);
    ASSERT_NE(target, 0);
    TcpRelay relay(inet_addr("127.0.0.1"), target);
    ASSERT_NE(relay.Port(), 0);
    Fd client(Connect(relay.Port()));
    ASSERT_GE(client.fd, 0);
    Fd server(accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_GE(server.fd, 0);

    if (reset)
    {
        ASSERT_EQ(send(server.fd, "hello", 5, MSG_NOSIGNAL), 5);
        ASSERT_TRUE(Readable(client.fd)); // unread, so that closing resets
    }
    // The relay reads the client's last bytes and its going in one go, as a busy one does.
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    ASSERT_EQ(getpeername(server.fd, reinterpret_cast<sockaddr*>(&peer), &length), 0);
    const uint16_t upstream = ntohs(peer.sin_port);
    ASSERT_TRUE(relay.Pause(upstream, true));
    ASSERT_EQ(send(client.fd, "goodbye", 7, MSG_NOSIGNAL), 7);
    if (reset)
    {
        // More of the server's bytes on their way while the client goes.
        ASSERT_EQ(send(server.fd, "more", 4, MSG_NOSIGNAL), 4);
    }
    close(client.fd);
    client.fd = -1;
    // A reset may have ended the pair already: the relay notices a broken connection even
    // while it reads nothing of it.
    relay.Pause(upstream, false);
    EXPECT_EQ(ReadToEnd(server.fd), "goodbye");
}

INSTANTIATE_TEST_SUITE_P(ClosedOrReset, TcpRelayTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Reset" : "Closed"; });

} // namespace
