/*
 * Collects output in one heap block and moves to a larger one when the window runs out, so a
 * pointer from data() or getptr() holds only until a write has to grow the stream.
 */
#include "WVncMP/rdr/MemOutStream.h"

#include "WVncMP/rdr/Exception.h"

#include <cstring>
#include <limits>

namespace rdr {

MemOutStream::MemOutStream(size_t initialCapacity)
{
    if (initialCapacity == 0)
        initialCapacity = 1;
    m_pStart = std::make_unique<uint8_t[]>(initialCapacity);
    m_pPtr = m_pStart.get();
    m_pEnd = m_pPtr + initialCapacity;
}

size_t MemOutStream::overrun(size_t itemSize, size_t nItems)
{
    size_t used = length();
    size_t capacity = static_cast<size_t>(m_pEnd - m_pStart.get());
    // Limiting the total to half of size_t's range keeps the sum below from wrapping.
    if (itemSize != 0 && nItems > (std::numeric_limits<size_t>::max() / 2 - used) / itemSize)
        throw Exception("MemOutStream overrun: size too large");
    size_t wanted = used + itemSize * nItems;
    // A full 1024-byte buffer grows to 2048 for 10 more bytes, but to 4024 for 3000.
    size_t newCapacity = capacity * 2 > wanted ? capacity * 2 : wanted;

    auto grown = std::make_unique_for_overwrite<uint8_t[]>(newCapacity);
    std::memcpy(grown.get(), m_pStart.get(), used);
    m_pStart = std::move(grown);
    m_pPtr = m_pStart.get() + used;
    m_pEnd = m_pStart.get() + newCapacity;
    return nItems;
}

} // namespace rdr
