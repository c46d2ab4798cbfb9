// Abstract output byte stream. Pending bytes are written into a window [ptr, end) so that
// big-endian values are stored inline; the stream makes room through overrun().
#pragma once

#include <cstddef>
#include <cstdint>

namespace rdr {

class OutStream
{
public:
    virtual ~OutStream() = default;

    // Number of whole items of itemSize bytes that fit in the free window, at most nItems,
    // making room first when not even one fits.
    size_t check(size_t itemSize, size_t nItems = 1)
    {
        size_t room = static_cast<size_t>(m_pEnd - m_pPtr);
        if (room < itemSize)
            return makeRoom(itemSize, nItems);
        room /= itemSize;
        return room < nItems ? room : nItems;
    }

    void writeU8(uint8_t v)
    {
        check(1);
        *m_pPtr++ = v;
    }
    void writeU16(uint16_t v)
    {
        check(2);
        m_pPtr[0] = static_cast<uint8_t>(v >> 8);
        m_pPtr[1] = static_cast<uint8_t>(v);
        m_pPtr += 2;
    }
    void writeU32(uint32_t v)
    {
        check(4);
        m_pPtr[0] = static_cast<uint8_t>(v >> 24);
        m_pPtr[1] = static_cast<uint8_t>(v >> 16);
        m_pPtr[2] = static_cast<uint8_t>(v >> 8);
        m_pPtr[3] = static_cast<uint8_t>(v);
        m_pPtr += 4;
    }
    void writeS8(int8_t v) { writeU8(static_cast<uint8_t>(v)); }
    void writeS16(int16_t v) { writeU16(static_cast<uint16_t>(v)); }
    void writeS32(int32_t v) { writeU32(static_cast<uint32_t>(v)); }

    // n zero bytes.
    void pad(size_t n);

    virtual void writeBytes(const void* src, size_t length);

    // Total bytes written: those already passed on plus the pending ones.
    virtual size_t length() const = 0;

    // Passes the pending bytes on and empties the window.
    virtual void flush() {}

    uint8_t* getptr() const { return m_pPtr; }
    uint8_t* getend() const { return m_pEnd; }
    void setptr(uint8_t* p) { m_pPtr = p; }

protected:
    // Makes room for at least one item of itemSize bytes; answers the number of whole items
    // that now fit, at most nItems.
    virtual size_t overrun(size_t itemSize, size_t nItems) = 0;

    uint8_t* m_pPtr = nullptr;
    uint8_t* m_pEnd = nullptr;

private:
    size_t makeRoom(size_t itemSize, size_t nItems);
};

} // namespace rdr
