// How Tight carries colours for a given pixel format: three bytes R, G, B in the 24-bit colour
// case (depth 24, 32 bits per pixel, every channel maximum 255), otherwise the pixel's own
// bytes. Pixels are held as loaded from memory ("raw"); the format's byte order matters only
// where components are taken apart or put together.
#pragma once

#include "WVncMP/rfb/pixels/PixelFormat.h"

#include <cstdint>

namespace rfb {

class TightColour
{
public:
    explicit TightColour(const PixelFormat& pf);

    const PixelFormat& pf() const { return m_pf; }
    bool is24() const { return m_b24; }
    int bytesPerPixel() const { return m_pf.bpp / 8; }
    // Bytes of one colour on the wire.
    int colourBytes() const { return m_b24 ? 3 : m_pf.bpp / 8; }

    // Between a pixel as loaded from memory and its value in the format's byte order.
    uint32_t value(uint32_t raw) const { return m_bSwap ? swap(raw) : raw; }
    uint32_t raw(uint32_t value) const { return m_bSwap ? swap(value) : value; }

    uint32_t red(uint32_t value) const { return (value >> m_pf.redShift) & m_pf.redMax; }
    uint32_t green(uint32_t value) const { return (value >> m_pf.greenShift) & m_pf.greenMax; }
    uint32_t blue(uint32_t value) const { return (value >> m_pf.blueShift) & m_pf.blueMax; }
    uint32_t compose(uint32_t r, uint32_t g, uint32_t b) const
    {
        return (r << m_pf.redShift) | (g << m_pf.greenShift) | (b << m_pf.blueShift);
    }

    // Writes one raw pixel as its wire colour; answers the bytes written.
    int writeColour(uint32_t raw, uint8_t* out) const;
    // Reads one wire colour into a raw pixel.
    uint32_t readColour(const uint8_t* in) const;
    // The 24-bit colour case: n raw 32-bit pixels as R, G, B bytes (out may alias pixels).
    void packRGB(const uint32_t* pixels, int n, uint8_t* out) const;
    // 8-bit R, G, B into a raw pixel, scaled to the channel maxima.
    uint32_t fromRGB8(uint32_t r, uint32_t g, uint32_t b) const;

private:
    uint32_t swap(uint32_t v) const
    {
        return m_pf.bpp == 16 ? static_cast<uint16_t>((v >> 8) | (v << 8)) : __builtin_bswap32(v);
    }

    PixelFormat m_pf;
    bool m_b24;
    bool m_bSwap;
};

} // namespace rfb
