// The arithmetic (vector) form of true-colour translation against the lookup tables it stands
// in for: every kernel the processor runs, over many pairs of formats, odd widths, padded
// strides and unaligned rows, and every pair of channel maxima up to 8 bits.
#include "WVncMP/rfb/pixels/PixelTranslation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using rfb::PixelFormat;
using rfb::trans::ScalingLevel;
using rfb::trans::Tables;

// Checks that translating pixels by arithmetic gives the same bytes as looking them up. The
// builders return Tables whose optional scaled member selects the arithmetic path; clearing it in
// a copy makes the same translation function use the tables, which gives the reference output. One
// pair of tests settles which format pairs get that member, a sweep compares whole output buffers
// for each runnable kernel, and the last test calls the kernels directly and compares them with
// the rounding formula.
const PixelFormat kScaledRgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);
const PixelFormat kScaledBgr888(32, 24, false, true, 255, 255, 255, 0, 8, 16);
const PixelFormat kScaledRgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);
const PixelFormat kScaledRgb555(16, 15, false, true, 31, 31, 31, 10, 5, 0);
const PixelFormat kScaledBgr233(8, 8, false, true, 7, 7, 3, 0, 3, 6);

struct NamedFormat
{
    const char* name;
    PixelFormat pf;
};

const NamedFormat kScaledInputs[] = {
    {"rgb888", kScaledRgb888},
    {"bgr888", kScaledBgr888},
    {"888 in the top bytes", PixelFormat(32, 32, false, true, 255, 255, 255, 24, 16, 8)},
    {"odd maxima 32", PixelFormat(32, 24, false, true, 200, 100, 50, 16, 8, 0)},
    {"rgb565", kScaledRgb565},
    {"rgb555", kScaledRgb555},
    {"rgb444", PixelFormat(16, 12, false, true, 15, 15, 15, 8, 4, 0)},
    {"bgr233", kScaledBgr233},
    {"rgb332", PixelFormat(8, 8, false, true, 7, 7, 3, 5, 2, 0)},
};

// The sweep demands an arithmetic form for every input and output pair, so a format without one
// cannot be listed here. That is why 8-bit outputs are absent: the test of formats that keep the
// tables shows bgr233 refused as an output.
const NamedFormat kScaledOutputs[] = {
    {"rgb565", kScaledRgb565},
    {"bgr565", PixelFormat(16, 16, false, true, 31, 63, 31, 0, 5, 11)},
    {"rgb555", kScaledRgb555},
    {"rgb888", kScaledRgb888},
    {"bgr888", kScaledBgr888},
    {"888 in the top bytes", PixelFormat(32, 32, false, true, 255, 255, 255, 24, 16, 8)},
    // Channels overlapping and one shifted out of a 16-bit pixel: the sum, cut to size, counts.
    {"overlapping 16", PixelFormat(16, 16, false, true, 255, 7, 3, 12, 0, 17)},
    {"small maxima 32", PixelFormat(32, 8, false, true, 3, 7, 1, 30, 3, 0)},
};

// The kernels this processor runs, narrowest first.
std::vector<ScalingLevel> RunnableLevels()
{
    std::vector<ScalingLevel> levels = {ScalingLevel::Scalar};
    const ScalingLevel best = rfb::trans::BestScalingLevel();
    // A processor with AVX2 also runs SSE2, so the narrower kernel is tested there too. Levels
    // above the best one must stay out, since their instructions would fault.
    if (best == ScalingLevel::Sse2 || best == ScalingLevel::Avx2)
        levels.push_back(ScalingLevel::Sse2);
    if (best == ScalingLevel::Avx2)
        levels.push_back(ScalingLevel::Avx2);
    return levels;
}

const char* LevelName(ScalingLevel level)
{
    switch (level) {
    case ScalingLevel::Scalar: return "scalar";
    case ScalingLevel::Sse2: return "sse2";
    case ScalingLevel::Avx2: return "avx2";
    }
    return "?";
}

std::vector<uint8_t> ScaledRandomBytes(size_t n, unsigned seed)
{
    // A fixed seed makes a failure repeatable, and the standard defines this generator's output,
    // so the bytes are the same on every platform.
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}

// Runs fn over a width x height block at byte offset `offset` of both buffers, with the given
// strides; the output buffer starts as a pattern so that writes outside the block show.
std::vector<uint8_t> TranslateBlock(const Tables& tables, const rfb::trans::InLayout& layout,
                                    rfb::trans::TransFn fn, const std::vector<uint8_t>& source,
                                    int outBytes, int offset, int inStride, int outStride, int width,
                                    int height)
{
    // The whole buffer is returned, so a comparison also covers the lead-in, the row padding and 8
    // spare bytes at the end. Strides are in pixels and the offset in bytes: three rows of 32-bit
    // output with stride 17 and offset 1 take 17 * 3 * 4 + 1 + 8 = 213 bytes.
    std::vector<uint8_t> out(static_cast<size_t>(outStride) * height * outBytes + offset + 8, 0xA5);
    fn(tables, layout, source.data() + offset, inStride, out.data() + offset, outStride, width, height);
    return out;
}

rfb::trans::TransFn TranslatorFor(const PixelFormat& in, const PixelFormat& out, bool rgb)
{
    // The rgb flag must match the builder that made the tables, because the two kinds of function
    // read different kinds of table.
    return rgb ? rfb::trans::rgbFn(in.bpp, out.bpp) : rfb::trans::simpleFn(in.bpp, out.bpp);
}

TEST(ScaledTranslation, TheViewersFormatPairsTakeTheArithmeticPath)
{
    const std::pair<PixelFormat, PixelFormat> pairs[] = {
        {kScaledRgb888, kScaledRgb565}, {kScaledBgr888, kScaledRgb888}, {kScaledRgb565, kScaledRgb888},
        {kScaledRgb555, kScaledRgb565}, {kScaledBgr233, kScaledRgb565}, {kScaledBgr233, kScaledRgb888},
    };
    for (const auto& [in, out] : pairs) {
        // Inputs wider than 16 bits use the RGB builder, with the simple one for the rest.
        const Tables t = in.bpp > 16 ? rfb::trans::buildRGBTrueToTrue(in, out)
                                     : rfb::trans::buildSimpleTrueToTrue(in, out);
        ASSERT_TRUE(t.scaled.has_value()) << in.bpp << " to " << out.bpp;
        EXPECT_EQ(t.scaled->level, rfb::trans::BestScalingLevel());
    }
#if defined(__x86_64__)
    // SSE2 belongs to the x86-64 baseline, so a scalar result here would mean that detection had
    // failed.
    EXPECT_NE(rfb::trans::BestScalingLevel(), ScalingLevel::Scalar);
#endif
}

TEST(ScaledTranslation, FormatsWithoutAnExactArithmeticFormKeepTheTables)
{
    // Red fills bits 0 to 7 and green bits 4 to 11, so the two share bits 4 to 7.
    const PixelFormat overlapping32(32, 24, false, true, 255, 255, 255, 0, 4, 16);
    const PixelFormat tenBit(32, 30, false, true, 1023, 1023, 1023, 20, 10, 0);
    const PixelFormat bigEndian565(16, 16, true, true, 31, 63, 31, 11, 5, 0);
    // A red maximum of 1 is below 2, the smallest input maximum the exhaustive test below covers.
    const PixelFormat oneBitRed(8, 6, false, true, 1, 7, 3, 0, 1, 4);
    const PixelFormat wideOut(32, 30, false, true, 1023, 1023, 1023, 20, 10, 0);
    EXPECT_FALSE(rfb::trans::buildRGBTrueToTrue(tenBit, kScaledRgb565).scaled);
    EXPECT_FALSE(rfb::trans::buildRGBTrueToTrue(kScaledRgb888, bigEndian565).scaled);
    EXPECT_FALSE(rfb::trans::buildSimpleTrueToTrue(oneBitRed, kScaledRgb565).scaled);
    EXPECT_FALSE(rfb::trans::buildRGBTrueToTrue(kScaledRgb888, wideOut).scaled);
    EXPECT_FALSE(rfb::trans::buildSimpleTrueToTrue(kScaledRgb565, kScaledBgr233).scaled);
    EXPECT_FALSE(rfb::trans::buildRGBTrueToTrue(kScaledRgb888, overlapping32).scaled);
}

TEST(ScaledTranslation, EveryKernelMatchesTheTablesOverOddWidthsAndStrides)
{
    // The widths lie around multiples of 8 and 16 pixels, so that full vectors, leftovers and rows
    // too short for a vector all occur: 17 leaves one pixel after a group of 16, 47 leaves 15.
    const int widths[] = {1, 7, 8, 9, 15, 16, 17, 31, 33, 47, 100};
    const int kHeight = 3;
    int compared = 0;
    for (const auto& in : kScaledInputs) {
        for (const auto& out : kScaledOutputs) {
            // 16-bit input has both kinds of tables; 8-bit only the simple one, 32-bit only RGB.
            for (const bool rgb : {false, true}) {
                if ((rgb && in.pf.bpp == 8) || (!rgb && in.pf.bpp == 32))
                    continue;
                SCOPED_TRACE(std::string(in.name) + " to " + out.name + (rgb ? " (rgb)" : " (simple)"));
                const Tables scaled = rgb ? rfb::trans::buildRGBTrueToTrue(in.pf, out.pf)
                                          : rfb::trans::buildSimpleTrueToTrue(in.pf, out.pf);
                // Stops here if the member is empty, since its level is written through further
                // down.
                ASSERT_TRUE(scaled.scaled.has_value());
                Tables looked = scaled;
                // With the arithmetic form removed, the same function falls back to the lookup
                // tables.
                looked.scaled.reset();
                const auto layout = rfb::trans::layoutOf(in.pf);
                const auto fn = TranslatorFor(in.pf, out.pf, rgb);
                const int inBytes = in.pf.bpp / 8, outBytes = out.pf.bpp / 8;
                for (const int width : widths) {
                    for (const int pad : {0, 5}) {
                        const int offset = width % 3; // rows start unaligned as well
                        // The output padding is twice the input padding, so mixing up the strides
                        // shows: width 16 with pad 5 gives 21 and 26.
                        const int inStride = width + pad, outStride = width + 2 * pad;
                        // With pad 0 the last row ends exactly where this buffer ends, so a kernel
                        // has no spare bytes to read there.
                        const auto source = ScaledRandomBytes(
                            static_cast<size_t>(inStride) * kHeight * inBytes + offset, width * 31 + pad);
                        const auto expected = TranslateBlock(looked, layout, fn, source, outBytes, offset,
                                                             inStride, outStride, width, kHeight);
                        for (const ScalingLevel level : RunnableLevels()) {
                            Tables t = scaled;
                            // Replaces the level the builder chose, on a copy, so each kernel gets
                            // the same tables and source.
                            t.scaled->level = level;
                            ASSERT_EQ(TranslateBlock(t, layout, fn, source, outBytes, offset, inStride,
                                                     outStride, width, kHeight),
                                      expected)
                                << LevelName(level) << ", width " << width << ", pad " << pad;
                            ++compared;
                        }
                    }
                }
            }
        }
    }
    // Guards against a sweep that skipped everything and so passed without comparing.
    EXPECT_GT(compared, 0);
}

// Red takes every maximum from 2 to 255 on the input side and from 0 to 255 on the output
// side. Each pair with an arithmetic form must give (inMax / 2 + c x outMax) / inMax for every
// red value c a pixel can carry, in every kernel; only a few uneven maxima near 255 lack one.
TEST(ScaledTranslation, EveryPairOfChannelMaximaIsExact)
{
    const auto levels = RunnableLevels();
    int scaledPairs = 0;
    std::vector<uint32_t> source, translated;
    for (int inMax = 2; inMax <= 255; ++inMax) {
        const int width = inMax + 1;
        source.resize(static_cast<size_t>(width));
        // Red goes in the top byte and a scrambled value in green and blue, so a leak between
        // channels shows. For c = 1 the pixel is 0x01001EEF: green 0x1E, blue 0xEF.
        for (int c = 0; c < width; ++c)
            source[c] = static_cast<uint32_t>(c) << 24 | static_cast<uint32_t>(c * 7919 & 0xFFFF);
        const PixelFormat in(32, 32, false, true, inMax, 255, 255, 24, 8, 0);
        for (int outMax = 0; outMax <= 255; ++outMax) {
            // Green keeps its place and red and blue move; green and blue have maximum 255 on both
            // sides, so their values must come through unchanged.
            const PixelFormat out(32, 24, false, true, outMax, 255, 255, 0, 8, 16);
            rfb::trans::ScaledChannels s;
            // Pairs without an exact form are passed over here; the count at the end keeps them
            // rare.
            if (!rfb::trans::ScalingFor(in, out, &s))
                continue;
            ++scaledPairs;
            for (const ScalingLevel level : levels) {
                s.level = level;
                // Clears the previous kernel's result, which could otherwise hide pixels that this
                // one failed to write.
                translated.assign(source.size(), 0);
                rfb::trans::TranslateScaled(s, reinterpret_cast<const uint8_t*>(source.data()), width,
                                            reinterpret_cast<uint8_t*>(translated.data()), width, width, 1);
                for (int x = 0; x < width; ++x) {
                    // The maximum acts as a bit mask, so with an uneven one several pixels carry
                    // the same red: for inMax 200, x = 201 gives c = 200 and x = 7 gives 0.
                    const uint32_t c = (source[x] >> 24) & static_cast<uint32_t>(inMax);
                    // Adding half the divisor rounds to the nearest value: c = 16 from maximum 31
                    // to 255 is (15 + 4080) / 31 = 132.
                    const uint32_t red = (static_cast<uint32_t>(inMax) / 2 + c * outMax) / inMax;
                    const uint32_t expected = red | (source[x] & 0xFF00) | (source[x] & 0xFF) << 16;
                    ASSERT_EQ(translated[x], expected)
                        << LevelName(level) << ", in " << inMax << ", out " << outMax << ", c " << c;
                }
            }
        }
    }
    // There are 254 input maxima and 256 output maxima, 65024 pairs, of which more than 64373 must
    // have had an arithmetic form.
    EXPECT_GT(scaledPairs, 254 * 256 * 99 / 100);
}

} // namespace
