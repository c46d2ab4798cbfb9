// The UDP relay and peer sockets of the loopback tests.
#include "LossyUdpRelay.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

namespace kestest {

namespace {

// Moves datagrams between two loopback peers through one impaired link per direction. The relay
// thread polls both sockets, submits what arrives on a side to that side's link, and then sends
// whatever is due from the other side's socket to the other peer. A mutex covers the links and
// peer addresses, which SetPeer and Dropped also touch; the sockets are used without it, so Stop
// joins the thread before closing them. UdpPeer follows the same start, poll and stop pattern with
// a handler in place of the links.
constexpr size_t kMaxDatagram = 65536;
// The longest a thread sleeps before it looks at its stop flag again.
constexpr int kPollSliceMs = 5;

// Returns the descriptor, or -1 with nothing left open. The port is written only on success.
int BindLoopback(uint16_t* port)
{
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    // Bursts of a video frame's data units must not overflow the default buffers.
    const int size = 4 << 20;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below, so parallel
    // tests do not collide.
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    {
        close(s);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return s;
}

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return addr;
}

} // namespace

// The sum is made in 64 bits and then cut to 32: 5 s and 250000000 ns give 5250. The value wraps
// after about 49.7 days, which LossyLink tolerates because it compares times by signed difference.
uint32_t RelayNowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

LossyUdpRelay::LossyUdpRelay(const LossProfile& aToB, const LossProfile& bToA)
{
    m_link[kSideA].Reset(aToB);
    m_link[kSideB].Reset(bToA);
}

LossyUdpRelay::~LossyUdpRelay()
{
    Stop();
}

bool LossyUdpRelay::Start()
{
    for (int side = 0; side < 2; ++side)
    {
        m_socket[side] = BindLoopback(&m_port[side]);
        if (m_socket[side] < 0)
        {
            // If the second bind fails, this closes the first socket; no thread is running yet, so
            // there is nothing to join.
            Stop();
            return false;
        }
    }
    // Stop leaves the flag set, so it has to be cleared before the thread first reads it.
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

// May be called repeatedly or without Start: the join is skipped when no thread runs, and closed
// sockets are marked -1.
void LossyUdpRelay::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (int& s : m_socket)
    {
        if (s >= 0)
            close(s);
        s = -1;
    }
}

// Takes precedence over learning: once the flag is set, Run no longer adopts a sender's address
// for this side.
void LossyUdpRelay::SetPeer(Side side, uint16_t port)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_peer[side] = Loopback(port);
    m_havePeer[side] = true;
}

uint64_t LossyUdpRelay::Dropped(Side from)
{
    // The link's counter is a plain integer that Run changes, unlike the atomic m_forwarded.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_link[from].Dropped();
}

void LossyUdpRelay::Run()
{
    std::vector<uint8_t> buffer(kMaxDatagram);
    std::vector<std::vector<uint8_t>> due;
    while (!m_stop)
    {
        int timeout = kPollSliceMs;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            const uint32_t now = RelayNowMs();
            for (const LossyLink& link : m_link)
            {
                const int64_t wait = link.NextDueIn(now);
                // The earliest due time shortens the sleep: waits of 2 and 40 ms give a timeout of
                // 2. An empty link's -1 is skipped, since poll would take it as no timeout at all.
                if (wait >= 0)
                    timeout = std::min<int>(timeout, static_cast<int>(wait));
            }
        }
        pollfd fds[2] = {{m_socket[0], POLLIN, 0}, {m_socket[1], POLLIN, 0}};
        poll(fds, 2, timeout);
        for (int side = 0; side < 2; ++side)
        {
            if (!(fds[side].revents & POLLIN))
                continue;
            // Drains the socket without blocking until recvfrom has nothing more to give.
            for (;;)
            {
                sockaddr_in from{};
                socklen_t len = sizeof(from);
                const ssize_t n = recvfrom(m_socket[side], buffer.data(), buffer.size(), MSG_DONTWAIT,
                                           reinterpret_cast<sockaddr*>(&from), &len);
                if (n < 0)
                    break;
                std::lock_guard<std::mutex> guard(m_lock);
                if (!m_havePeer[side])
                {
                    m_peer[side] = from;
                    m_havePeer[side] = true;
                }
                m_link[side].Submit(buffer.data(), static_cast<size_t>(n), RelayNowMs());
            }
        }
        // Each side's link delivers to the other side's peer, from the other side's port.
        for (int side = 0; side < 2; ++side)
        {
            const int other = 1 - side;
            sockaddr_in to{};
            {
                std::lock_guard<std::mutex> guard(m_lock);
                due.clear();
                // The due datagrams are taken before the peer is checked, so those without a
                // receiver count neither as dropped nor as forwarded.
                m_link[side].TakeDue(RelayNowMs(), due);
                if (!m_havePeer[other])
                    continue; // nobody to deliver to yet: these are lost
                to = m_peer[other];
            }
            for (const auto& datagram : due)
            {
                sendto(m_socket[other], datagram.data(), datagram.size(), 0,
                       reinterpret_cast<const sockaddr*>(&to), sizeof(to));
                ++m_forwarded[side];
            }
        }
    }
}

UdpPeer::~UdpPeer()
{
    Stop();
}

// The handler runs on the receive thread, so it must synchronize with the test itself and must not
// call Stop, which would join its own thread. The user pointer has to stay valid until Stop
// returns.
bool UdpPeer::Start(Handler handler, void* user)
{
    m_handler = handler;
    m_user = user;
    m_socket = BindLoopback(&m_port);
    if (m_socket < 0)
        return false;
    m_stop = false;
    m_thread = std::thread([this] {
        std::vector<uint8_t> buffer(kMaxDatagram);
        while (!m_stop)
        {
            pollfd fd{m_socket, POLLIN, 0};
            if (poll(&fd, 1, kPollSliceMs) <= 0)
                continue;
            const ssize_t n = recv(m_socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
            // The buffer is reused for the next datagram, so the handler must copy what it wants
            // to keep. Empty datagrams are not reported.
            if (n > 0 && m_handler)
                m_handler(m_user, buffer.data(), static_cast<size_t>(n));
        }
    });
    return true;
}

void UdpPeer::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_socket >= 0)
        close(m_socket);
    m_socket = -1;
}

bool UdpPeer::SendTo(uint16_t port, const uint8_t* data, size_t length)
{
    // Sending from the receiving socket makes Port() the source address, which is what the relay
    // learns and replies to.
    const sockaddr_in to = Loopback(port);
    return sendto(m_socket, data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) ==
           static_cast<ssize_t>(length);
}

} // namespace kestest
