// Pixel translation between 8-, 16- and 32-bit formats and colour maps, checked against a plain
// per-pixel conversion and hand-computed values.
#include "RdrExpect.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/pixels/ColourCube.h"
#include "WVncMP/rfb/pixels/ColourMap.h"
#include "WVncMP/rfb/pixels/ColourMapWriter.h"
#include "WVncMP/rfb/pixels/PixelBuffer.h"
#include "WVncMP/rfb/pixels/TransImageGetter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using rfb::PixelFormat;
using rfb::Rect;

// The arguments are bpp, depth, big-endian flag, true-colour flag, the three channel maxima, then
// the three shifts, both in red, green, blue order. A max of 31 means a 5-bit channel. The tests
// place pixels in the little-endian formats with memcpy of host integers, so they expect a
// little-endian machine.
const PixelFormat kRGB888(32, 24, false, true, 255, 255, 255, 16, 8, 0);
const PixelFormat kBGR888BE(32, 24, true, true, 255, 255, 255, 0, 8, 16);
const PixelFormat kRGB565(16, 16, false, true, 31, 63, 31, 11, 5, 0);
const PixelFormat kRGB565BE(16, 16, true, true, 31, 63, 31, 11, 5, 0);
const PixelFormat kRGB555(16, 15, false, true, 31, 31, 31, 10, 5, 0);
// Default construction must yield an 8-bit true-colour format, since the conversions below use it
// as one on both the input and the output side.
const PixelFormat kBGR233;
const PixelFormat kRGB332(8, 8, false, true, 7, 7, 3, 5, 2, 0);
// Zero maxima are fine for a colour-mapped format because its pixels are indices, but such a
// format must not be given to convert(), which divides by the input maxima.
const PixelFormat kColourMapped(8, 8, false, false, 0, 0, 0, 0, 0, 0);

// Reads pixel i of a row in the format's byte order.
uint32_t readPixel(const uint8_t* row, int i, const PixelFormat& pf)
{
    // Assembling byte by byte makes the result independent of the host's own order. The bytes 12
    // 34 read as 0x3412 in a little-endian 16-bit format and as 0x1234 in a big-endian one.
    const int bytes = pf.bpp / 8;
    const uint8_t* p = row + i * bytes;
    uint32_t v = 0;
    for (int k = 0; k < bytes; ++k)
        v |= static_cast<uint32_t>(p[k]) << (pf.bigEndian ? 8 * (bytes - 1 - k) : 8 * k);
    return v;
}

void writePixel(uint8_t* row, int i, const PixelFormat& pf, uint32_t v)
{
    const int bytes = pf.bpp / 8;
    for (int k = 0; k < bytes; ++k)
        row[i * bytes + k] = static_cast<uint8_t>(v >> (pf.bigEndian ? 8 * (bytes - 1 - k) : 8 * k));
}

// Adding half of inMax before dividing rounds to the nearest output level instead of truncating.
// For 16 of 31 scaled to 255 this is (15 + 4080) / 31 = 132, where truncation would give 131.
// inMax must not be zero.
uint32_t scale(uint32_t v, uint32_t inMax, uint32_t outMax)
{
    return (inMax / 2 + v * outMax) / inMax;
}

// The conversion of one true-colour pixel, written out per channel.
uint32_t convert(uint32_t p, const PixelFormat& in, const PixelFormat& out)
{
    // Masking after the shift drops padding bits, so the random top byte of a 32-bit pixel has no
    // effect. The result has zero padding, and the tests compare whole pixels, so the getter has
    // to write zeros there too.
    const uint32_t r = (p >> in.redShift) & in.redMax;
    const uint32_t g = (p >> in.greenShift) & in.greenMax;
    const uint32_t b = (p >> in.blueShift) & in.blueMax;
    return (scale(r, in.redMax, out.redMax) << out.redShift) | (scale(g, in.greenMax, out.greenMax) << out.greenShift) |
           (scale(b, in.blueMax, out.blueMax) << out.blueShift);
}

// A buffer of random pixels.
struct RandomBuffer : rfb::ManagedPixelBuffer
{
    RandomBuffer(const PixelFormat& pf, int w, int h, unsigned seed) : rfb::ManagedPixelBuffer(pf, w, h)
    {
        // The standard fixes the output sequence of mt19937, so a given seed gives the same pixels
        // on every run and a failing pixel can be reproduced.
        std::mt19937 rng(seed);
        for (size_t i = 0; i < dataSize(); ++i)
            data()[i] = static_cast<uint8_t>(rng());
    }
};

class RecordingWriter : public rfb::ColourMapWriter
{
public:
    struct Call
    {
        int first, count;
        std::vector<int> rgb; // r, g, b of each entry
    };
    // Looks each entry up during the call, so the record keeps the colours as they were sent even
    // if the map changes later. An entry whose lookup leaves its outputs alone is recorded as -1,
    // which no real colour equals.
    void writeSetColourMapEntries(int first, int count, rfb::ColourMap* map) override
    {
        Call c{first, count, {}};
        for (int i = first; i < first + count; ++i) {
            int r = -1, g = -1, b = -1;
            map->lookup(i, &r, &g, &b);
            c.rgb.insert(c.rgb.end(), {r, g, b});
        }
        calls.push_back(c);
    }
    std::vector<Call> calls;
};

class TableMap : public rfb::ColourMap
{
public:
    TableMap()
    {
        // Multiplying by 257 spreads 8 bits over 16 exactly, as 255 * 257 = 65535. The three
        // channels follow different ramps so that swapped channels or a wrong index show up: entry
        // 200 is 200, 55 and 120 in 8-bit terms.
        for (int i = 0; i < 256; ++i)
            m_rgb[i] = {i * 257, (255 - i) * 257, (i * 7 % 256) * 257};
    }
    void set(int i, int r, int g, int b) { m_rgb[i] = {r, g, b}; }
    void lookup(int i, int* r, int* g, int* b) override
    {
        // Outside 0 to 255 the outputs are left as the caller set them.
        if (i < 0 || i > 255)
            return;
        *r = m_rgb[i][0];
        *g = m_rgb[i][1];
        *b = m_rgb[i][2];
    }

private:
    std::array<std::array<int, 3>, 256> m_rgb;
};

TEST(TransImageGetter, RefusesFormatsItCannotServe)
{
    rfb::ManagedPixelBuffer in24(PixelFormat(24, 24, false, true, 255, 255, 255, 16, 8, 0), 2, 2);
    rfb::ManagedPixelBuffer in32(kRGB888, 2, 2);
    rfb::ManagedPixelBuffer inBE(kBGR888BE, 2, 2);
    rfb::ManagedPixelBuffer map16(PixelFormat(16, 16, false, false, 0, 0, 0, 0, 0, 0), 2, 2);
    // One getter goes through all the refusals, so the last two checks also show that a failed
    // init() does not leave it usable.
    rfb::TransImageGetter t;
    expectMessage([&] { t.init(&in24, kRGB888); }, "TransImageGetter: bpp in not 8, 16 or 32");
    expectMessage([&] { t.init(&in32, PixelFormat(24, 24, false, true, 255, 255, 255, 16, 8, 0)); },
                  "TransImageGetter: bpp out not 8, 16 or 32");
    // The byte order of the input matters only when pixels have to be translated; the next test
    // accepts this same big-endian format when input and output are equal.
    expectMessage([&] { t.init(&inBE, kRGB565); }, "Internal error: inPF is not native endian");
    expectMessage([&] { t.init(&in32, PixelFormat(16, 16, false, false, 0, 0, 0, 0, 0, 0)); },
                  "TransImageGetter: outPF has colour map but not 8bpp");
    expectMessage([&] { t.init(&map16, kRGB888); }, "TransImageGetter: inPF has colourMap but not 8bpp");
    // The output format is acceptable here, so the refusal comes from the 16-bit colour-mapped
    // input alone.
    expectMessage([&] { t.init(&map16, kColourMapped); }, "TransImageGetter: inPF has colourMap but not 8bpp");
    uint8_t out[16];
    expectMessage([&] { t.getImage(out, Rect(0, 0, 1, 1)); }, "TransImageGetter: not initialised yet");
    expectMessage([&] { t.translatePixels(out, out, 1); }, "TransImageGetter: not initialised yet");
}

TEST(TransImageGetter, EqualFormatsCopyRows)
{
    RandomBuffer pb(kRGB565, 9, 5, 1);
    rfb::TransImageGetter t;
    t.init(&pb, kRGB565);
    // The stride of 11 is in pixels, so output rows start 22 bytes apart. The rectangle is 6
    // pixels wide, which is the 12 bytes compared per row, and it starts at column 2 of source row
    // 1.
    std::vector<uint8_t> out(11 * 3 * 2, 0);
    t.getImage(out.data(), Rect(2, 1, 8, 4), 11);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(&out[y * 22], pb.data() + ((y + 1) * 9 + 2) * 2, 12), 0);
    // Big-endian formats compare equal to themselves too: no native-endian demand on copies.
    rfb::ManagedPixelBuffer be(kBGR888BE, 2, 2);
    t.init(&be, kBGR888BE);
}

struct Conversion
{
    PixelFormat in;
    PixelFormat out;
    // Passed to the getter's constructor. The expected pixels do not depend on it, so both
    // settings must give identical output.
    bool economic;
    // Becomes the suffix of the generated test name, so it has to be unique within the suite and,
    // as GoogleTest requires, free of spaces and punctuation.
    const char* name;
};

class TrueColourConversion : public ::testing::TestWithParam<Conversion>
{
};

TEST_P(TrueColourConversion, EveryPixelMatchesThePerChannelConversion)
{
    const Conversion c = GetParam();
    const int W = 19, H = 7;
    RandomBuffer pb(c.in, W, H, 7);
    rfb::TransImageGetter t(c.economic);
    t.init(&pb, c.out);

    // The rectangle is 14 by 5 and touches no edge of the buffer, so mistakes in the source offset
    // or row step change the result. The output stride of 15 leaves one spare pixel per row, whose
    // 0xcc fill reveals a write beyond the row's end.
    const Rect r(3, 1, 17, 6);
    const int outStride = 15, outBytes = c.out.bpp / 8;
    std::vector<uint8_t> out(static_cast<size_t>(outStride) * r.height() * outBytes, 0xcc);
    t.getImage(out.data(), r, outStride);
    for (int y = 0; y < r.height(); ++y) {
        const uint8_t* inRow = pb.data() + (static_cast<size_t>(y + r.tl.y) * W) * (c.in.bpp / 8);
        const uint8_t* outRow = &out[static_cast<size_t>(y) * outStride * outBytes];
        for (int x = 0; x < r.width(); ++x) {
            const uint32_t p = readPixel(inRow, x + r.tl.x, c.in);
            ASSERT_EQ(readPixel(outRow, x, c.out), convert(p, c.in, c.out)) << x << "," << y << " in " << std::hex << p;
        }
        EXPECT_EQ(outRow[r.width() * outBytes], 0xcc) << "wrote past the rectangle";
    }

    // One row through translatePixels gives the same.
    std::vector<uint8_t> row(W * outBytes);
    // This call takes a bare pointer and a pixel count, with no rectangle or stride. It converts
    // the whole of row 0, which the rectangle above left out.
    t.translatePixels(pb.data(), row.data(), W);
    for (int x = 0; x < W; ++x)
        EXPECT_EQ(readPixel(row.data(), x, c.out), convert(readPixel(pb.data(), x, c.in), c.in, c.out));
}

INSTANTIATE_TEST_SUITE_P(
    TransImageGetter, TrueColourConversion,
    ::testing::Values(Conversion{kRGB888, kRGB565, false, "32to16"}, Conversion{kRGB888, kRGB565BE, false, "32to16be"},
                      Conversion{kRGB888, kBGR233, false, "32to8"}, Conversion{kRGB888, kBGR888BE, false, "32to32be"},
                      Conversion{kRGB565, kRGB888, false, "16to32"}, Conversion{kRGB565, kRGB888, true, "16to32econ"},
                      Conversion{kRGB565, kBGR888BE, true, "16to32beEcon"}, Conversion{kRGB565, kRGB555, false, "16to16"},
                      Conversion{kRGB565, kRGB565BE, true, "16to16beEcon"}, Conversion{kRGB565, kRGB332, false, "16to8"},
                      Conversion{kRGB565, kRGB332, true, "16to8econ"}, Conversion{kBGR233, kRGB888, false, "8to32"},
                      Conversion{kBGR233, kRGB565BE, false, "8to16be"}, Conversion{kBGR233, kRGB332, false, "8to8"}),
    [](const ::testing::TestParamInfo<Conversion>& info) { return std::string(info.param.name); });

TEST(TransImageGetter, HandComputedValues)
{
    rfb::ManagedPixelBuffer pb(kRGB565, 2, 1);
    // Full red and a middle red with the other channels at zero, so any value outside the red byte
    // of the output is an error.
    const uint16_t px[2] = {static_cast<uint16_t>(31 << 11), static_cast<uint16_t>(16 << 11)};
    std::memcpy(pb.data(), px, 4);
    rfb::TransImageGetter t;
    t.init(&pb, kRGB888);
    uint32_t out[2];
    t.getImage(out, pb.getRect());
    EXPECT_EQ(out[0], 255u << 16);
    EXPECT_EQ(out[1], 132u << 16); // (15 + 16 x 255) / 31

    rfb::ManagedPixelBuffer src(kRGB888, 1, 1);
    // Green 128 becomes (127 + 128 * 63) / 255 = 32, giving the pixel 31 << 11 | 32 << 5 = 0xfc00.
    const uint32_t orange = 0x00ff8000;
    std::memcpy(src.data(), &orange, 4);
    // Calling init() again on the same getter replaces both the source buffer and the output
    // format.
    t.init(&src, kRGB565BE);
    uint8_t be[2];
    t.getImage(be, src.getRect());
    EXPECT_EQ(be[0], 0xfc); // red 31, green 32, blue 0, high byte first
    EXPECT_EQ(be[1], 0x00);
}

TEST(TransImageGetter, ColourMapToTrueColourFollowsMapChanges)
{
    TableMap map;
    // Map colours are 16 bits per channel: 65535 becomes 255, and 32768 becomes (32767 + 32768 *
    // 255) / 65535 = 128.
    map.set(1, 65535, 0, 32768);
    rfb::ManagedPixelBuffer pb(kColourMapped, 3, 1);
    pb.setColourMap(&map, false);
    pb.data()[0] = 1;
    pb.data()[1] = 200;
    pb.data()[2] = 1;
    rfb::TransImageGetter t;
    t.init(&pb, kRGB888);
    uint32_t out[3];
    t.getImage(out, pb.getRect());
    EXPECT_EQ(out[0], (255u << 16) | 128u);
    EXPECT_EQ(out[1], (200u << 16) | (55u << 8) | (200u * 7 % 256));
    EXPECT_EQ(out[2], out[0]);

    map.set(1, 0, 65535, 0);
    // The getter is told which entries changed, as first index and count, before it translates
    // again. Pixels holding index 1 must then come out pure green although the buffer itself was
    // not touched.
    t.setColourMapEntries(1, 1);
    t.getImage(out, pb.getRect());
    EXPECT_EQ(out[0], 255u << 8);
}

TEST(TransImageGetter, TrueColourToColourMapSendsTheCube)
{
    rfb::ColourCube probe(6, 6, 6);
    int r = -1, g = -1, b = -1;
    // A 6x6x6 cube numbers its entries as red * 36 + green * 6 + blue, so 215 = 5 * 36 + 5 * 6 + 5
    // is white and 0 is black.
    probe.lookup(215, &r, &g, &b);
    EXPECT_EQ(r, 65535);
    EXPECT_EQ(g, 65535);
    EXPECT_EQ(b, 65535);
    probe.lookup(0, &r, &g, &b);
    EXPECT_EQ(r + g + b, 0);
    probe.lookup(216, &r, &g, &b); // past the cube: untouched
    EXPECT_EQ(r + g + b, 0);

    for (bool economic : {false, true}) {
        for (const PixelFormat& in : {kRGB888, kRGB565}) {
            SCOPED_TRACE(std::to_string(in.bpp) + (economic ? " economic" : ""));
            rfb::ManagedPixelBuffer pb(in, 4, 1);
            const uint32_t maxes[4][3] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}}; // as fractions of max
            for (int i = 0; i < 4; ++i) {
                // Each channel is either zero or at its maximum, which lands exactly on level 0 or
                // 5 of the cube in both input formats, so no rounding enters the expected indices.
                const uint32_t v = (maxes[i][0] * static_cast<uint32_t>(in.redMax) << in.redShift) |
                                   (maxes[i][1] * static_cast<uint32_t>(in.greenMax) << in.greenShift) |
                                   (maxes[i][2] * static_cast<uint32_t>(in.blueMax) << in.blueShift);
                writePixel(pb.data(), i, in, v);
            }
            RecordingWriter writer;
            rfb::TransImageGetter t(economic);
            t.init(&pb, kColourMapped, &writer);
            // init() itself sends the map, in a single call covering the 6 * 6 * 6 = 216 cube
            // entries, before any pixel is translated.
            ASSERT_EQ(writer.calls.size(), 1u);
            EXPECT_EQ(writer.calls[0].first, 0);
            EXPECT_EQ(writer.calls[0].count, 216);
            EXPECT_EQ(writer.calls[0].rgb[3 * 8 + 0], 0);     // entry 8 = levels (0, 1, 2)
            EXPECT_EQ(writer.calls[0].rgb[3 * 8 + 1], 13107); // 65535 / 5
            EXPECT_EQ(writer.calls[0].rgb[3 * 8 + 2], 26214);
            uint8_t out[4];
            t.getImage(out, pb.getRect());
            EXPECT_EQ(out[0], 0);
            EXPECT_EQ(out[1], 215);
            EXPECT_EQ(out[2], 180); // red level 5 x 36
            EXPECT_EQ(out[3], 30);  // green level 5 x 6
        }
    }
}

TEST(TransImageGetter, GivenCubeIsUsedWithoutSendingIt)
{
    // The table turns a cube index into the pixel value to output. Starting at 100 makes the two
    // differ, so an index emitted without the lookup would be noticed.
    std::vector<uint32_t> table(8);
    for (int i = 0; i < 8; ++i)
        table[i] = 100 + i;
    rfb::ColourCube cube(2, 2, 2, table.data());
    rfb::ManagedPixelBuffer pb(kRGB888, 2, 1);
    const uint32_t px[2] = {0x00ffffff, 0x000000ff};
    std::memcpy(pb.data(), px, 8);
    RecordingWriter writer;
    rfb::TransImageGetter t;
    t.init(&pb, kColourMapped, &writer, &cube);
    EXPECT_TRUE(writer.calls.empty());
    uint8_t out[2];
    t.getImage(out, pb.getRect());
    // In a 2x2x2 cube the index is red * 4 + green * 2 + blue, so white is 7 and becomes 107, and
    // pure blue is 1 and becomes 101.
    EXPECT_EQ(out[0], 107);
    EXPECT_EQ(out[1], 101);
}

TEST(TransImageGetter, ColourMapToColourMap)
{
    TableMap map;
    rfb::ManagedPixelBuffer pb(kColourMapped, 2, 1);
    pb.setColourMap(&map, false);
    pb.data()[0] = 5;
    pb.data()[1] = 250;

    // Without a cube the indices pass through and the client receives the whole map.
    RecordingWriter writer;
    rfb::TransImageGetter t;
    t.init(&pb, kColourMapped, &writer);
    ASSERT_EQ(writer.calls.size(), 1u);
    EXPECT_EQ(writer.calls[0].first, 0);
    EXPECT_EQ(writer.calls[0].count, 256);
    EXPECT_EQ(writer.calls[0].rgb[3 * 5], 5 * 257);
    uint8_t out[2];
    t.getImage(out, pb.getRect());
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 250);
    t.setColourMapEntries(10, 3, &writer);
    ASSERT_EQ(writer.calls.size(), 2u);
    EXPECT_EQ(writer.calls[1].first, 10);
    EXPECT_EQ(writer.calls[1].count, 3);
    // The expected count is 256 - 250 = 6.
    t.setColourMapEntries(250, 0, &writer); // 0: to the end of the 8-bit map
    EXPECT_EQ(writer.calls.back().count, 6);

    // With a cube each colour goes to its nearest cube entry.
    rfb::ColourCube cube(6, 6, 6);
    // The cube is what switches this pair of equal formats from passing indices through to
    // translating them. Levels are 13107 apart, so a channel of 35 * 257 = 8995 is nearer to level
    // 1 than to level 0.
    t.init(&pb, kColourMapped, &writer, &cube);
    t.getImage(out, pb.getRect());
    // Entry 5: r 5*257, g 250*257, b 35*257 -> levels 0, 5, 1.
    EXPECT_EQ(out[0], 0 * 36 + 5 * 6 + 1);
    // Entry 250: r 250*257, g 5*257, b (1750 % 256 = 214)*257 -> levels 5, 0, 4.
    EXPECT_EQ(out[1], 5 * 36 + 0 * 6 + 4);
}

TEST(TransImageGetter, OffsetAndReplacedBufferAndClipping)
{
    RandomBuffer fb(kRGB888, 10, 10, 3);
    RandomBuffer cursor(kRGB888, 4, 4, 4);
    rfb::TransImageGetter t;
    t.init(&fb, kRGB888);

    // The server draws its rendered cursor by pointing the getter at it with an offset.
    t.setPixelBuffer(&cursor);
    // The offset is where the buffer's top left corner sits in the caller's coordinates. Asking
    // for (6, 7) therefore reads cursor pixel (1, 1), which is index 1 * 4 + 1.
    t.setOffset(rfb::Point(5, 6));
    uint32_t px = 0;
    t.getImage(&px, Rect(6, 7, 7, 8));
    uint32_t expected;
    std::memcpy(&expected, cursor.data() + (1 * 4 + 1) * 4, 4);
    EXPECT_EQ(px, expected);

    // A rectangle reaching past the buffer translates only the part inside.
    t.setPixelBuffer(&fb);
    t.setOffset(rfb::Point(0, 0));
    // Only columns 8 and 9 of row 9 lie inside the 10 by 10 buffer. With no stride given, output
    // rows are as wide as the rectangle, 4 pixels, so out[2] is the first pixel past the right
    // edge and out[4] starts the row below the buffer. Both must keep the fill value.
    std::vector<uint32_t> out(4 * 2, 0xdeadbeef);
    t.getImage(out.data(), Rect(8, 9, 12, 11));
    std::memcpy(&expected, fb.data() + (9 * 10 + 8) * 4, 4);
    EXPECT_EQ(out[0], expected);
    EXPECT_EQ(out[2], 0xdeadbeefu);
    EXPECT_EQ(out[4], 0xdeadbeefu);
}

TEST(TransImageGetter, LendsPixelsInPlaceOnlyUntranslatedAndWhollyInside)
{
    RandomBuffer fb(kRGB888, 10, 10, 5);
    RandomBuffer cursor(kRGB888, 4, 4, 6);
    rfb::TransImageGetter same;
    same.init(&fb, kRGB888);
    rfb::TransImageGetter translated;
    translated.init(&fb, kRGB565);

    int stride = 0;
    // The lent pointer leads straight into the buffer's own memory, so the caller must step rows
    // by the returned stride, the buffer's width in pixels, and not by the rectangle's width.
    EXPECT_EQ(same.getPixelsInPlace(Rect(2, 3, 7, 9), &stride), fb.data() + (3 * 10 + 2) * 4);
    EXPECT_EQ(stride, 10);
    struct Case
    {
        rfb::TransImageGetter* getter;
        Rect r;
        const char* why;
    };
    // Each case breaks one condition for lending. Unlike getImage(), which clips, a rectangle
    // partly outside is refused as a whole, and the null result is the caller's signal to go
    // through getImage() instead.
    const Case refused[] = {
        {&translated, Rect(2, 3, 7, 9), "pixels need translating"},
        {&same, Rect(8, 8, 12, 12), "reaches past the buffer"},
        {&same, Rect(-1, 0, 3, 3), "starts before the buffer"},
        {&same, Rect(4, 4, 4, 9), "empty"},
    };
    for (const Case& c : refused)
        EXPECT_EQ(c.getter->getPixelsInPlace(c.r, &stride), nullptr) << c.why;

    // The rendered cursor is lent where the offset puts it, and only within it.
    same.setPixelBuffer(&cursor);
    same.setOffset(rfb::Point(5, 6));
    // Less the offset this is (1, 1) to (4, 4), which ends exactly on the cursor's edge and is
    // still lent. One more column in the last check reaches 5 and is refused.
    EXPECT_EQ(same.getPixelsInPlace(Rect(6, 7, 9, 10), &stride), cursor.data() + (1 * 4 + 1) * 4);
    EXPECT_EQ(stride, 4);
    EXPECT_EQ(same.getPixelsInPlace(Rect(6, 7, 10, 10), &stride), nullptr);
}

TEST(TransImageGetter, ClientShiftsBeyondThePixelAreHarmless)
{
    RandomBuffer pb(kRGB888, 3, 1, 5);
    rfb::TransImageGetter t;
    // Red is shifted by 40 and blue by 200, both beyond a 32-bit pixel. C++ leaves such shifts of
    // a 32-bit value undefined, and x86 would reduce 40 to 8 and mix red into green, so the getter
    // has to drop these channels explicitly.
    t.init(&pb, PixelFormat(32, 24, false, true, 255, 255, 255, 40, 8, 200));
    uint32_t out[3];
    t.getImage(out, pb.getRect());
    for (int i = 0; i < 3; ++i) {
        uint32_t in;
        std::memcpy(&in, pb.data() + 4 * i, 4);
        // Green has the same maximum and shift on both sides, so it passes through unchanged,
        // while the random padding byte of the input must vanish.
        EXPECT_EQ(out[i], in & 0xff00); // only green lands inside the pixel
    }
}

} // namespace
