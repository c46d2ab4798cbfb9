// Decompresses a block of compressed bytes taken from an underlying input stream. The zlib
// state carries over from block to block (one stream per RFB connection and encoding).
#pragma once

#include "WVncMP/rdr/InStream.h"

#include <memory>

struct z_stream_s;

namespace rdr {

class ZlibInStream : public InStream
{
public:
    static constexpr size_t kDefaultBufferSize = 16384;

    explicit ZlibInStream(size_t bufferSize = 0);
    ~ZlibInStream() override;
    ZlibInStream(const ZlibInStream&) = delete;
    ZlibInStream& operator=(const ZlibInStream&) = delete;

    // The next compressedLength bytes of underlying belong to this stream; empties the window.
    void setUnderlying(InStream* underlying, size_t compressedLength);

    // Empties the window, consumes (and discards) what is still due of the current block and
    // forgets the underlying stream.
    void reset();

    size_t pos() const override;

protected:
    size_t overrun(size_t itemSize, size_t nItems, bool wait) override;

private:
    // One inflate step into the free space after the window; false when no compressed byte
    // is available.
    bool decompress(bool wait);

    InStream* m_pUnderlying = nullptr;
    size_t m_nBufSize;
    size_t m_nOffset = 0;
    size_t m_nBytesIn = 0;
    std::unique_ptr<z_stream_s> m_pZs;
    std::unique_ptr<uint8_t[]> m_pStart;
};

} // namespace rdr
