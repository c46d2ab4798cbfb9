// A UDP relay on 127.0.0.1 that stands in for a media server between two peers: what peer A
// sends to the relay goes to peer B through one LossyLink, and the other way through another.
// Each peer is learned from the first datagram it sends, so a peer must speak first (a sender's
// first data unit, a receiver's first probe or report) or be named with SetPeer. The relay runs
// its own thread on the monotonic millisecond clock.
#pragma once

#include "LossyLink.h"

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace kestest {

class LossyUdpRelay
{
public:
    enum Side
    {
        kSideA = 0,
        kSideB = 1
    };

    // aToB and bToA: the impairments of each direction.
    LossyUdpRelay(const LossProfile& aToB, const LossProfile& bToA);
    ~LossyUdpRelay();
    LossyUdpRelay(const LossyUdpRelay&) = delete;
    LossyUdpRelay& operator=(const LossyUdpRelay&) = delete;

    // Binds the two ports and starts the thread; false on a socket error.
    bool Start();
    void Stop();

    // The port a peer of the side sends to.
    uint16_t Port(Side side) const { return m_port[side]; }
    void SetPeer(Side side, uint16_t port);

    uint64_t Forwarded(Side from) const { return m_forwarded[from].load(); }
    uint64_t Dropped(Side from);

private:
    void Run();

    int m_socket[2] = {-1, -1};
    uint16_t m_port[2] = {0, 0};
    std::mutex m_lock; // guards the links and the peers
    LossyLink m_link[2]; // indexed by the sending side
    sockaddr_in m_peer[2] = {};
    bool m_havePeer[2] = {false, false};
    std::atomic<uint64_t> m_forwarded[2] = {0, 0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A UDP socket on 127.0.0.1 with a receive thread that hands every datagram to a handler.
class UdpPeer
{
public:
    using Handler = void (*)(void* user, const uint8_t* data, size_t length);

    UdpPeer() = default;
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool Start(Handler handler, void* user);
    void Stop();
    uint16_t Port() const { return m_port; }
    // Sends to 127.0.0.1:port.
    bool SendTo(uint16_t port, const uint8_t* data, size_t length);

private:
    int m_socket = -1;
    uint16_t m_port = 0;
    Handler m_handler = nullptr;
    void* m_user = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The millisecond clock the relay runs on (CLOCK_MONOTONIC, 32 bits).
uint32_t RelayNowMs();

} // namespace kestest
