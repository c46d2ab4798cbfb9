// An RFB pixel format: bits per pixel, depth, byte order, true colour or colour map, and per
// channel maxima and shifts; read and written as the 16-byte PIXEL_FORMAT wire structure.
#pragma once

#include <bit>
#include <cstddef>

namespace rdr {
class InStream;
class OutStream;
} // namespace rdr

namespace rfb {

inline constexpr bool kNativeBigEndian = std::endian::native == std::endian::big;

class PixelFormat
{
public:
    // 8 bpp, depth 8, little-endian, true colour, maxima 7, 7, 3, shifts 0, 3, 6 (bgr233).
    PixelFormat() = default;
    PixelFormat(int bpp, int depth, bool bigEndian, bool trueColour, int redMax, int greenMax,
                int blueMax, int redShift, int greenShift, int blueShift);

    // Wire equality: byte order matters only above 8 bpp; two colour-mapped formats of the
    // same size and depth are equal whatever their channel fields say.
    bool equal(const PixelFormat& other) const;

    void read(rdr::InStream& is);
    void write(rdr::OutStream& os) const;

    // Readable description such as "depth 24 (32bpp) little-endian rgb888", cut to fit
    // size - 1 characters; nothing happens when size is 0.
    void print(char* buffer, size_t size) const;

    int bpp = 8;
    int depth = 8;
    bool bigEndian = false;
    bool trueColour = true;
    int redMax = 7;
    int greenMax = 7;
    int blueMax = 3;
    int redShift = 0;
    int greenShift = 3;
    int blueShift = 6;
};

} // namespace rfb
