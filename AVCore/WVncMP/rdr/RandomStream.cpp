/*
 * Serves random bytes from a fixed buffer, which overrun() tops up to its full size when a read
 * needs more than is left.
 */
#include "WVncMP/rdr/RandomStream.h"

#include "WVncMP/rdr/Exception.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace rdr {

RandomStream::RandomStream()
{
    m_pPtr = m_pEnd = m_buf;
}

size_t RandomStream::pos() const
{
    return m_nOffset + static_cast<size_t>(m_pPtr - m_buf);
}

size_t RandomStream::overrun(size_t itemSize, size_t nItems, bool)
{
    if (itemSize > kBufferSize)
        throw Exception("RandomStream overrun: max itemSize exceeded");

    size_t unread = static_cast<size_t>(m_pEnd - m_pPtr);
    // The offset takes in the bytes already read before the pointer goes back to the front, so
    // pos() does not jump.
    m_nOffset += static_cast<size_t>(m_pPtr - m_buf);
    std::memmove(m_buf, m_pPtr, unread);
    m_pPtr = m_buf;

    // getrandom may return fewer bytes than asked (signals, requests above 256 bytes).
    size_t filled = unread;
    while (filled < kBufferSize) {
        ssize_t n = ::getrandom(m_buf + filled, kBufferSize - filled, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Bytes fetched before the failure stay in the window and can still be read.
            m_pEnd = m_buf + filled;
            throw SystemException("RandomStream: getrandom failed", errno);
        }
        filled += static_cast<size_t>(n);
    }
    m_pEnd = m_buf + filled;

    size_t n = filled / itemSize;
    return n < nItems ? n : nItems;
}

} // namespace rdr
