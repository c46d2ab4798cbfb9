// The bare reference of the relay benchmark: the same moves over raw TCP on loopback, with no
// session layer and no framing, a copy relay between a host and two viewers beside a sender and
// a sink. It shows what relaying to two viewers costs this machine against one plain transfer,
// whatever the project's code adds on top. Each receiver counts what it reads; a viewer also
// copies it into a block, as the share's viewer reassembles what it receives.
#pragma once

#include "SocketUtil.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace barerelay
{

using proxytest::Fd;

// A listening socket on a free loopback port.
class Listener
{
public:
    Listener();
    bool Valid() const { return m_fd.Get() >= 0; }
    uint16_t Port() const { return m_port; }
    Fd Accept() const;

private:
    Fd m_fd;
    uint16_t m_port = 0;
};

// Reads a socket on a thread of its own until it ends, counting the bytes.
class Counter
{
public:
    Counter(Fd socket, bool reassemble);
    ~Counter();
    Counter(const Counter&) = delete;
    Counter& operator=(const Counter&) = delete;
    // Asleep until `bytes` arrived in all; false when the connection ended first.
    bool WaitBytes(uint64_t bytes);

private:
    void Run(bool reassemble);

    Fd m_socket;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    uint64_t m_bytes = 0; // under m_mutex
    bool m_ended = false; // under m_mutex
    std::thread m_thread;
};

// Forwards what the host sends to every viewer: one thread reads the host into a ring, and each
// viewer has a thread of its own that writes from it, as the share's relay sends to its viewers
// side by side. The host is read only as far as the slowest viewer leaves room. Runs until the
// host or a viewer goes.
class CopyRelay
{
public:
    CopyRelay(Fd host, std::vector<Fd> viewers);
    ~CopyRelay();
    CopyRelay(const CopyRelay&) = delete;
    CopyRelay& operator=(const CopyRelay&) = delete;

private:
    void Read();
    void Write(size_t viewer);
    void End();

    Fd m_host;
    std::vector<Fd> m_viewers;
    std::unique_ptr<uint8_t[]> m_ring;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_read = 0;          // bytes put in the ring so far, under m_mutex
    std::vector<uint64_t> m_sent; // each viewer's bytes written so far, under m_mutex
    bool m_ended = false;         // under m_mutex
    std::vector<std::thread> m_threads;
};

} // namespace barerelay
