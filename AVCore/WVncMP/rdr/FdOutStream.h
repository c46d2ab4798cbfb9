// Output stream over a file descriptor (socket or pipe), with an optional write time-out.
#pragma once

#include "WVncMP/rdr/OutStream.h"

#include <memory>
#include <vector>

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
    // Writes the pending bytes to the descriptor. Without blocking, writes what the
    // descriptor takes now and keeps the rest for the next flush.
    void flush() override;

    // A server serving many peers from one thread must never wait for one that stops
    // reading: without blocking, nothing waits and nothing times out here; the owner watches
    // bufferUsage() and bytesWritten() and decides when a peer has stalled.
    void setBlocking(bool blocking) { m_bBlocking = blocking; }
    bool isBlocking() const { return m_bBlocking; }
    // Bytes flushed but not yet taken by the descriptor.
    size_t bufferUsage() const;
    // Bytes the descriptor has taken since the stream was made.
    size_t bytesWritten() const { return m_nWritten; }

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
    // Non-blocking: writes what the descriptor takes of the kept bytes, then of data, and
    // keeps the rest of data behind them.
    void writeOrKeep(const uint8_t* data, size_t length);
    // One write that never waits; 0 when the descriptor takes nothing now.
    size_t writeNow(const uint8_t* data, size_t length);

    bool m_bBlocking = true;
    size_t m_nWritten = 0;
    std::vector<uint8_t> m_pending;
    size_t m_nPendingPos = 0;
};

} // namespace rdr
