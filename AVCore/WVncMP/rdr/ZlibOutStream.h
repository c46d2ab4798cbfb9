// Compresses everything written to it into an underlying output stream. flush() ends with a
// sync flush so the peer can decompress all bytes written so far; the dictionary is kept, so
// later data still compresses against earlier data (the peer's inflater runs on as well).
#pragma once

#include "WVncMP/rdr/OutStream.h"

#include <memory>

struct z_stream_s;

namespace rdr {

class ZlibOutStream : public OutStream
{
public:
    static constexpr size_t kDefaultBufferSize = 16384;

    // bufferSize 0 means kDefaultBufferSize; compressionLevel as zlib's (-1 = zlib's default).
    explicit ZlibOutStream(OutStream* underlying = nullptr, size_t bufferSize = 0,
                           int compressionLevel = -1);
    ~ZlibOutStream() override;
    ZlibOutStream(const ZlibOutStream&) = delete;
    ZlibOutStream& operator=(const ZlibOutStream&) = delete;

    void setUnderlying(OutStream* underlying) { m_pUnderlying = underlying; }

    size_t length() const override;
    // Does nothing when nothing was written since the last flush.
    void flush() override;
    // Ends the deflate block here, so what follows gets Huffman codes of its own. Adds no
    // marker; the peer can decompress the data only after the next flush().
    void endBlock();

    // Most bytes that what was written since the last flush can add to the underlying
    // stream, counting what deflate already wrote of it and the flush; 0 for nothing.
    size_t worstUnflushed() const;
    // Most bytes that `rawBytes` more can add, as a block of their own, flush included.
    size_t worstCompressed(size_t rawBytes) const;

protected:
    size_t overrun(size_t itemSize, size_t nItems) override;

private:
    // Runs deflate over the pending bytes into the underlying stream's window until deflate
    // leaves output space over; answers the number of input bytes consumed.
    size_t deflatePending(int flushMode);
    // Deflates all pending bytes with a flush mode that consumes them all; empties the window.
    void deflateAll(int flushMode);

    OutStream* m_pUnderlying;
    size_t m_nBufSize;
    size_t m_nOffset = 0;
    size_t m_nFlushedOffset = 0; // length() at the last flush
    size_t m_nBlocksEnded = 0;   // endBlock() calls since the last flush
    std::unique_ptr<z_stream_s> m_pZs;
    std::unique_ptr<uint8_t[]> m_pStart;
};

} // namespace rdr
