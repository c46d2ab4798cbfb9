// The RFB output of a desktop share: everything written until a flush is collected in one
// buffer and handed to the share's framing as one block, so each RFB message or update the
// writer ends with a flush travels as one block. The buffer never flushes for room: it grows to
// whatever one update needs (the framing refuses a block past its own limit).
#pragma once

#include "WVncMP/rdr/FdOutStream.h"

#include <cstddef>

namespace vncmp {
class CVncMPMsgProcessor;
}

namespace vnchost {

class CVNCHostOutStream : public rdr::FdOutStream
{
public:
    // The processor is not owned and must outlive the stream.
    CVNCHostOutStream(vncmp::CVncMPMsgProcessor* processor, size_t bufferSize);

    // Writes the bytes since the last flush as one block and starts the buffer again.
    void flush() override;
    // Bytes written since the last flush.
    size_t length() const override;
    // Always through the buffer: the base writes long runs straight to its descriptor.
    void writeBytes(const void* src, size_t length) override;

    size_t BufferSize() const { return m_nBufSize; }
    // Later flushes go nowhere: for a connection whose share has closed.
    void Detach() { m_pProcessor = nullptr; }

protected:
    // Grows the buffer by itemSize x nItems, keeping what was written, and logs it.
    size_t overrun(size_t itemSize, size_t nItems) override;

private:
    vncmp::CVncMPMsgProcessor* m_pProcessor;
};

} // namespace vnchost
