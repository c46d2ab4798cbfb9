/*
 * Echoes TCP and UDP traffic on loopback from threads started in the constructors. For TCP, one
 * thread accepts connections and gives each a thread of its own, which returns what it reads until
 * the peer closes or a call fails. For UDP, a single thread reads and answers. The destructors set
 * m_stop and join the threads before closing the sockets those threads poll.
 */
#include "EchoServer.h"

#include "SocketUtil.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace proxytest {

TcpEchoServer::TcpEchoServer()
{
    m_listen = ListenLoopback(&m_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

TcpEchoServer::~TcpEchoServer()
{
    m_stop = true;
    // Joined first, so that m_threads no longer grows while the loop below walks it without the
    // lock.
    m_acceptor.join();
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (int fd : m_clients)
            shutdown(fd, SHUT_RDWR);
    }
    for (auto& thread : m_threads)
        thread.join();
    close(m_listen);
}

void TcpEchoServer::AcceptLoop()
{
    while (!m_stop)
    {
        pollfd entry{m_listen, POLLIN, 0};
        // The 50 ms limit lets the loop notice m_stop even when no client comes.
        if (poll(&entry, 1, 50) <= 0)
            continue;
        const int fd = accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> guard(m_mutex);
        m_clients.push_back(fd);
        m_threads.emplace_back([fd] { Echo(fd); });
    }
}

void TcpEchoServer::Echo(int fd)
{
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0 || !SendAll(fd, buffer, static_cast<size_t>(n)))
            break;
    }
    close(fd);
}

UdpEchoServer::UdpEchoServer()
{
    m_fd = BindUdpLoopback(&m_port);
    m_thread = std::thread([this] {
        char buffer[2048];
        while (!m_stop)
        {
            pollfd entry{m_fd, POLLIN, 0};
            if (poll(&entry, 1, 50) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t fromLength = sizeof(from);
            const ssize_t n = recvfrom(m_fd, buffer, sizeof(buffer), 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
            // An empty datagram gets no answer; one longer than the buffer comes back cut to 2048
            // bytes.
            if (n > 0)
                sendto(m_fd, buffer, static_cast<size_t>(n), 0,
                       reinterpret_cast<const sockaddr*>(&from), fromLength);
        }
    });
}

UdpEchoServer::~UdpEchoServer()
{
    m_stop = true;
    m_thread.join();
    close(m_fd);
}

} // namespace proxytest
