/*
 * Replaces true-colour table lookups with multiply-and-shift arithmetic that gives identical
 * pixels. ScalingFor decides whether a format pair qualifies and fills in the constants, including
 * the kernel level; TranslateScaled then needs nothing but that result. A vector kernel handles
 * the left part of every row, and the scalar loop finishes the columns it leaves. Both must
 * compute the same formula, or a seam would show between the two parts.
 */
#include "WVncMP/rfb/pixels/ScaledChannels.h"

#include "WVncMP/rfb/pixels/PixelFormat.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace rfb::trans {

namespace {

bool UsableShift(int shift)
{
    return shift >= 0 && shift < 32;
}

// The multiplier and post-shift that make ((x × multiplier) >> 16) >> postShift equal x / d
// for every x = c × o + d / 2 with c from 0 to d; checked value by value.
bool FindMultiplier(uint32_t d, uint32_t o, ChannelScale* c)
{
    for (int post = 0; post < 16; ++post) {
        // This is 2^(16 + post) / d rounded up; a larger post makes the multiplier more precise.
        // For d 31 and o 255, post 0 gives 2115, which turns c = 11 (x = 2820) into 91 instead of
        // 90, while post 1 gives 4229 and is exact throughout.
        const uint64_t m = ((uint64_t{1} << (16 + post)) + d - 1) / d;
        // The multiplier must fit a 16-bit lane and only grows with post, so the search can stop.
        // For d = 1 the first candidate is already 65536, which is why one-bit input channels are
        // refused.
        if (m > 0xFFFF)
            return false;
        bool exact = true;
        for (uint32_t v = 0; v <= d && exact; ++v) {
            const uint64_t x = static_cast<uint64_t>(v) * o + d / 2;
            exact = ((x * m) >> (16 + post)) == x / d;
        }
        if (exact) {
            c->multiplier = static_cast<uint16_t>(m);
            c->postShift = post;
            return true;
        }
    }
    return false;
}

// One channel as the tables build it: an input shift that cannot be applied reads 0.
bool ChannelOf(int inMax, int inShift, int outMax, int outShift, ChannelScale* c)
{
    // With both maxima at most 255 the dividend is at most 255 * 255 + 127 = 65152, which fits in
    // 16 bits. An input maximum of 0 must be refused before FindMultiplier divides by it.
    if (inMax < 1 || inMax > 255 || outMax < 0 || outMax > 255 || !UsableShift(outShift))
        return false;
    const auto d = static_cast<uint32_t>(inMax);
    c->mask = UsableShift(inShift) ? static_cast<uint16_t>(d) : 0;
    c->inShift = UsableShift(inShift) ? inShift : 0;
    c->outMax = static_cast<uint16_t>(outMax);
    c->half = static_cast<uint16_t>(d / 2);
    c->outShift = outShift;
    return FindMultiplier(d, static_cast<uint32_t>(outMax), c);
}

// The output bits of the channels (bits [shift, shift + width of max) of the pixel; maxima
// below 256 and shifts below 32, as ChannelOf checked) do not overlap, so their sum is their union and the halves of a 32-bit pixel carry nothing over.
bool DisjointOutput(const PixelFormat& out)
{
    auto bits = [](int max, int shift) -> uint64_t {
        // The maximum is widened to a full run of ones, so 5 counts as 7; 64 bits keep a channel
        // shifted by up to 31 from losing its top.
        return static_cast<uint64_t>(std::bit_ceil(static_cast<uint32_t>(max) + 1) - 1) << shift;
    };
    const uint64_t r = bits(out.redMax, out.redShift), g = bits(out.greenMax, out.greenShift),
                   b = bits(out.blueMax, out.blueShift);
    return (r & g) == 0 && (r & b) == 0 && (g & b) == 0;
}

uint32_t ScaledChannel(uint32_t p, const ChannelScale& c)
{
    const uint32_t x = ((p >> c.inShift) & c.mask) * c.outMax + c.half;
    // The product stays below 2^32 for 16-bit factors. For 16 of 31 scaled to 255, x is 4095, and
    // 4095 * 4229 >> 16 >> 1 gives 132, as the table does.
    return ((x * c.multiplier) >> 16 >> c.postShift) << c.outShift;
}

template <typename IN, typename OUT>
void ScalarRows(const ScaledChannels& s, const uint8_t* in, int inStride, uint8_t* out,
                int outStride, int first, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        // Signed offsets let a negative stride walk the rows upwards.
        const uint8_t* src = in + static_cast<ptrdiff_t>(y) * inStride * static_cast<ptrdiff_t>(sizeof(IN));
        uint8_t* dst = out + static_cast<ptrdiff_t>(y) * outStride * static_cast<ptrdiff_t>(sizeof(OUT));
        // Starting at first skips the columns a vector kernel has already written.
        for (int x = first; x < width; ++x) {
            IN p;
            std::memcpy(&p, src + x * sizeof(IN), sizeof(IN));
            const auto v = static_cast<OUT>(ScaledChannel(p, s.red) + ScaledChannel(p, s.green) +
                                            ScaledChannel(p, s.blue));
            std::memcpy(dst + x * sizeof(OUT), &v, sizeof(OUT));
        }
    }
}

template <typename IN>
void ScalarRowsFrom(const ScaledChannels& s, const uint8_t* in, int inStride, uint8_t* out,
                    int outStride, int first, int width, int height)
{
    if (s.outBpp == 16)
        ScalarRows<IN, uint16_t>(s, in, inStride, out, outStride, first, width, height);
    else
        ScalarRows<IN, uint32_t>(s, in, inStride, out, outStride, first, width, height);
}

} // namespace

bool ScalingFor(const PixelFormat& in, const PixelFormat& out, ScaledChannels* result)
{
    if (in.bpp != 8 && in.bpp != 16 && in.bpp != 32)
        return false;
    if (out.bpp != 16 && out.bpp != 32)
        return false;
    // The arithmetic has no swap step, so output in the other byte order stays with the tables,
    // whose entries are swapped in advance.
    if ((in.bpp > 8 && in.bigEndian != kNativeBigEndian) || out.bigEndian != kNativeBigEndian)
        return false;
    // Constants are gathered in a local, so the caller's result is untouched unless every check
    // passes.
    ScaledChannels s;
    if (!ChannelOf(in.redMax, in.redShift, out.redMax, out.redShift, &s.red) ||
        !ChannelOf(in.greenMax, in.greenShift, out.greenMax, out.greenShift, &s.green) ||
        !ChannelOf(in.blueMax, in.blueShift, out.blueMax, out.blueShift, &s.blue))
        return false;
    if (out.bpp == 32 && !DisjointOutput(out))
        return false;
    s.inBpp = in.bpp;
    s.outBpp = out.bpp;
    // With equal maxima the formula returns c itself, since (c * d + d / 2) / d is c.
    s.unscaled = in.redMax == out.redMax && in.greenMax == out.greenMax && in.blueMax == out.blueMax;
    s.level = BestScalingLevel();
    *result = s;
    return true;
}

ScalingLevel BestScalingLevel()
{
    // The processor is asked once, on the first call, and the answer is kept. AVX2 needs both a
    // compiled kernel and a processor that has it; SSE2 is settled at compile time.
    static const ScalingLevel level = [] {
#if defined(__x86_64__) || defined(__i386__)
        if (Avx2RowsBuilt() && __builtin_cpu_supports("avx2"))
            return ScalingLevel::Avx2;
#endif
#if defined(__SSE2__)
        return ScalingLevel::Sse2;
#else
        return ScalingLevel::Scalar;
#endif
    }();
    return level;
}

void TranslateScaled(const ScaledChannels& s, const uint8_t* in, int inStride, uint8_t* out,
                     int outStride, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    // This stays 0 at the scalar level or when a kernel declines a short row, and the scalar loop
    // then covers the full width.
    int done = 0;
    if (s.level == ScalingLevel::Avx2)
        done = ScaledRowsAvx2(s, in, inStride, out, outStride, width, height);
    else if (s.level == ScalingLevel::Sse2)
        done = ScaledRowsSse2(s, in, inStride, out, outStride, width, height);
    if (done >= width)
        return;
    switch (s.inBpp) {
    case 8:
        ScalarRowsFrom<uint8_t>(s, in, inStride, out, outStride, done, width, height);
        break;
    case 16:
        ScalarRowsFrom<uint16_t>(s, in, inStride, out, outStride, done, width, height);
        break;
    // Only 32 reaches this case, because ScalingFor admits no input sizes but 8, 16 and 32.
    default:
        ScalarRowsFrom<uint32_t>(s, in, inStride, out, outStride, done, width, height);
        break;
    }
}

} // namespace rfb::trans
