// Emulation prevention: after two zero bytes a 0x03 is an escape, not data.
#include "WVideo/h264/NALUnit.h"

// Turns a byte range into a bit stream. ReadByte fetches bytes and drops the escapes, ReadBit
// hands each byte out from its top bit down, and ReadBits, ReadUE and ReadSE build on ReadBit. Set
// keeps a pointer to the caller's memory, and a length of 0 or less gives an empty unit.
void NALUnit::Set(const uint8_t* start, int32_t length)
{
    m_pStartCodeStart = nullptr;
    m_pStart = length > 0 ? start : nullptr;
    m_cBytes = m_pStart ? length : 0;
    Reset();
}

void NALUnit::Reset()
{
    m_idx = 0;
    m_nBits = 0;
    m_byte = 0;
    m_cZeros = 0;
}

uint8_t NALUnit::ReadByte()
{
    if (m_idx >= m_cBytes)
        return 0;
    const uint8_t b = m_pStart[m_idx++];
    if (b != 0) {
        m_cZeros = 0;
    } else if (++m_cZeros == 2 && m_idx < m_cBytes && m_pStart[m_idx] == 0x03) {
        // The escape goes as soon as the second zero is read, so 00 00 03 01 comes out as 00 00
        // 01.
        ++m_idx;
        m_cZeros = 0;
    }
    return b;
}

uint32_t NALUnit::ReadBit()
{
    if (m_nBits == 0) {
        m_byte = ReadByte();
        m_nBits = 8;
    }
    --m_nBits;
    return (m_byte >> m_nBits) & 1u;
}

uint32_t NALUnit::ReadBits(uint32_t n)
{
    uint64_t v = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (Exhausted()) {
            // Everything further reads as zero bits; shift them in at once.
            const uint32_t rest = n - i;
            v = rest >= 64 ? 0 : (v << rest);
            break;
        }
        v = (v << 1) | ReadBit();
    }
    return static_cast<uint32_t>(v);
}

uint32_t NALUnit::ReadUE()
{
    if (ReadBit())
        return 0;
    uint32_t zeros = 1;
    for (;;) {
        // ReadBit keeps returning 0 past the end, so without this test the loop would never
        // finish.
        if (Exhausted())
            return 0;
        if (ReadBit())
            break;
        ++zeros;
    }
    const uint64_t v = ReadBits(zeros);
    if (zeros >= 32)
        return 0xFFFFFFFFu;
    // Bits 00101: two zeros, then the suffix 01 = 1, giving 1 + 4 - 1 = 4.
    const uint64_t value = v + (uint64_t{1} << zeros) - 1;
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

int32_t NALUnit::ReadSE()
{
    const uint32_t k = ReadUE();
    // Odd codes are positive and even ones negative: 3 gives 2, 4 gives -2.
    if (k & 1)
        return static_cast<int32_t>((static_cast<uint64_t>(k) + 1) / 2);
    return -static_cast<int32_t>(k / 2);
}

void NALUnit::Skip(uint32_t n)
{
    const uint32_t pending = static_cast<uint32_t>(m_nBits);
    if (n <= pending) {
        m_nBits -= static_cast<int32_t>(n);
        return;
    }
    n -= pending;
    m_nBits = 0;
    // Whole bytes still go through ReadByte so that escapes are not counted as skipped bits.
    while (n >= 8) {
        if (m_idx >= m_cBytes)
            return; // nothing left to skip over
        ReadByte();
        n -= 8;
    }
    if (n > 0) {
        m_byte = ReadByte();
        m_nBits = 8 - static_cast<int32_t>(n);
    }
}
