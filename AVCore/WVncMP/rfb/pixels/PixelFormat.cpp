/*
 * Holds the bit layout of a pixel, moves it to and from the wire, compares two layouts and renders
 * one as text. read and write must keep the same field order and sizes, since the byte position
 * alone identifies a field. Fields are stored as received, so code that shifts or sizes tables by
 * them bounds them itself. print names packed layouts by their channel widths and otherwise lists
 * maxima and shifts.
 */
#include "WVncMP/rfb/pixels/PixelFormat.h"

#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rdr/OutStream.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace rfb {

PixelFormat::PixelFormat(int bpp_, int depth_, bool bigEndian_, bool trueColour_, int redMax_,
                         int greenMax_, int blueMax_, int redShift_, int greenShift_,
                         int blueShift_)
    : bpp(bpp_), depth(depth_), bigEndian(bigEndian_), trueColour(trueColour_), redMax(redMax_),
      greenMax(greenMax_), blueMax(blueMax_), redShift(redShift_), greenShift(greenShift_),
      blueShift(blueShift_)
{
}

bool PixelFormat::equal(const PixelFormat& other) const
{
    if (bpp != other.bpp || depth != other.depth)
        return false;
    if (bpp != 8 && bigEndian != other.bigEndian)
        return false;
    if (trueColour != other.trueColour)
        return false;
    if (!trueColour)
        return true;
    return redMax == other.redMax && greenMax == other.greenMax && blueMax == other.blueMax &&
           redShift == other.redShift && greenShift == other.greenShift &&
           blueShift == other.blueShift;
}

void PixelFormat::read(rdr::InStream& is)
{
    bpp = is.readU8();
    depth = is.readU8();
    bigEndian = is.readU8() != 0;
    trueColour = is.readU8() != 0;
    redMax = is.readU16();
    greenMax = is.readU16();
    blueMax = is.readU16();
    redShift = is.readU8();
    greenShift = is.readU8();
    blueShift = is.readU8();
    // The fields take 13 bytes; the 3 padding bytes must be consumed too, or the next read would
    // start inside this structure.
    is.skip(3);
}

void PixelFormat::write(rdr::OutStream& os) const
{
    // The casts keep only the low bits, so maxima must fit in 16 bits and the other numbers in 8
    // to survive a round trip.
    os.writeU8(static_cast<uint8_t>(bpp));
    os.writeU8(static_cast<uint8_t>(depth));
    os.writeU8(bigEndian ? 1 : 0);
    os.writeU8(trueColour ? 1 : 0);
    os.writeU16(static_cast<uint16_t>(redMax));
    os.writeU16(static_cast<uint16_t>(greenMax));
    os.writeU16(static_cast<uint16_t>(blueMax));
    os.writeU8(static_cast<uint8_t>(redShift));
    os.writeU8(static_cast<uint8_t>(greenShift));
    os.writeU8(static_cast<uint8_t>(blueShift));
    os.pad(3);
}

namespace {

// True when 2^bits == max + 1 for a sensible bit count.
bool isBits(int bits, int max)
{
    // The upper limit keeps 1 << bits inside a signed int.
    return bits >= 0 && bits < 31 && (1 << bits) == max + 1;
}

// Packed layout low channel (shift 0), middle, high: each channel's bits directly above the one
// below, the high channel reaching up to the depth.
bool packed(int depth, int lowMax, int midShift, int midMax, int highShift, int highMax)
{
    // With depth 16, blue max 31, green shift 5 and max 63, red shift 11 and max 31, the widths 5,
    // 6 and 5 match their maxima, so the layout is packed.
    return midShift > 0 && midShift < highShift && isBits(midShift, lowMax) &&
           isBits(highShift - midShift, midMax) && isBits(depth - highShift, highMax);
}

} // namespace

void PixelFormat::print(char* buffer, size_t size) const
{
    if (size == 0)
        return;
    std::string s = "depth " + std::to_string(depth) + " (" + std::to_string(bpp) + "bpp)";
    if (bpp != 8)
        s += bigEndian ? " big-endian" : " little-endian";

    if (!trueColour) {
        s += " colour-map";
    } else if (blueShift == 0 && packed(depth, blueMax, greenShift, greenMax, redShift, redMax)) {
        // Widths are differences of neighbouring shifts, high channel first: depth 24 with shifts
        // 16, 8 and 0 gives rgb888.
        s += " rgb" + std::to_string(depth - redShift) + std::to_string(redShift - greenShift) +
             std::to_string(greenShift);
    } else if (redShift == 0 && packed(depth, redMax, greenShift, greenMax, blueShift, blueMax)) {
        s += " bgr" + std::to_string(depth - blueShift) + std::to_string(blueShift - greenShift) +
             std::to_string(greenShift);
    } else {
        s += " rgb max " + std::to_string(redMax) + "," + std::to_string(greenMax) + "," +
             std::to_string(blueMax) + " shift " + std::to_string(redShift) + "," +
             std::to_string(greenShift) + "," + std::to_string(blueShift);
    }

    // One byte is kept back for the terminator; size - 1 cannot wrap because size 0 has already
    // returned.
    size_t n = s.size() < size - 1 ? s.size() : size - 1;
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
}

} // namespace rfb
