/*
 * Writes byte runs in pieces as large as the free window, so a run may exceed the whole buffer;
 * makeRoom() is check()'s path for a window too small for one item.
 */
#include "WVncMP/rdr/OutStream.h"

#include "WVncMP/rdr/Exception.h"

#include <cstring>

namespace rdr {

size_t OutStream::makeRoom(size_t itemSize, size_t nItems)
{
    size_t n = overrun(itemSize, nItems);
    // Never trust the answer over the window: a writer must not run past the end.
    size_t room = static_cast<size_t>(m_pEnd - m_pPtr);
    if (n == 0 || room < itemSize)
        throw Exception("OutStream: overrun made no room");
    // With 10 free bytes, 4-byte items and nItems 5, the answer is 2.
    room /= itemSize;
    return room < nItems ? room : nItems;
}

void OutStream::pad(size_t n)
{
    while (n > 0) {
        // check() answers at least 1 or throws, so the loop ends.
        size_t k = check(1, n);
        std::memset(m_pPtr, 0, k);
        m_pPtr += k;
        n -= k;
    }
}

void OutStream::writeBytes(const void* src, size_t length)
{
    auto* in = static_cast<const uint8_t*>(src);
    while (length > 0) {
        size_t n = check(1, length);
        std::memcpy(m_pPtr, in, n);
        m_pPtr += n;
        in += n;
        length -= n;
    }
}

} // namespace rdr
