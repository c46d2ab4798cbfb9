// Input stream for a descriptor-backed connection. It never reads the descriptor itself: its
// owner (the desktop-share session) points the window at each received block, and every block
// holds whole protocol messages, so readers never wait. Reading past the block throws
// rdr::EndOfStream.
#pragma once

#include "WVncMP/rdr/InStream.h"

#include <memory>

namespace rdr {

class FdInStream : public InStream
{
public:
    static constexpr size_t kDefaultBufferSize = 8192;

    // timeoutMs -1 means none; bufferSize 0 means kDefaultBufferSize.
    FdInStream(int fd, int timeoutMs = -1, size_t bufferSize = 0, bool closeWhenDone = false);
    ~FdInStream() override;
    FdInStream(const FdInStream&) = delete;
    FdInStream& operator=(const FdInStream&) = delete;

    void setTimeout(int timeoutMs) { m_nTimeoutMs = timeoutMs; }
    int getTimeout() const { return m_nTimeoutMs; }
    int getFd() const { return m_nFd; }

    void readBytes(void* dst, size_t length) override;
    size_t pos() const override;

    // Message-at-a-time reading, for a server that serves many peers from one thread and must
    // never wait for one of them. While on, a read that needs bytes that have not arrived
    // throws rdr::WouldBlock instead of waiting; the bytes from the last beginMessage() on are
    // kept, so the owner can rewindMessage() and try the whole message again when more has
    // arrived. maxMessage bounds what one message may make the stream hold (0 turns the mode
    // off). Blocks handed in whole (this class) never leave a message incomplete, so here the
    // calls do nothing; a stream that reads its descriptor itself overrides them.
    virtual void setMessageMode(size_t maxMessage) { (void)maxMessage; }
    virtual void beginMessage() {}
    virtual void rewindMessage() {}
    // After a rewind: true while the bytes the message was known to need have not all
    // arrived, so that reading it again would only fail again.
    virtual bool messageIncomplete() { return false; }

protected:
    size_t overrun(size_t itemSize, size_t nItems, bool wait) override;

    // Makes the window the given block (kept alive by the caller until the next block); any
    // unread bytes of the previous window are dropped.
    void setWindow(const uint8_t* data, size_t length);

private:
    int m_nFd;
    bool m_bCloseWhenDone;
    int m_nTimeoutMs;
    size_t m_nBufSize;
    size_t m_nOffset = 0;
    std::unique_ptr<uint8_t[]> m_pStart;
    // Base of the current window: the own buffer or the block handed in by setWindow.
    const uint8_t* m_pWindowStart;
};

} // namespace rdr
