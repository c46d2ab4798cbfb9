// Abstract input byte stream. The readable bytes sit in a window [ptr, end) so that big-endian
// values are read inline; the stream refills the window through overrun(). Every read first
// makes sure the bytes it needs are in the window: a stream that cannot supply them throws
// rdr::EndOfStream, so no reader ever touches bytes past the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rdr {

class InStream
{
public:
    // Longest string readString() accepts.
    static constexpr uint32_t kMaxStringLength = 65535;

    virtual ~InStream() = default;

    // Number of whole items of itemSize bytes in the window, at most nItems, refilling the
    // window when not even one is there. When the stream cannot supply one item: with wait,
    // throws EndOfStream; without, answers 0.
    size_t check(size_t itemSize, size_t nItems = 1, bool wait = true)
    {
        size_t avail = static_cast<size_t>(m_pEnd - m_pPtr);
        if (avail < itemSize)
            return refill(itemSize, nItems, wait);
        avail /= itemSize;
        return avail < nItems ? avail : nItems;
    }

    uint8_t readU8()
    {
        check(1);
        return *m_pPtr++;
    }
    uint16_t readU16()
    {
        check(2);
        uint16_t v = static_cast<uint16_t>((m_pPtr[0] << 8) | m_pPtr[1]);
        m_pPtr += 2;
        return v;
    }
    uint32_t readU32()
    {
        check(4);
        uint32_t v = (uint32_t(m_pPtr[0]) << 24) | (uint32_t(m_pPtr[1]) << 16) |
                     (uint32_t(m_pPtr[2]) << 8) | uint32_t(m_pPtr[3]);
        m_pPtr += 4;
        return v;
    }
    int8_t readS8() { return static_cast<int8_t>(readU8()); }
    int16_t readS16() { return static_cast<int16_t>(readU16()); }
    int32_t readS32() { return static_cast<int32_t>(readU32()); }

    void skip(size_t bytes);
    // Drops the next length bytes as the last step of a message. A stream that keeps
    // incomplete messages (rdr::SocketInStream in message mode) drops bytes that have not
    // arrived as they come instead of holding them.
    virtual void discard(size_t length) { skip(length); }
    // The message being read needs this many more bytes. A stream that keeps incomplete
    // messages learns the whole length at once, so that a message arriving in many small
    // pieces is parsed again only once it is all there; others need not do anything.
    virtual void expect(size_t length) { (void)length; }

    // u32 length then that many bytes; a length above kMaxStringLength throws
    // "InStream max string length exceeded".
    std::string readString();

    virtual void readBytes(void* dst, size_t length);

    // Stream offset of the read position.
    virtual size_t pos() const = 0;

    // Direct access to the window for readers that parse in place.
    const uint8_t* getptr() const { return m_pPtr; }
    const uint8_t* getend() const { return m_pEnd; }
    void setptr(const uint8_t* p) { m_pPtr = p; }
    size_t avail() const { return static_cast<size_t>(m_pEnd - m_pPtr); }

protected:
    // Refills the window so that at least one item of itemSize bytes is present; answers the
    // number of whole items now present, at most nItems, or 0 when none can be supplied.
    virtual size_t overrun(size_t itemSize, size_t nItems, bool wait) = 0;

    const uint8_t* m_pPtr = nullptr;
    const uint8_t* m_pEnd = nullptr;

private:
    size_t refill(size_t itemSize, size_t nItems, bool wait);
};

} // namespace rdr
