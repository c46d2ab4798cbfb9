// A bit reader over one H.264 NAL unit that drops emulation-prevention bytes as it reads.
// Reads past the end give zero bits: a truncated unit parses to zeros instead of failing.
#pragma once

#include <cstdint>

class NALUnit
{
public:
    NALUnit() = default;
    NALUnit(const uint8_t* start, int32_t length) { Set(start, length); }
    virtual ~NALUnit() = default;
    NALUnit(const NALUnit&) = default;
    NALUnit& operator=(const NALUnit&) = default;

    // Points the unit at length bytes from start (the header byte first); read state cleared.
    void Set(const uint8_t* start, int32_t length);
    void Reset();

    const uint8_t* Start() const { return m_pStart; }
    int32_t Length() const { return m_cBytes; }
    bool IsEmpty() const { return m_pStart == nullptr || m_cBytes <= 0; }
    // nal_unit_type (low five bits of the header); 0 for an empty unit.
    int Type() const { return IsEmpty() ? 0 : (m_pStart[0] & 0x1F); }
    // nal_ref_idc is not 0.
    bool IsRefPic() const { return !IsEmpty() && (m_pStart[0] & 0x60) != 0; }

    uint8_t ReadByte();
    uint32_t ReadBit();
    // n bits, most significant first; only the low 32 bits are kept for n above 32.
    uint32_t ReadBits(uint32_t n);
    // ue(v); saturates at 0xFFFFFFFF for codes longer than 32 leading zeros.
    uint32_t ReadUE();
    int32_t ReadSE();
    void Skip(uint32_t n);
    // No byte left and no bit pending.
    bool Exhausted() const { return m_idx >= m_cBytes && m_nBits == 0; }

private:
    const uint8_t* m_pStartCodeStart = nullptr;
    const uint8_t* m_pStart = nullptr;
    int32_t m_cBytes = 0;
    int32_t m_idx = 0;
    int32_t m_nBits = 0;
    uint8_t m_byte = 0;
    int32_t m_cZeros = 0;
};
