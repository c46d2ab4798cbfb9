/*
 * Turns pixels into the colour bytes of the Tight encoding and back. The constructor derives two
 * flags from the pixel format, one for three-byte colours and one for swapped byte order, and the
 * conversions depend on them. Components are shifted out of or into a value that has passed
 * through the swap, while the other forms copy the pixel as loaded.
 */
#include "WVncMP/rfb/encodings/TightColour.h"

#include <algorithm>
#include <cstring>

namespace rfb {

namespace {
constexpr bool kHostBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
}

TightColour::TightColour(const PixelFormat& pf)
    : m_pf(pf),
      m_b24(pf.bpp == 32 && pf.depth == 24 && pf.redMax == 255 && pf.greenMax == 255 &&
            pf.blueMax == 255),
      m_bSwap(pf.bpp > 8 && pf.bigEndian != kHostBigEndian)
{
    // A server may announce any shift; past 31 a component simply has no bits to give.
    for (int* shift : {&m_pf.redShift, &m_pf.greenShift, &m_pf.blueShift})
        *shift = std::clamp(*shift, 0, 31);
}

int TightColour::writeColour(uint32_t raw, uint8_t* out) const
{
    if (m_b24) {
        const uint32_t v = value(raw);
        out[0] = static_cast<uint8_t>(v >> m_pf.redShift);
        out[1] = static_cast<uint8_t>(v >> m_pf.greenShift);
        out[2] = static_cast<uint8_t>(v >> m_pf.blueShift);
        return 3;
    }
    switch (m_pf.bpp) {
    case 8:
        out[0] = static_cast<uint8_t>(raw);
        return 1;
    case 16: {
        const uint16_t p = static_cast<uint16_t>(raw);
        std::memcpy(out, &p, 2);
        return 2;
    }
    default:
        std::memcpy(out, &raw, 4);
        return 4;
    }
}

uint32_t TightColour::readColour(const uint8_t* in) const
{
    if (m_b24)
        return raw(compose(in[0], in[1], in[2]));
    switch (m_pf.bpp) {
    case 8:
        return in[0];
    case 16: {
        uint16_t p;
        std::memcpy(&p, in, 2);
        return p;
    }
    default: {
        uint32_t p;
        std::memcpy(&p, in, 4);
        return p;
    }
    }
}

// Working in place holds because writing lags behind reading: pixel i fills bytes 3i to 3i + 2,
// and pixel i + 1 starts at byte 4i + 4.
void TightColour::packRGB(const uint32_t* pixels, int n, uint8_t* out) const
{
    for (int i = 0; i < n; ++i) {
        // Read the whole pixel before its bytes are overwritten when out aliases pixels.
        const uint32_t v = value(pixels[i]);
        out[0] = static_cast<uint8_t>(v >> m_pf.redShift);
        out[1] = static_cast<uint8_t>(v >> m_pf.greenShift);
        out[2] = static_cast<uint8_t>(v >> m_pf.blueShift);
        out += 3;
    }
}

uint32_t TightColour::fromRGB8(uint32_t r, uint32_t g, uint32_t b) const
{
    // The division truncates: with a maximum of 31, 255 gives 31 and 128 gives 128 * 31 / 255 =
    // 15.
    return raw(compose(r * m_pf.redMax / 255, g * m_pf.greenMax / 255, b * m_pf.blueMax / 255));
}

} // namespace rfb
