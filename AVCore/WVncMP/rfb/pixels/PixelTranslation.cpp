/*
 * Builds the lookup tables that convert pixels between formats and supplies the row loops that use
 * them. A caller builds a table set for a pair of formats, picks the translator for the same pixel
 * sizes, and passes both along with the input's layoutOf result to each block. Scaling, rounding
 * and byte swapping are paid for while building, so the loops only mask, look up and add.
 * True-colour sets may also carry an arithmetic form, which then replaces the lookups. Tables are
 * snapshots: a later change to the colour map or cube needs a rebuild.
 */
#include "WVncMP/rfb/pixels/PixelTranslation.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/pixels/ColourCube.h"
#include "WVncMP/rfb/pixels/ColourMap.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace rfb::trans {

namespace {

// Channel maxima come from client messages as 16-bit values; anything else is held to that.
uint32_t channelMax(int max)
{
    return static_cast<uint32_t>(std::clamp(max, 0, 65535));
}

bool usableShift(int shift)
{
    // Shifting a 32-bit value by a negative count or by 32 or more is undefined in C++, so every
    // shift taken from a format passes this test before it is used.
    return shift >= 0 && shift < 32;
}

uint32_t shl(uint32_t v, int shift)
{
    // A channel that cannot be placed in the output adds nothing to the pixel.
    return usableShift(shift) ? v << shift : 0;
}

// in (0..inMax) scaled to 0..outMax, rounded.
uint32_t scaleTrue(uint32_t in, uint32_t inMax, uint32_t outMax)
{
    // A channel with maximum 0 carries no information; returning 0 also avoids dividing by zero.
    if (inMax == 0)
        return 0;
    // Adding half the divisor first rounds to nearest: 16 of 31 scaled to 255 is (15 + 4080) / 31
    // = 132.
    return static_cast<uint32_t>((inMax / 2 + static_cast<uint64_t>(in) * outMax) / inMax);
}

// A 16-bit colour-map component scaled to 0..outMax, rounded.
uint32_t scaleMap(int c, uint32_t outMax)
{
    const uint64_t v = static_cast<uint64_t>(std::clamp(c, 0, 65535));
    // The same rounding with a fixed input maximum of 65535: component 32768 scaled to 31 is
    // (1015808 + 32767) / 65535 = 16.
    return static_cast<uint32_t>((outMax * v + 0x7FFF) / 0xFFFF);
}

// Cube level (0..n-1) of a true-colour channel value.
uint32_t cubeLevelTrue(uint32_t in, uint32_t inMax, int n)
{
    if (inMax == 0)
        return 0;
    // The highest level is n - 1, so with 6 levels the value 128 of 255 becomes (127 + 640) / 255
    // = 3.
    return static_cast<uint32_t>((inMax / 2 + static_cast<uint64_t>(n - 1) * in) / inMax);
}

uint32_t cubeLevelMap(int c, int n)
{
    const uint64_t v = static_cast<uint64_t>(std::clamp(c, 0, 65535));
    return static_cast<uint32_t>((static_cast<uint64_t>(n - 1) * v + 0x7FFF) / 0xFFFF);
}

void requireNativeEndian(const PixelFormat& in)
{
    // The translators load a pixel as a machine integer before shifting out its channels, so the
    // shifts only mean something in native order. One-byte pixels have no order to check.
    if (in.bpp > 8 && in.bigEndian != kNativeBigEndian)
        throw rdr::Exception("Internal error: inPF is not native endian");
}

template <typename OUT>
OUT toOutputOrder(uint32_t pixel, const PixelFormat& out)
{
    // Bits above the output size are dropped before any swap; swapping first would keep the wrong
    // half of a 16-bit pixel.
    OUT v = static_cast<OUT>(pixel);
    if constexpr (sizeof(OUT) > 1) {
        // Entries are swapped here once rather than per pixel. The RGB translator adds swapped
        // entries, which equals swapping the sum as long as the channels share no output bits,
        // because then no carry crosses a byte.
        if (out.bigEndian != kNativeBigEndian) {
            if constexpr (sizeof(OUT) == 2)
                v = __builtin_bswap16(v);
            else
                v = __builtin_bswap32(v);
        }
    }
    return v;
}

template <typename OUT>
std::vector<OUT>& tableOf(Tables& t)
{
    if constexpr (sizeof(OUT) == 1)
        return t.t8;
    else if constexpr (sizeof(OUT) == 2)
        return t.t16;
    else
        return t.t32;
}

template <typename OUT>
const std::vector<OUT>& tableOf(const Tables& t)
{
    // The cast only lets both overloads share one selection; the table is handed back as const and
    // is not modified here.
    return tableOf<OUT>(const_cast<Tables&>(t));
}

uint32_t trueColourPixel(uint32_t r, uint32_t g, uint32_t b, const PixelFormat& out)
{
    return shl(r, out.redShift) + shl(g, out.greenShift) + shl(b, out.blueShift);
}

template <typename OUT>
Tables simpleTrueToTrue(const PixelFormat& in, const PixelFormat& out)
{
    const InLayout l = layoutOf(in);
    // There is one entry for each value the input pixel can hold, 256 or 65536, so the translator
    // needs no bounds check. The input must be 8 or 16 bpp; at 32 this shift would be out of
    // range.
    const uint32_t count = 1u << in.bpp;
    Tables t;
    auto& table = tableOf<OUT>(t);
    table.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The maximum doubles as the bit mask, which extracts the whole channel when it is one
        // less than a power of two. For other maxima the result still cannot exceed the maximum.
        const uint32_t r = scaleTrue((i >> l.redShift) & l.redMax, channelMax(in.redMax), channelMax(out.redMax));
        const uint32_t g = scaleTrue((i >> l.greenShift) & l.greenMax, channelMax(in.greenMax), channelMax(out.greenMax));
        const uint32_t b = scaleTrue((i >> l.blueShift) & l.blueMax, channelMax(in.blueMax), channelMax(out.blueMax));
        table[i] = toOutputOrder<OUT>(trueColourPixel(r, g, b, out), out);
    }
    return t;
}

template <typename OUT>
Tables rgbTrueToTrue(const PixelFormat& in, const PixelFormat& out)
{
    const uint32_t rm = channelMax(in.redMax), gm = channelMax(in.greenMax), bm = channelMax(in.blueMax);
    Tables t;
    auto& table = tableOf<OUT>(t);
    // Each channel needs its maximum plus one entries, hence the 3. For 5-6-5 input that is 32 +
    // 64 + 32 = 128 entries, with green starting at 32 and blue at 96.
    table.resize(static_cast<size_t>(rm) + gm + bm + 3);
    t.greenOffset = rm + 1;
    t.blueOffset = t.greenOffset + gm + 1;
    for (uint32_t i = 0; i <= rm; ++i)
        table[i] = toOutputOrder<OUT>(shl(scaleTrue(i, rm, channelMax(out.redMax)), out.redShift), out);
    for (uint32_t i = 0; i <= gm; ++i)
        table[t.greenOffset + i] =
            toOutputOrder<OUT>(shl(scaleTrue(i, gm, channelMax(out.greenMax)), out.greenShift), out);
    for (uint32_t i = 0; i <= bm; ++i)
        table[t.blueOffset + i] =
            toOutputOrder<OUT>(shl(scaleTrue(i, bm, channelMax(out.blueMax)), out.blueShift), out);
    return t;
}

void lookupColour(ColourMap* colourMap, int index, int* r, int* g, int* b)
{
    // The colour map is needed only while building, so its absence is reported here, before a
    // translator can run.
    if (!colourMap)
        throw rdr::Exception("TransImageGetter: inPF has colourMap but no colour map is set");
    *r = *g = *b = 0;
    // The outputs were zeroed first because the callers pass uninitialised variables; an index for
    // which lookup writes nothing comes out black.
    colourMap->lookup(index, r, g, b);
}

template <typename OUT>
Tables simpleCMToTrue(ColourMap* colourMap, const PixelFormat& out)
{
    Tables t;
    auto& table = tableOf<OUT>(t);
    // The size covers 8-bit indices only, so this table must be paired with a translator for 8 bpp
    // input.
    table.resize(256);
    for (int i = 0; i < 256; ++i) {
        int r, g, b;
        lookupColour(colourMap, i, &r, &g, &b);
        table[i] = toOutputOrder<OUT>(
            trueColourPixel(scaleMap(r, channelMax(out.redMax)), scaleMap(g, channelMax(out.greenMax)),
                            scaleMap(b, channelMax(out.blueMax)), out),
            out);
    }
    return t;
}

uint8_t cubeEntry(const ColourCube& cube, uint32_t rl, uint32_t gl, uint32_t bl)
{
    // Blue varies fastest, then green, then red. In a 6 by 6 by 6 cube, levels 1, 2 and 3 give (1
    // * 6 + 2) * 6 + 3 = 51.
    const uint32_t index = (rl * cube.nGreen() + gl) * cube.nBlue() + bl;
    return static_cast<uint8_t>(cube.tableEntry(static_cast<int>(index)));
}

// ---- translators

template <typename T>
T load(const uint8_t* p)
{
    T v;
    // Copying bytes instead of dereferencing a cast pointer allows pixel buffers of any alignment;
    // store does the same.
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <typename T>
void store(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof(T));
}

void transCopy(const Tables&, const InLayout& in, const uint8_t* inPtr, int inStride,
               uint8_t* outPtr, int outStride, int width, int height)
{
    // Only width pixels of a row are copied, so whatever lies between width and the stride in the
    // output stays as it was. The input's pixel size serves both sides because the formats are
    // identical.
    const size_t bytes = static_cast<size_t>(width) * in.bytesPerPixel;
    for (int y = 0; y < height; ++y) {
        std::memcpy(outPtr, inPtr, bytes);
        inPtr += static_cast<ptrdiff_t>(inStride) * in.bytesPerPixel;
        outPtr += static_cast<ptrdiff_t>(outStride) * in.bytesPerPixel;
    }
}

template <typename IN, typename OUT>
void transSimple(const Tables& t, const InLayout&, const uint8_t* inPtr, int inStride,
                 uint8_t* outPtr, int outStride, int width, int height)
{
    // The arithmetic form gives the same pixels as the table, so either path may serve a block.
    if (t.scaled) {
        TranslateScaled(*t.scaled, inPtr, inStride, outPtr, outStride, width, height);
        return;
    }
    const OUT* table = tableOf<OUT>(t).data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            store<OUT>(outPtr + x * sizeof(OUT), table[load<IN>(inPtr + x * sizeof(IN))]);
        inPtr += static_cast<ptrdiff_t>(inStride) * sizeof(IN);
        outPtr += static_cast<ptrdiff_t>(outStride) * sizeof(OUT);
    }
}

template <typename IN, typename OUT>
void transRGB(const Tables& t, const InLayout& l, const uint8_t* inPtr, int inStride,
              uint8_t* outPtr, int outStride, int width, int height)
{
    if (t.scaled) {
        TranslateScaled(*t.scaled, inPtr, inStride, outPtr, outStride, width, height);
        return;
    }
    const OUT* red = tableOf<OUT>(t).data();
    const OUT* green = red + t.greenOffset;
    const OUT* blue = red + t.blueOffset;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = load<IN>(inPtr + x * sizeof(IN));
            // Masking keeps each index inside its own sub-table. The sum is computed in a wider
            // type for small pixels and cut back to the output size.
            const OUT v = static_cast<OUT>(red[(p >> l.redShift) & l.redMax] +
                                           green[(p >> l.greenShift) & l.greenMax] +
                                           blue[(p >> l.blueShift) & l.blueMax]);
            store<OUT>(outPtr + x * sizeof(OUT), v);
        }
        inPtr += static_cast<ptrdiff_t>(inStride) * sizeof(IN);
        outPtr += static_cast<ptrdiff_t>(outStride) * sizeof(OUT);
    }
}

template <typename IN>
void transRGBCube(const Tables& t, const InLayout& l, const uint8_t* inPtr, int inStride,
                  uint8_t* outPtr, int outStride, int width, int height)
{
    const uint32_t* red = t.t32.data();
    const uint32_t* green = red + t.greenOffset;
    const uint32_t* blue = red + t.blueOffset;
    const uint8_t* cube = t.t8.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = load<IN>(inPtr + x * sizeof(IN));
            // The three entries are already multiplied by their cube strides, so their sum is the
            // cube index and the second lookup gives the output byte.
            outPtr[x] = cube[red[(p >> l.redShift) & l.redMax] + green[(p >> l.greenShift) & l.greenMax] +
                             blue[(p >> l.blueShift) & l.blueMax]];
        }
        inPtr += static_cast<ptrdiff_t>(inStride) * sizeof(IN);
        outPtr += outStride;
    }
}

template <typename IN>
TransFn simpleFor(int outBpp)
{
    switch (outBpp) {
    case 8:
        return transSimple<IN, uint8_t>;
    case 16:
        return transSimple<IN, uint16_t>;
    default:
        return transSimple<IN, uint32_t>;
    }
}

template <typename IN>
TransFn rgbFor(int outBpp)
{
    switch (outBpp) {
    case 8:
        return transRGB<IN, uint8_t>;
    case 16:
        return transRGB<IN, uint16_t>;
    default:
        return transRGB<IN, uint32_t>;
    }
}

template <template <typename> class Builder, typename... Args>
Tables byOutput(int outBpp, Args&&... args)
{
    switch (outBpp) {
    case 8:
        // Builders are structs because a function template cannot itself be a template argument;
        // the wrappers below exist only to carry one each.
        return Builder<uint8_t>::build(args...);
    case 16:
        return Builder<uint16_t>::build(args...);
    default:
        return Builder<uint32_t>::build(args...);
    }
}

template <typename OUT>
struct SimpleTrueToTrue
{
    static Tables build(const PixelFormat& in, const PixelFormat& out) { return simpleTrueToTrue<OUT>(in, out); }
};
template <typename OUT>
struct RGBTrueToTrue
{
    static Tables build(const PixelFormat& in, const PixelFormat& out) { return rgbTrueToTrue<OUT>(in, out); }
};
template <typename OUT>
struct SimpleCMToTrue
{
    static Tables build(ColourMap* cm, const PixelFormat& out) { return simpleCMToTrue<OUT>(cm, out); }
};

// The translators use the arithmetic form wherever it exists.
void withScaling(Tables& t, const PixelFormat& in, const PixelFormat& out)
{
    ScaledChannels s;
    // On failure the optional stays empty and the tables, which are filled in either case, do the
    // work.
    if (ScalingFor(in, out, &s))
        t.scaled = s;
}

} // namespace

InLayout layoutOf(const PixelFormat& in)
{
    InLayout l;
    l.bytesPerPixel = in.bpp / 8;
    auto channel = [](int shift, int max, int* outShift, uint32_t* outMax) {
        // Settling unusable shifts here spares the pixel loops a check. Shift 0 with mask 0 makes
        // the channel read 0, and index 0 exists in every sub-table.
        if (usableShift(shift)) {
            *outShift = shift;
            *outMax = channelMax(max);
        } else {
            *outShift = 0;
            *outMax = 0;
        }
    };
    channel(in.redShift, in.redMax, &l.redShift, &l.redMax);
    channel(in.greenShift, in.greenMax, &l.greenShift, &l.greenMax);
    channel(in.blueShift, in.blueMax, &l.blueShift, &l.blueMax);
    return l;
}

TransFn copyFn()
{
    return transCopy;
}

TransFn simpleFn(int inBpp, int outBpp)
{
    // Any input size other than 8 is treated as 16, so 32 bpp input has to go through rgbFn
    // instead.
    return inBpp == 8 ? simpleFor<uint8_t>(outBpp) : simpleFor<uint16_t>(outBpp);
}

TransFn rgbFn(int inBpp, int outBpp)
{
    return inBpp == 16 ? rgbFor<uint16_t>(outBpp) : rgbFor<uint32_t>(outBpp);
}

TransFn rgbCubeFn(int inBpp)
{
    return inBpp == 16 ? transRGBCube<uint16_t> : transRGBCube<uint32_t>;
}

Tables buildSimpleTrueToTrue(const PixelFormat& in, const PixelFormat& out)
{
    // The check comes first so that no table is built for pixels the loops would misread.
    requireNativeEndian(in);
    Tables t = byOutput<SimpleTrueToTrue>(out.bpp, in, out);
    withScaling(t, in, out);
    return t;
}

Tables buildRGBTrueToTrue(const PixelFormat& in, const PixelFormat& out)
{
    requireNativeEndian(in);
    Tables t = byOutput<RGBTrueToTrue>(out.bpp, in, out);
    withScaling(t, in, out);
    return t;
}

Tables buildSimpleCMToTrue(ColourMap* colourMap, const PixelFormat& out)
{
    // No byte-order check is needed, since the input is a one-byte index, and no arithmetic form
    // is attached because a colour map follows no formula.
    return byOutput<SimpleCMToTrue>(out.bpp, colourMap, out);
}

Tables buildSimpleCMToCube(ColourMap* colourMap, const ColourCube& cube)
{
    Tables t;
    t.t8.resize(256);
    for (int i = 0; i < 256; ++i) {
        int r, g, b;
        lookupColour(colourMap, i, &r, &g, &b);
        // Each component is rounded to the nearest level on its own axis, and the cube entry at
        // that point becomes the output byte.
        t.t8[i] = cubeEntry(cube, cubeLevelMap(r, cube.nRed()), cubeLevelMap(g, cube.nGreen()),
                            cubeLevelMap(b, cube.nBlue()));
    }
    return t;
}

Tables buildSimpleTrueToCube(const PixelFormat& in, const ColourCube& cube)
{
    requireNativeEndian(in);
    const InLayout l = layoutOf(in);
    const uint32_t count = 1u << in.bpp;
    Tables t;
    t.t8.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rl = cubeLevelTrue((i >> l.redShift) & l.redMax, channelMax(in.redMax), cube.nRed());
        const uint32_t gl = cubeLevelTrue((i >> l.greenShift) & l.greenMax, channelMax(in.greenMax), cube.nGreen());
        const uint32_t bl = cubeLevelTrue((i >> l.blueShift) & l.blueMax, channelMax(in.blueMax), cube.nBlue());
        t.t8[i] = cubeEntry(cube, rl, gl, bl);
    }
    return t;
}

Tables buildRGBTrueToCube(const PixelFormat& in, const ColourCube& cube)
{
    requireNativeEndian(in);
    const uint32_t rm = channelMax(in.redMax), gm = channelMax(in.greenMax), bm = channelMax(in.blueMax);
    const uint32_t nG = static_cast<uint32_t>(cube.nGreen()), nB = static_cast<uint32_t>(cube.nBlue());
    Tables t;
    t.t32.resize(static_cast<size_t>(rm) + gm + bm + 3);
    t.greenOffset = rm + 1;
    t.blueOffset = t.greenOffset + gm + 1;
    for (uint32_t i = 0; i <= rm; ++i)
        t.t32[i] = cubeLevelTrue(i, rm, cube.nRed()) * nG * nB;
    for (uint32_t i = 0; i <= gm; ++i)
        t.t32[t.greenOffset + i] = cubeLevelTrue(i, gm, cube.nGreen()) * nB;
    for (uint32_t i = 0; i <= bm; ++i)
        t.t32[t.blueOffset + i] = cubeLevelTrue(i, bm, cube.nBlue());
    // Copying the cube into bytes lets the loop run without the cube object. The largest possible
    // sum is nRed * nGreen * nBlue - 1, so the copy must hold at least that many entries.
    t.t8.resize(static_cast<size_t>(cube.size()));
    for (int i = 0; i < cube.size(); ++i)
        t.t8[i] = static_cast<uint8_t>(cube.tableEntry(i));
    return t;
}

} // namespace rfb::trans
