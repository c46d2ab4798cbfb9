// Input stream over a connected socket that reads the descriptor itself, for running an RFB
// connection over TCP. A read that needs more bytes than have arrived blocks until they come
// (within the stream's time-out); check() without waiting takes only what has arrived. The
// peer closing the connection is rdr::EndOfStream, waiting or not, so an owner polling the
// socket always learns of it. In message mode (the server's) nothing ever waits: an incomplete
// message is kept until the rest arrives.
#pragma once

#include "WVncMP/rdr/FdInStream.h"

#include <vector>

namespace rdr {

class SocketInStream : public FdInStream
{
public:
    // The descriptor is not owned. bufferSize 0 means FdInStream::kDefaultBufferSize.
    explicit SocketInStream(int fd, int timeoutMs = -1, size_t bufferSize = 0);

    void setMessageMode(size_t maxMessage) override;
    void beginMessage() override;
    void rewindMessage() override;
    // Ends the message in progress: only the last step of a message may discard.
    void discard(size_t length) override;
    void expect(size_t length) override;
    bool messageIncomplete() override;

    // Bytes kept for the buffer, the message in progress included (for tests of the bound).
    size_t bufferSize() const { return m_buf.size(); }

protected:
    size_t overrun(size_t itemSize, size_t nItems, bool wait) override;

private:
    // Reads what the socket offers into the buffer after the first `have` bytes; false when
    // nothing arrived without waiting. Throws rdr::TimedOut, rdr::EndOfStream or
    // rdr::SystemException.
    bool fill(size_t* have, bool wait);

    std::vector<uint8_t> m_buf;
    // Message mode: the bound of one message (0: mode off), where the message in progress
    // starts, and how much of a discarded message is still to come.
    size_t m_nMaxMessage = 0;
    const uint8_t* m_pMark = nullptr;
    size_t m_nDiscard = 0;
    // Bytes from the mark the message is known to need, learnt when it was found incomplete.
    size_t m_nNeeded = 0;
    bool m_bRetry = false;
};

} // namespace rdr
