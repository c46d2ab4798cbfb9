// Small socket helpers of the proxy tests (loopback only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <unistd.h>

namespace proxytest {

// A descriptor, closed with its holder.
class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : m_fd(other.Release()) {}
    Fd& operator=(Fd&& other) noexcept
    {
        Reset(other.Release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset(int fd = -1)
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = fd;
    }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// A listening TCP socket on 127.0.0.1 with an ephemeral port.
int ListenLoopback(uint16_t* port);
// A UDP socket bound to 127.0.0.1 with an ephemeral port.
int BindUdpLoopback(uint16_t* port);
// A port that was free a moment ago (bound to port 0, then released), for daemons that must be
// told their port.
uint16_t FreeTcpPort();
// True when something accepts TCP connections on 127.0.0.1:port.
bool IsListening(uint16_t port);
// A TCP connection to 127.0.0.1:port with TCP_NODELAY, as the session layer's; -1 on failure.
int ConnectLoopback(uint16_t port);

bool SendAll(int fd, const void* data, size_t length);
// Reads exactly length bytes within timeoutMs; false on close, error or time-out.
bool RecvExact(int fd, void* data, size_t length, int timeoutMs = 5000);
// Sends text through the tunnel and expects the same bytes back.
bool EchoRoundTrip(int fd, const std::string& text);

} // namespace proxytest
