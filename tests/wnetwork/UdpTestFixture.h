// A started UDP manager over the library's shared state, and plain UDP peers on loopback.
#pragma once

#include "TransportTestUtil.h"

#include "wnetwork/udp/eventudpmanager.h"

#include <map>

namespace transporttest {

// A plain UDP socket bound to 127.0.0.1 on an ephemeral port.
class PlainUdp
{
public:
    PlainUdp()
    {
        m_fd = Fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        // The port stays 0, so bind lets the kernel choose one, and getsockname then tells which.
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = Loopback();
        bind(m_fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        socklen_t length = sizeof(addr);
        getsockname(m_fd.Get(), reinterpret_cast<sockaddr*>(&addr), &length);
        m_port = ntohs(addr.sin_port);
        // 4194304 bytes, so that a burst is less likely to be dropped before the test reads it;
        // the kernel may grant less.
        const int size = 4 << 20;
        setsockopt(m_fd.Get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    }
    uint16_t Port() const { return m_port; }
    int Get() const { return m_fd.Get(); }

    // The port is in host byte order but the address is already in network order, as Loopback()
    // returns it. True means the kernel took the whole datagram, not that it arrived.
    bool SendTo(uint16_t port, const std::string& data, uint32_t ip = Loopback())
    {
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = ip;
        to.sin_port = htons(port);
        return sendto(m_fd.Get(), data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to),
                      sizeof(to)) == static_cast<ssize_t>(data.size());
    }
    // One datagram within timeoutMs, or false; the sender's port when asked.
    bool Recv(std::string* data, int timeoutMs = 2000, uint16_t* fromPort = nullptr,
              uint32_t* fromIP = nullptr)
    {
        pollfd p = {m_fd.Get(), POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return false;
        // Larger than any UDP payload over IPv4 (65507 bytes), so nothing is cut off.
        char buffer[65536];
        sockaddr_in from = {};
        socklen_t length = sizeof(from);
        const ssize_t n = recvfrom(m_fd.Get(), buffer, sizeof(buffer), 0,
                                   reinterpret_cast<sockaddr*>(&from), &length);
        // Zero is not an error here: an empty datagram is valid and gives true with empty data.
        if (n < 0)
            return false;
        data->assign(buffer, static_cast<size_t>(n));
        if (fromPort)
            *fromPort = ntohs(from.sin_port);
        // Left in network order, so it can be compared with Loopback() directly.
        if (fromIP)
            *fromIP = from.sin_addr.s_addr;
        return true;
    }

    // Datagrams arriving from now on carry the time the kernel queued them on the socket.
    void EnableTimestamps()
    {
        const int on = 1;
        setsockopt(m_fd.Get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on));
    }
    // One datagram and its arrival time (system clock, in us), once EnableTimestamps has run
    // before it arrived: unlike the time it is read, that does not depend on when this thread
    // gets to run.
    bool RecvStamped(std::string* data, uint64_t* stampUs, int timeoutMs = 2000)
    {
        pollfd p = {m_fd.Get(), POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return false;
        char buffer[65536];
        char control[256];
        iovec io = {buffer, sizeof(buffer)};
        msghdr message = {};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        // This is the room offered; recvmsg replaces it with the length used, which the walk below
        // relies on.
        message.msg_controllen = sizeof(control);
        const ssize_t n = recvmsg(m_fd.Get(), &message, 0);
        if (n < 0)
            return false;
        data->assign(buffer, static_cast<size_t>(n));
        *stampUs = 0;
        // Control messages of other kinds are passed over.
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS)
            {
                timespec ts;
                // Copied instead of read through a cast pointer, since the control data need not
                // be aligned for a timespec. Seconds and nanoseconds then become microseconds: 5 s
                // and 2500 ns give 5000002.
                std::memcpy(&ts, CMSG_DATA(c), sizeof(ts));
                *stampUs = static_cast<uint64_t>(ts.tv_sec) * 1000000 +
                           static_cast<uint64_t>(ts.tv_nsec) / 1000;
            }
        }
        // Zero stands for a missing stamp. The datagram has been consumed and stored in data even
        // when this returns false.
        return *stampUs != 0;
    }

private:
    Fd m_fd;
    uint16_t m_port = 0;
};

// A UDP port nobody uses right now.
inline uint16_t UnusedUdpPort()
{
    // The probe's socket closes on return, so another process can take the port before the caller
    // binds it; Create retries for that reason.
    PlainUdp probe;
    return probe.Port();
}

class UdpTest : public NetworkTest
{
protected:
    void SetUp() override
    {
        // Must come first, because the manager is started with the allocator and timer manager
        // that the shared state provides.
        NetworkTest::SetUp();
        m_udp = std::make_unique<WNET_NETWORK::CEventUdpManager>();
        ASSERT_EQ(m_udp->Start(WNET_NETWORK::CGlobalConfig::GetMemoryAllocator(),
                               WNET_NETWORK::CGlobalConfig::GetTimerManager(), MaxSockets()),
                  WNET_OK);
        m_target = m_sink.Target();
    }
    void TearDown() override
    {
        // The manager goes before the base clears the shared state it was started with.
        m_udp.reset();
        NetworkTest::TearDown();
    }
    // Called from SetUp, after construction, so a derived fixture can override it to get a pool of
    // another size.
    virtual uint32_t MaxSockets() const { return 100; }

    // A library socket bound to 127.0.0.1 on a free port.
    uint32_t Create(bool asyncSend = false, uint16_t* portOut = nullptr, uint32_t ip = Loopback())
    {
        // Every attempt probes a new port, since the previous one may have been taken in between.
        // After 20 failures the answer is 0, which is no valid id.
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            const uint16_t port = UnusedUdpPort();
            if (const uint32_t id = m_udp->CreateUdpSock(ip, port, asyncSend, &m_target, nullptr))
            {
                if (portOut)
                    *portOut = port;
                return id;
            }
        }
        return 0;
    }

    // Events pile up per socket over the whole test, and the returned reference is to that store.
    // A test that wants to see only new events clears it first.
    std::vector<Event>& Pump(uint32_t id)
    {
        Drain([&] { return m_udp->PopupMsg(id, 0); }, &m_events[id]);
        return m_events[id];
    }
    bool WaitCount(uint32_t id, uint32_t code, size_t count, int timeoutMs = 5000)
    {
        // Counts everything collected so far and not just new arrivals: after three events,
        // waiting for one more means asking for four.
        return WaitUntil([&] { return CountCode(Pump(id), code) >= count; }, timeoutMs);
    }
    void SetIntOpt(uint32_t id, uint32_t option, int value)
    {
        int length = 4;
        EXPECT_EQ(m_udp->SetSockOpt(id, option, &value, &length), WNET_OK);
    }
    int GetIntOpt(uint32_t id, uint32_t option)
    {
        int value = 0, length = 4;
        EXPECT_EQ(m_udp->GetSockOpt(id, option, &value, &length), WNET_OK);
        return value;
    }

    // Declared before the manager and so destroyed after it, because the target handed to each
    // socket points at this sink.
    NotifySink m_sink;
    WBASE_NOTIFY m_target = {};
    std::unique_ptr<WNET_NETWORK::CEventUdpManager> m_udp;
    std::map<uint32_t, std::vector<Event>> m_events;
};

} // namespace transporttest
