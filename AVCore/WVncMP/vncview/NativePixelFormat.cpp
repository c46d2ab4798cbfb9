/*
 * Derives a pixel format from a bit count and compression: colour masks are chosen first, and
 * shifts, maxima and depth are then computed from them.
 */
#include "WVncMP/vncview/NativePixelFormat.h"

#include <bit>

namespace vncview {

namespace {

struct Masks
{
    uint32_t red = 0, green = 0, blue = 0;
};

Masks MasksOf(int bitCount, uint32_t compression)
{
    if (compression != 0 && compression != 3)
        return {};
    switch (bitCount) {
    case 15: return {0x7C00, 0x03E0, 0x001F};
    case 16: return {0xF800, 0x07E0, 0x001F};
    case 24:
    case 32: return {0xFF0000, 0x00FF00, 0x0000FF};
    default: return {};
    }
}

int ShiftOf(uint32_t mask)
{
    // countr_zero(0) would be 32, and shifting a 32-bit mask by that is undefined, so an empty
    // mask gets shift 0.
    return mask ? std::countr_zero(mask) : 0;
}

} // namespace

rfb::PixelFormat NativePixelFormat(int bitCount, uint32_t compression)
{
    if (bitCount <= 8)
        return rfb::PixelFormat(8, bitCount, false, false, 0, 0, 0, 0, 0, 0);
    const Masks m = MasksOf(bitCount, compression);
    const int redShift = ShiftOf(m.red), greenShift = ShiftOf(m.green), blueShift = ShiftOf(m.blue);
    const uint32_t all = m.red | m.green | m.blue;
    // The depth is the position of the highest mask bit: the 15-bit masks join to 0x7FFF, which
    // gives 32 - 17 = 15.
    const int depth = all ? 32 - std::countl_zero(all) : 0;
    int bpp = bitCount;
    if (depth > bpp)
        bpp = depth;
    // Pixels take 16 or 32 bits, so 15 is stored as 16 and 24 as 32.
    bpp = bpp <= 16 ? 16 : 32;
    return rfb::PixelFormat(bpp, depth, false, true, static_cast<int>(m.red >> redShift),
                            static_cast<int>(m.green >> greenShift), static_cast<int>(m.blue >> blueShift),
                            redShift, greenShift, blueShift);
}

} // namespace vncview
