// Loopback echo servers: the destination behind the tunnels under test.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace proxytest {

// Echoes every byte of every TCP connection; optionally sends a greeting first.
class TcpEchoServer
{
public:
    TcpEchoServer();
    ~TcpEchoServer();
    uint16_t Port() const { return m_port; }

private:
    void AcceptLoop();
    static void Echo(int fd);

    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<int> m_clients;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

// Sends every datagram back to its sender.
class UdpEchoServer
{
public:
    UdpEchoServer();
    ~UdpEchoServer();
    uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace proxytest
