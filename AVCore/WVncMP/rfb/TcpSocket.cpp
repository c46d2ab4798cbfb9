/*
 * Wraps IPv4 stream sockets in objects that own their descriptors. Connecting and accepting both
 * end in a TcpSocket, which builds its two streams on the one descriptor and closes it on
 * destruction. Failed system calls throw with the errno value, except in the peer queries, which
 * return an empty address or port 0.
 */
#include "WVncMP/rfb/TcpSocket.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/SocketInStream.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace network {

namespace {
sockaddr_in ipv4Address(const char* address, int port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    // Takes dotted-decimal text only; a host name such as "localhost" is not resolved and throws.
    if (::inet_pton(AF_INET, address, &sa.sin_addr) != 1)
        throw rdr::Exception("invalid IPv4 address");
    return sa;
}

// Bytes written in one go: a full-frame update of raw pixels leaves in a quarter of the
// writes the streams' usual 16 KiB would take, and the peer wakes a quarter as often.
constexpr size_t kSendWindow = 65536;

int newSocket()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw rdr::SystemException("socket", errno);
    return fd;
}
} // namespace

TcpSocket::TcpSocket(int fd)
    : Socket(std::make_unique<rdr::SocketInStream>(fd),
             std::make_unique<rdr::FdOutStream>(fd, -1, kSendWindow)),
      m_nFd(fd)
{
    // Messages are flushed whole; small ones must not wait for more.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

TcpSocket::~TcpSocket()
{
    ::close(m_nFd);
}

std::unique_ptr<TcpSocket> TcpSocket::connect(const char* host, int port)
{
    // Parsed before the socket is opened, so a bad address throws while there is no descriptor to
    // close.
    const sockaddr_in sa = ipv4Address(host, port);
    const int fd = newSocket();
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) < 0) {
        // Saved first because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        throw rdr::SystemException("connect", err);
    }
    return std::make_unique<TcpSocket>(fd);
}

std::string TcpSocket::getPeerAddress()
{
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    // Fails once the socket is no longer connected; getPeerPort then gives 0 as well, and the
    // endpoint reads "::0".
    if (::getpeername(m_nFd, reinterpret_cast<sockaddr*>(&sa), &len) < 0)
        return "";
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof(text));
    return text;
}

int TcpSocket::getPeerPort()
{
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    if (::getpeername(m_nFd, reinterpret_cast<sockaddr*>(&sa), &len) < 0)
        return 0;
    return ntohs(sa.sin_port);
}

// Ends both directions and wakes a blocked read, but the descriptor stays open until the
// destructor, so its number cannot be reused meanwhile.
void TcpSocket::doShutdown()
{
    ::shutdown(m_nFd, SHUT_RDWR);
}

TcpListener::TcpListener(const char* address, int port) : m_nFd(newSocket())
{
    // Lets bind succeed while earlier connections on the port linger in TIME_WAIT.
    int one = 1;
    ::setsockopt(m_nFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    const sockaddr_in sa = ipv4Address(address, port);
    if (::bind(m_nFd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) < 0 ||
        ::listen(m_nFd, 8) < 0) {
        const int err = errno;
        ::close(m_nFd);
        throw rdr::SystemException("listen", err);
    }
}

TcpListener::~TcpListener()
{
    ::close(m_nFd);
}

int TcpListener::getPort() const
{
    // Asks the system for the bound port, since the constructor may have been given 0.
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    ::getsockname(m_nFd, reinterpret_cast<sockaddr*>(&sa), &len);
    return ntohs(sa.sin_port);
}

std::unique_ptr<TcpSocket> TcpListener::accept()
{
    for (;;) {
        const int fd = ::accept4(m_nFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            return std::make_unique<TcpSocket>(fd);
        // A signal that interrupts the wait only restarts it.
        if (errno != EINTR)
            throw rdr::SystemException("accept", errno);
    }
}

} // namespace network
