#include "rdr/FdOutStream.h"

#include "rdr/Exception.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rdr {

namespace {
// Writes from this size on bypass the buffer.
constexpr size_t kMinBulkSize = 1024;
} // namespace

FdOutStream::FdOutStream(int fd, int timeoutMs, size_t bufferSize)
    : m_nFd(fd), m_nTimeoutMs(timeoutMs), m_nBufSize(bufferSize ? bufferSize : kDefaultBufferSize),
      m_pStart(std::make_unique_for_overwrite<uint8_t[]>(m_nBufSize))
{
    m_pPtr = m_pStart.get();
    m_pEnd = m_pStart.get() + m_nBufSize;
}

// Pending bytes are not written here: a stream whose owner has gone away must not block the
// destructor on a dead peer.
FdOutStream::~FdOutStream() = default;

size_t FdOutStream::length() const
{
    return m_nOffset + static_cast<size_t>(m_pPtr - m_pStart.get());
}

void FdOutStream::writeAll(const uint8_t* data, size_t length)
{
    while (length > 0) {
        size_t n = writeWithTimeout(data, length);
        data += n;
        length -= n;
        m_nOffset += n;
    }
}

void FdOutStream::flush()
{
    uint8_t* start = m_pStart.get();
    size_t pending = static_cast<size_t>(m_pPtr - start);
    // The window is emptied before writing so that a failed write leaves no half-sent bytes
    // to be sent twice.
    m_pPtr = start;
    writeAll(start, pending);
}

void FdOutStream::writeBytes(const void* src, size_t length)
{
    if (length < kMinBulkSize) {
        OutStream::writeBytes(src, length);
        return;
    }
    flush();
    writeAll(static_cast<const uint8_t*>(src), length);
}

size_t FdOutStream::overrun(size_t itemSize, size_t nItems)
{
    if (itemSize > m_nBufSize)
        throw Exception("FdOutStream overrun: max itemSize exceeded");
    flush();
    size_t n = static_cast<size_t>(m_pEnd - m_pPtr) / itemSize;
    return n < nItems ? n : nItems;
}

size_t FdOutStream::writeWithTimeout(const void* data, size_t length)
{
    for (;;) {
        // poll rather than select: select cannot watch descriptors above FD_SETSIZE.
        pollfd pfd{m_nFd, POLLOUT, 0};
        int rc = ::poll(&pfd, 1, m_nTimeoutMs);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            throw SystemException("select", errno);
        }
        if (rc == 0)
            throw TimedOut("Timed out");

        ssize_t n;
        do {
            // MSG_NOSIGNAL: a closed peer yields EPIPE instead of killing the process.
            n = ::send(m_nFd, data, length, MSG_NOSIGNAL);
            if (n < 0 && errno == ENOTSOCK)
                n = ::write(m_nFd, data, length);
        } while (n < 0 && errno == EINTR);

        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            throw SystemException("write", errno);
        }
        return static_cast<size_t>(n);
    }
}

} // namespace rdr
