#include "WVncMP/rdr/ZlibOutStream.h"

#include "WVncMP/rdr/Exception.h"

#include <cstdio>
#include <cstring>
#include <zlib.h>

namespace rdr {

ZlibOutStream::ZlibOutStream(OutStream* underlying, size_t bufferSize, int compressionLevel)
    : m_pUnderlying(underlying), m_nBufSize(bufferSize ? bufferSize : kDefaultBufferSize),
      m_pZs(std::make_unique<z_stream_s>())
{
    std::memset(m_pZs.get(), 0, sizeof(z_stream_s));
    if (deflateInit(m_pZs.get(), compressionLevel) != Z_OK)
        throw Exception("ZlibOutStream: deflateInit failed");
    m_pStart = std::make_unique_for_overwrite<uint8_t[]>(m_nBufSize);
    m_pPtr = m_pStart.get();
    m_pEnd = m_pStart.get() + m_nBufSize;
}

ZlibOutStream::~ZlibOutStream()
{
    try {
        flush();
    } catch (Exception&) {
    }
    deflateEnd(m_pZs.get());
}

size_t ZlibOutStream::length() const
{
    return m_nOffset + static_cast<size_t>(m_pPtr - m_pStart.get());
}

size_t ZlibOutStream::deflatePending(int flushMode)
{
    if (!m_pUnderlying)
        throw Exception("ZlibOutStream: no underlying stream");
    size_t pending = static_cast<size_t>(m_pPtr - m_pStart.get());
    m_pZs->next_in = m_pStart.get();
    m_pZs->avail_in = static_cast<uInt>(pending);
    do {
        m_pUnderlying->check(1);
        uint8_t* out = m_pUnderlying->getptr();
        m_pZs->next_out = out;
        m_pZs->avail_out = static_cast<uInt>(m_pUnderlying->getend() - out);
        int rc = deflate(m_pZs.get(), flushMode);
        // Z_BUF_ERROR only says deflate had nothing to do; it is not a failure.
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw Exception("ZlibOutStream: deflate failed");
        m_pUnderlying->setptr(m_pZs->next_out);
    } while (m_pZs->avail_out == 0 || (flushMode != Z_NO_FLUSH && m_pZs->avail_in != 0));
    return pending - m_pZs->avail_in;
}

namespace {
// A deflate block, whatever deflate makes of it, takes at most its bytes stored plus a header
// of 3 bits, up to 7 bits of padding and 4 bytes of length; a flush adds one empty such block.
constexpr size_t kBlockBytes = 5;
} // namespace

size_t ZlibOutStream::worstUnflushed() const
{
    const size_t raw = length() - m_nFlushedOffset;
    if (raw == 0)
        return 0;
    // deflateBound covers the data in the blocks deflate chooses itself and the stream's
    // header and trailer; every block ended early and the flush add one block each.
    return static_cast<size_t>(deflateBound(m_pZs.get(), static_cast<uLong>(raw))) +
           kBlockBytes * (m_nBlocksEnded + 1);
}

size_t ZlibOutStream::worstCompressed(size_t rawBytes) const
{
    return static_cast<size_t>(deflateBound(m_pZs.get(), static_cast<uLong>(rawBytes))) + 2 * kBlockBytes;
}

void ZlibOutStream::deflateAll(int flushMode)
{
    const size_t pending = static_cast<size_t>(m_pPtr - m_pStart.get());
    deflatePending(flushMode);
    m_nOffset += pending;
    m_pPtr = m_pStart.get();
}

void ZlibOutStream::endBlock()
{
    if (length() == m_nFlushedOffset)
        return;
    deflateAll(Z_BLOCK);
    ++m_nBlocksEnded;
}

void ZlibOutStream::flush()
{
    // What deflate took in an overrun or at a block end is still to be flushed, even when
    // nothing is pending here.
    if (length() == m_nFlushedOffset)
        return;
    deflateAll(Z_SYNC_FLUSH);
    m_nFlushedOffset = m_nOffset;
    m_nBlocksEnded = 0;
}

size_t ZlibOutStream::overrun(size_t itemSize, size_t nItems)
{
    if (itemSize > m_nBufSize)
        throw Exception("ZlibOutStream overrun: max itemSize exceeded");

    while (static_cast<size_t>(m_pEnd - m_pPtr) < itemSize) {
        size_t pending = static_cast<size_t>(m_pPtr - m_pStart.get());
        size_t consumed = deflatePending(Z_NO_FLUSH);
        if (consumed < pending) {
            std::fprintf(stderr, "z out buf not full, but in data not consumed\n");
            std::memmove(m_pStart.get(), m_pStart.get() + consumed, pending - consumed);
            m_nOffset += consumed;
            m_pPtr = m_pStart.get() + (pending - consumed);
        } else {
            m_nOffset += pending;
            m_pPtr = m_pStart.get();
        }
    }

    size_t room = static_cast<size_t>(m_pEnd - m_pPtr) / itemSize;
    return room < nItems ? room : nItems;
}

} // namespace rdr
