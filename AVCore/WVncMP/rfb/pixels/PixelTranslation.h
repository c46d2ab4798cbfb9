// Lookup tables and row translators behind rfb::TransImageGetter. A translator turns a block
// of input pixels into output pixels with one lookup per pixel ("simple", indexed by the input
// pixel value) or three ("RGB", indexed by each input channel, summed; "RGB to cube", the sum
// then indexing the cube table). Tables hold output pixels already in the output byte order.
#pragma once

#include "WVncMP/rfb/pixels/PixelFormat.h"
#include "WVncMP/rfb/pixels/ScaledChannels.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace rfb {

class ColourMap;
class ColourCube;

namespace trans {

// Input channel layout as the translators use it; a shift that cannot be applied gives a
// channel that always reads 0.
struct InLayout
{
    int redShift = 0, greenShift = 0, blueShift = 0;
    uint32_t redMax = 0, greenMax = 0, blueMax = 0;
    int bytesPerPixel = 1;
};

InLayout layoutOf(const PixelFormat& in);

// One table set; which vector is used depends on the output pixel size. RGB tables keep the
// red, green and blue sub-tables one after the other (green at greenOffset, blue at
// blueOffset); the RGB-to-cube tables keep them in t32 and the cube table in t8.
// True-colour tables into 16 or 32 bits whose channels fit in 8 bits also carry their
// arithmetic form (scaled), which the simple and RGB translators then use instead of the
// lookups; without it they look up.
struct Tables
{
    std::vector<uint8_t> t8;
    std::vector<uint16_t> t16;
    std::vector<uint32_t> t32;
    size_t greenOffset = 0;
    size_t blueOffset = 0;
    std::optional<ScaledChannels> scaled;
};

using TransFn = void (*)(const Tables& tables, const InLayout& in, const uint8_t* inPtr,
                         int inStride, uint8_t* outPtr, int outStride, int width, int height);

// Row copy for identical formats (in.bytesPerPixel bytes a pixel).
TransFn copyFn();
// inBpp 8 or 16; outBpp 8, 16 or 32.
TransFn simpleFn(int inBpp, int outBpp);
// inBpp 16 or 32; outBpp 8, 16 or 32.
TransFn rgbFn(int inBpp, int outBpp);
// inBpp 16 or 32; 8-bit output.
TransFn rgbCubeFn(int inBpp);

// Builders; each throws rdr::Exception "Internal error: inPF is not native endian" for input
// above 8 bpp in the other byte order.
Tables buildSimpleTrueToTrue(const PixelFormat& in, const PixelFormat& out);
Tables buildRGBTrueToTrue(const PixelFormat& in, const PixelFormat& out);
Tables buildSimpleCMToTrue(ColourMap* colourMap, const PixelFormat& out);
Tables buildSimpleCMToCube(ColourMap* colourMap, const ColourCube& cube);
Tables buildSimpleTrueToCube(const PixelFormat& in, const ColourCube& cube);
Tables buildRGBTrueToCube(const PixelFormat& in, const ColourCube& cube);

} // namespace trans
} // namespace rfb
