#include "WVncMP/rdr/FdInStream.h"

#include "WVncMP/rdr/Exception.h"

#include <cstring>
#include <unistd.h>

namespace rdr {

namespace {
// Bulk reads from this size on copy the window in one go.
constexpr size_t kMinBulkRead = 1024;
} // namespace

FdInStream::FdInStream(int fd, int timeoutMs, size_t bufferSize, bool closeWhenDone)
    : m_nFd(fd), m_bCloseWhenDone(closeWhenDone), m_nTimeoutMs(timeoutMs),
      m_nBufSize(bufferSize ? bufferSize : kDefaultBufferSize),
      m_pStart(std::make_unique_for_overwrite<uint8_t[]>(m_nBufSize))
{
    m_pWindowStart = m_pPtr = m_pEnd = m_pStart.get();
}

FdInStream::~FdInStream()
{
    if (m_bCloseWhenDone && m_nFd >= 0)
        ::close(m_nFd);
}

size_t FdInStream::pos() const
{
    return m_nOffset + static_cast<size_t>(m_pPtr - m_pWindowStart);
}

void FdInStream::setWindow(const uint8_t* data, size_t length)
{
    m_nOffset += static_cast<size_t>(m_pPtr - m_pWindowStart);
    m_pWindowStart = m_pPtr = data;
    m_pEnd = data + length;
}

size_t FdInStream::overrun(size_t itemSize, size_t nItems, bool)
{
    if (itemSize > m_nBufSize)
        throw Exception("FdInStream overrun: max itemSize exceeded");

    // Keep the unread tail in the own buffer; it is shorter than itemSize, so it fits.
    size_t unread = static_cast<size_t>(m_pEnd - m_pPtr);
    m_nOffset += static_cast<size_t>(m_pPtr - m_pWindowStart);
    std::memmove(m_pStart.get(), m_pPtr, unread);
    m_pWindowStart = m_pPtr = m_pStart.get();
    m_pEnd = m_pStart.get() + unread;

    // No more input arrives through this stream; the block handed in was all there is.
    if (unread < itemSize)
        return 0;
    size_t n = unread / itemSize;
    return n < nItems ? n : nItems;
}

void FdInStream::readBytes(void* dst, size_t length)
{
    if (length < kMinBulkRead || avail() < length) {
        InStream::readBytes(dst, length);
        return;
    }
    std::memcpy(dst, m_pPtr, length);
    m_pPtr += length;
}

} // namespace rdr
