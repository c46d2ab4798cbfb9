// Wire constants and the compact length of the Tight encoding, shared by encoder and decoder.
#pragma once

#include "WVncMP/rdr/InStream.h"

#include <cstddef>
#include <cstdint>

namespace rfb {

// High four bits of the compression-control byte.
constexpr uint8_t tightFill = 0x08;
constexpr uint8_t tightJpeg = 0x09;
constexpr uint8_t tightMaxSubencoding = 0x09;
// Bit 6 of a basic rectangle's control byte: a filter byte follows.
constexpr uint8_t tightExplicitFilter = 0x04;

constexpr uint8_t tightFilterCopy = 0;
constexpr uint8_t tightFilterPalette = 1;
constexpr uint8_t tightFilterGradient = 2;

// Data blocks shorter than this go out uncompressed and without a length.
constexpr size_t tightMinToCompress = 12;

// Largest value a compact length can carry (three bytes: 7 + 7 + 8 bits).
constexpr uint32_t tightMaxCompactLength = (1u << 22) - 1;

// Appends 1 to 3 bytes, 7 bits each from the lowest, bit 7 set when another byte follows.
inline size_t writeTightCompactLength(uint8_t* out, uint32_t len)
{
    out[0] = static_cast<uint8_t>(len & 0x7F);
    if (len <= 0x7F)
        return 1;
    out[0] |= 0x80;
    out[1] = static_cast<uint8_t>((len >> 7) & 0x7F);
    if (len <= 0x3FFF)
        return 2;
    out[1] |= 0x80;
    out[2] = static_cast<uint8_t>(len >> 14);
    return 3;
}

inline uint32_t readTightCompactLength(rdr::InStream* is)
{
    uint32_t b = is->readU8();
    uint32_t len = b & 0x7F;
    if (b & 0x80) {
        b = is->readU8();
        len |= (b & 0x7F) << 7;
        if (b & 0x80)
            len |= static_cast<uint32_t>(is->readU8()) << 14;
    }
    return len;
}

} // namespace rfb
