// Output stream over a file descriptor (socket or pipe), with an optional write time-out.
#pragma once

#include "rdr/OutStream.h"

#include <memory>

namespace rdr {

class FdOutStream : public OutStream
{
public:
    static constexpr size_t kDefaultBufferSize = 16384;

    // timeoutMs -1 means none; bufferSize 0 means kDefaultBufferSize. The descriptor is not
    // owned.
    FdOutStream(int fd, int timeoutMs = -1, size_t bufferSize = 0);
    ~FdOutStream() override;
    FdOutStream(const FdOutStream&) = delete;
    FdOutStream& operator=(const FdOutStream&) = delete;

    void setTimeout(int timeoutMs) { m_nTimeoutMs = timeoutMs; }
    int getFd() const { return m_nFd; }

    void writeBytes(const void* src, size_t length) override;
    size_t length() const override;
    // Writes the pending bytes to the descriptor.
    void flush() override;

protected:
    size_t overrun(size_t itemSize, size_t nItems) override;

    // One write, waiting up to the time-out for the descriptor to become writable; answers the
    // count written. Throws rdr::TimedOut or rdr::SystemException.
    size_t writeWithTimeout(const void* data, size_t length);

    int m_nFd;
    int m_nTimeoutMs;
    size_t m_nBufSize;
    size_t m_nOffset = 0;
    std::unique_ptr<uint8_t[]> m_pStart;

private:
    void writeAll(const uint8_t* data, size_t length);
};

} // namespace rdr
