/*
 * Inflates a compressed block straight from the underlying stream's window into a buffer of its
 * own, from which readers take the result. overrun() repeats decompress() until one item is whole.
 * m_nBytesIn counts the compressed bytes still due, so nothing behind the block is consumed.
 * setUnderlying() must come before the first read, and reset() leaves the inflate state as it is
 * for the next block.
 */
#include "WVncMP/rdr/ZlibInStream.h"

#include "WVncMP/rdr/Exception.h"

#include <cstring>
#include <zlib.h>

namespace rdr {

ZlibInStream::ZlibInStream(size_t bufferSize)
    : m_nBufSize(bufferSize ? bufferSize : kDefaultBufferSize), m_pZs(std::make_unique<z_stream_s>())
{
    // Zeroed zalloc and zfree select zlib's default allocators.
    std::memset(m_pZs.get(), 0, sizeof(z_stream_s));
    if (inflateInit(m_pZs.get()) != Z_OK)
        throw Exception("ZlibInStream: inflateInit failed");
    m_pStart = std::make_unique_for_overwrite<uint8_t[]>(m_nBufSize);
    m_pPtr = m_pEnd = m_pStart.get();
}

ZlibInStream::~ZlibInStream()
{
    inflateEnd(m_pZs.get());
}

void ZlibInStream::setUnderlying(InStream* underlying, size_t compressedLength)
{
    m_pUnderlying = underlying;
    m_nBytesIn = compressedLength;
    // Only bytes already read count in pos(); unread ones are dropped uncounted.
    m_nOffset += static_cast<size_t>(m_pPtr - m_pStart.get());
    m_pPtr = m_pEnd = m_pStart.get();
}

size_t ZlibInStream::pos() const
{
    return m_nOffset + static_cast<size_t>(m_pPtr - m_pStart.get());
}

void ZlibInStream::reset()
{
    m_nOffset += static_cast<size_t>(m_pPtr - m_pStart.get());
    m_pPtr = m_pEnd = m_pStart.get();
    if (!m_pUnderlying)
        return;
    // A block cut short must not spin here: stop when no compressed byte is left to take.
    while (m_nBytesIn > 0 && decompress(false))
        m_pPtr = m_pEnd = m_pStart.get();
    m_pUnderlying = nullptr;
}

bool ZlibInStream::decompress(bool wait)
{
    if (m_nBytesIn == 0)
        return false;
    if (m_pUnderlying->check(1, 1, wait) == 0)
        return false;

    // Output goes behind the unread bytes, so an item split over two steps stays in one piece.
    uint8_t* out = const_cast<uint8_t*>(m_pEnd);
    m_pZs->next_out = out;
    m_pZs->avail_out = static_cast<uInt>(m_pStart.get() + m_nBufSize - out);

    size_t available = m_pUnderlying->avail();
    // With 100 bytes available and 30 still due, inflate sees 30; the other 70 belong to whatever
    // follows.
    size_t take = available < m_nBytesIn ? available : m_nBytesIn;
    m_pZs->next_in = const_cast<uint8_t*>(m_pUnderlying->getptr());
    m_pZs->avail_in = static_cast<uInt>(take);

    int rc = inflate(m_pZs.get(), Z_SYNC_FLUSH);
    // Z_BUF_ERROR: no progress was possible with the input given, i.e. the block ends inside a
    // compressed unit; the reader then sees the end of the stream.
    if (rc == Z_BUF_ERROR)
        return false;
    // Z_STREAM_END lands here too: the stream has to run on across blocks.
    if (rc != Z_OK)
        throw Exception("ZlibInStream: inflate failed");

    size_t consumed = take - m_pZs->avail_in;
    m_nBytesIn -= consumed;
    m_pUnderlying->setptr(m_pUnderlying->getptr() + consumed);
    m_pEnd = m_pZs->next_out;
    return true;
}

size_t ZlibInStream::overrun(size_t itemSize, size_t nItems, bool wait)
{
    if (itemSize > m_nBufSize)
        throw Exception("ZlibInStream overrun: max itemSize exceeded");
    if (!m_pUnderlying)
        throw Exception("ZlibInStream overrun: no underlying stream");

    size_t unread = static_cast<size_t>(m_pEnd - m_pPtr);
    m_nOffset += static_cast<size_t>(m_pPtr - m_pStart.get());
    // With the unread bytes at the front, the rest of the item fits, as itemSize is at most the
    // buffer size.
    std::memmove(m_pStart.get(), m_pPtr, unread);
    m_pPtr = m_pStart.get();
    m_pEnd = m_pStart.get() + unread;

    while (static_cast<size_t>(m_pEnd - m_pPtr) < itemSize) {
        // The bytes gathered so far stay in the window for a later try.
        if (!decompress(wait))
            return 0;
    }

    size_t n = static_cast<size_t>(m_pEnd - m_pPtr) / itemSize;
    return n < nItems ? n : nItems;
}

} // namespace rdr
