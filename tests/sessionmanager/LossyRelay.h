// A UDP relay on 127.0.0.1 that stands in for a lossy network path: it forwards each datagram
// between two endpoints after a fixed delay and drops a seeded share of them. Also two
// reliable-UDP endpoints on real sockets that talk through it, driven from one thread.
#pragma once

#include "sessionmanager/kcp/kcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kcptest {

inline uint32_t NowMs()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A UDP socket bound to 127.0.0.1 on an ephemeral port.
class UdpSocket
{
public:
    UdpSocket()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (m_fd < 0)
            throw std::runtime_error("socket");
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&m_addr), &len) != 0)
            throw std::runtime_error("bind");
        int big = 4 << 20;
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
    }
    ~UdpSocket() { close(m_fd); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    int Fd() const { return m_fd; }
    const sockaddr_in& Addr() const { return m_addr; }
    void SendTo(const void* p, size_t n, const sockaddr_in& to) const
    {
        sendto(m_fd, p, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
    // One datagram without waiting; empty when none.
    bool Receive(std::string& out, sockaddr_in* from = nullptr) const
    {
        char buf[2048];
        sockaddr_in src{};
        socklen_t len = sizeof(src);
        const ssize_t n = recvfrom(m_fd, buf, sizeof(buf), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&src), &len);
        if (n < 0)
            return false;
        out.assign(buf, static_cast<size_t>(n));
        if (from)
            *from = src;
        return true;
    }

private:
    int m_fd = -1;
    sockaddr_in m_addr{};
};

inline bool SameAddr(const sockaddr_in& x, const sockaddr_in& y)
{
    return x.sin_addr.s_addr == y.sin_addr.s_addr && x.sin_port == y.sin_port;
}

class LossyRelay
{
public:
    LossyRelay(sockaddr_in a, sockaddr_in b, double dLoss, uint32_t dwDelayMs, uint32_t dwSeed)
        : m_a(a), m_b(b), m_loss(dLoss), m_delay(dwDelayMs), m_rng(dwSeed), m_thread([this] { Run(); })
    {
    }
    // For an endpoint whose address is not known in advance (a connector picks its own port):
    // what a sends goes to whoever last sent from elsewhere.
    LossyRelay(sockaddr_in a, double dLoss, uint32_t dwDelayMs, uint32_t dwSeed)
        : m_a(a), m_learnB(true), m_loss(dLoss), m_delay(dwDelayMs), m_rng(dwSeed), m_thread([this] { Run(); })
    {
    }
    ~LossyRelay()
    {
        m_quit = true;
        m_thread.join();
    }
    const sockaddr_in& Addr() const { return m_sock.Addr(); }
    uint64_t Dropped() const { return m_dropped; }
    uint64_t Forwarded() const { return m_forwarded; }

private:
    struct Held
    {
        uint32_t due;
        sockaddr_in to;
        std::string bytes;
    };

    void Run()
    {
        std::bernoulli_distribution lose(m_loss);
        std::deque<Held> held;
        while (!m_quit)
        {
            int wait = 1;
            pollfd p{m_sock.Fd(), POLLIN, 0};
            poll(&p, 1, wait);
            std::string d;
            sockaddr_in from{};
            while (m_sock.Receive(d, &from))
            {
                const bool fromA = SameAddr(from, m_a);
                if (!fromA && m_learnB)
                    m_b = from;
                if (lose(m_rng))
                {
                    ++m_dropped;
                    continue;
                }
                held.push_back({NowMs() + m_delay, fromA ? m_b : m_a, std::move(d)});
            }
            const uint32_t now = NowMs();
            while (!held.empty() && static_cast<int32_t>(now - held.front().due) >= 0)
            {
                m_sock.SendTo(held.front().bytes.data(), held.front().bytes.size(), held.front().to);
                held.pop_front();
                ++m_forwarded;
            }
        }
    }

    UdpSocket m_sock;
    sockaddr_in m_a, m_b{};
    bool m_learnB = false; // m_b belongs to the relay thread in this mode
    double m_loss;
    uint32_t m_delay;
    std::mt19937 m_rng;
    std::atomic<bool> m_quit{false};
    std::atomic<uint64_t> m_dropped{0}, m_forwarded{0};
    std::thread m_thread;
};

// A control block on a real socket whose datagrams go to a fixed address, tuned as the
// session layer tunes its sessions.
class KcpEndpoint
{
public:
    KcpEndpoint() : m_kcp(0x11223344, this)
    {
        m_kcp.SetOutput(&KcpEndpoint::Output);
        m_kcp.SetWindowSize(128, 128);
        m_kcp.SetNoDelay(1, 10, 2, 1);
        m_kcp.SetMinRto(30);
        m_kcp.SetFastResend(1);
        m_kcp.SetStreamMode(false);
    }
    void SetPeer(const sockaddr_in& to) { m_peer = to; }
    const UdpSocket& Socket() const { return m_sock; }
    sessionlayer::CKcp& Kcp() { return m_kcp; }

    // Feeds every waiting datagram, services the clock and returns the messages now whole.
    std::vector<std::string> Pump(uint32_t now)
    {
        std::string d;
        while (m_sock.Receive(d))
            m_kcp.Input(d.data(), static_cast<int64_t>(d.size()));
        m_kcp.Update(now);
        std::vector<std::string> out;
        for (;;)
        {
            const int n = m_kcp.Recv(m_buf.data(), static_cast<int>(m_buf.size()));
            if (n < 0)
                break;
            out.emplace_back(m_buf.data(), static_cast<size_t>(n));
        }
        return out;
    }

private:
    static int Output(const char* p, int n, sessionlayer::CKcp*, void* user)
    {
        auto* self = static_cast<KcpEndpoint*>(user);
        self->m_sock.SendTo(p, static_cast<size_t>(n), self->m_peer);
        return 0;
    }

    UdpSocket m_sock;
    sockaddr_in m_peer{};
    sessionlayer::CKcp m_kcp;
    std::vector<char> m_buf = std::vector<char>(sessionlayer::CKcp::kMaxMessage);
};

// Waits up to 1 ms for either endpoint's socket to become readable.
inline void WaitEither(const KcpEndpoint& x, const KcpEndpoint& y)
{
    pollfd p[2] = {{x.Socket().Fd(), POLLIN, 0}, {y.Socket().Fd(), POLLIN, 0}};
    poll(p, 2, 1);
}

} // namespace kcptest
