// Input stream over a connected socket that reads the descriptor itself, for running an RFB
// connection over TCP. A read that needs more bytes than have arrived blocks until they come
// (within the stream's time-out); check() without waiting takes only what has arrived. The
// peer closing the connection is rdr::EndOfStream, waiting or not, so an owner polling the
// socket always learns of it.
#pragma once

#include "rdr/FdInStream.h"

#include <vector>

namespace rdr {

class SocketInStream : public FdInStream
{
public:
    // The descriptor is not owned. bufferSize 0 means FdInStream::kDefaultBufferSize.
    explicit SocketInStream(int fd, int timeoutMs = -1, size_t bufferSize = 0);

protected:
    size_t overrun(size_t itemSize, size_t nItems, bool wait) override;

private:
    // Reads what the socket offers into the buffer after the first `have` bytes; false when
    // nothing arrived without waiting. Throws rdr::TimedOut, rdr::EndOfStream or
    // rdr::SystemException.
    bool fill(size_t* have, bool wait);

    std::vector<uint8_t> m_buf;
};

} // namespace rdr
