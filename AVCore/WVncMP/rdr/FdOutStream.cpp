#include "WVncMP/rdr/FdOutStream.h"

#include "WVncMP/rdr/Exception.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rdr {

namespace {
// Writes from this size on bypass the buffer.
constexpr size_t kMinBulkWrite = 1024;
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

size_t FdOutStream::bufferUsage() const
{
    return m_pending.size() - m_nPendingPos;
}

void FdOutStream::writeAll(const uint8_t* data, size_t length)
{
    if (!m_bBlocking) {
        writeOrKeep(data, length);
        return;
    }
    while (length > 0) {
        size_t n = writeWithTimeout(data, length);
        data += n;
        length -= n;
        m_nOffset += n;
        m_nWritten += n;
    }
}

void FdOutStream::writeOrKeep(const uint8_t* data, size_t length)
{
    // Handed over counts as written for length(), whether it left now or waits.
    m_nOffset += length;
    // Kept bytes go first, so that the order on the wire never changes.
    while (m_nPendingPos < m_pending.size()) {
        const size_t n = writeNow(m_pending.data() + m_nPendingPos, m_pending.size() - m_nPendingPos);
        if (n == 0)
            break;
        m_nPendingPos += n;
    }
    if (m_nPendingPos == m_pending.size()) {
        m_pending.clear();
        m_nPendingPos = 0;
        while (length > 0) {
            const size_t n = writeNow(data, length);
            if (n == 0)
                break;
            data += n;
            length -= n;
        }
    }
    if (length > 0) {
        // Written-off bytes at the front are dropped before the buffer grows.
        if (m_nPendingPos > 0 && m_nPendingPos >= m_pending.size() / 2) {
            m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(m_nPendingPos));
            m_nPendingPos = 0;
        }
        m_pending.insert(m_pending.end(), data, data + length);
    }
}

size_t FdOutStream::writeNow(const uint8_t* data, size_t length)
{
    for (;;) {
        ssize_t n = ::send(m_nFd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == ENOTSOCK) {
            pollfd pfd{m_nFd, POLLOUT, 0};
            if (::poll(&pfd, 1, 0) <= 0)
                return 0;
            n = ::write(m_nFd, data, length);
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return 0;
            throw SystemException("write", errno);
        }
        m_nWritten += static_cast<size_t>(n);
        return static_cast<size_t>(n);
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
    if (length < kMinBulkWrite) {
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
