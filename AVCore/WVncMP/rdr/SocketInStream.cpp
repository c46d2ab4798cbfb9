#include "rdr/SocketInStream.h"

#include "rdr/Exception.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace rdr {

SocketInStream::SocketInStream(int fd, int timeoutMs, size_t bufferSize)
    : FdInStream(fd, timeoutMs, 1), m_buf(bufferSize ? bufferSize : kDefaultBufferSize)
{
}

bool SocketInStream::fill(size_t* have, bool wait)
{
    for (;;) {
        pollfd pfd{getFd(), POLLIN, 0};
        const int rc = ::poll(&pfd, 1, wait ? getTimeout() : 0);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            throw SystemException("poll", errno);
        }
        if (rc == 0) {
            if (wait)
                throw TimedOut();
            return false;
        }
        const ssize_t n = ::recv(getFd(), m_buf.data() + *have, m_buf.size() - *have, 0);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            throw SystemException("read", errno);
        }
        if (n == 0)
            throw EndOfStream();
        *have += static_cast<size_t>(n);
        return true;
    }
}

size_t SocketInStream::overrun(size_t itemSize, size_t nItems, bool wait)
{
    if (itemSize > m_buf.size())
        throw Exception("SocketInStream overrun: max itemSize exceeded");

    // The unread tail moves to the front of the own buffer and becomes the window.
    size_t have = avail();
    std::memmove(m_buf.data(), getptr(), have);
    setWindow(m_buf.data(), have);

    while (have < itemSize) {
        if (!fill(&have, wait))
            break;
        m_pEnd = m_buf.data() + have;
    }
    if (have < itemSize)
        return 0;
    const size_t n = have / itemSize;
    return n < nItems ? n : nItems;
}

} // namespace rdr
