#include "WVncMP/rdr/InStream.h"

#include "WVncMP/rdr/Exception.h"

#include <cstring>

namespace rdr {

size_t InStream::refill(size_t itemSize, size_t nItems, bool wait)
{
    size_t n = overrun(itemSize, nItems, wait);
    // The window is re-checked rather than the answer trusted, so that a subclass whose
    // overrun misreports can never lead a reader past the window.
    size_t avail = static_cast<size_t>(m_pEnd - m_pPtr);
    if (n == 0 || avail < itemSize) {
        if (wait)
            throw EndOfStream();
        return 0;
    }
    avail /= itemSize;
    return avail < nItems ? avail : nItems;
}

void InStream::skip(size_t bytes)
{
    while (bytes > 0) {
        size_t n = check(1, bytes);
        m_pPtr += n;
        bytes -= n;
    }
}

void InStream::readBytes(void* dst, size_t length)
{
    auto* out = static_cast<uint8_t*>(dst);
    while (length > 0) {
        size_t n = check(1, length);
        std::memcpy(out, m_pPtr, n);
        m_pPtr += n;
        out += n;
        length -= n;
    }
}

std::string InStream::readString()
{
    uint32_t len = readU32();
    if (len > kMaxStringLength)
        throw Exception("InStream max string length exceeded");
    std::string s(len, '\0');
    readBytes(s.data(), len);
    return s;
}

} // namespace rdr
