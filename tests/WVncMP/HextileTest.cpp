// Hextile: tile order and sizes, the subencoding flags with colours carried from tile to
// tile, the raw fallback, and the decoder's refusal of sub-rectangles outside their tile.

#include "CodecLoop.h"
#include "EncodingImages.h"
#include "LogCapture.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/encodings/HextileTile.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint8_t kRaw = 1, kBg = 2, kFg = 4, kAny = 8, kColoured = 16;

TEST(HextileEncode, OneColourRectangleSpecifiesItsBackgroundOnce)
{
    rfb::ManagedPixelBuffer fb(encimg::bgr233(), 40, 20);
    encimg::draw(fb, encimg::Picture::kSolid);
    const uint8_t colour = fb.data()[0];
    CodecLoop loop(encimg::bgr233(), 40, 20);
    // Six tiles (3 columns x 2 rows): byte 2 and the colour, then byte 0 five times.
    EXPECT_EQ(rectData(loop.encode(&fb, fb.getRect(), rfb::encodingHextile)),
              (std::vector<uint8_t>{kBg, colour, 0, 0, 0, 0, 0}));
}

TEST(HextileEncode, TilesRunLeftToRightThenDownWithShortEdges)
{
    // 20 x 20: tiles of 16 x 16, 4 x 16, 16 x 4 and 4 x 4. Noise makes every tile raw, so
    // the data is the subencoding byte and exactly the tile's pixels, one tile after another.
    rfb::ManagedPixelBuffer fb(encimg::bgr233(), 20, 20);
    encimg::draw(fb, encimg::Picture::kNoise);
    CodecLoop loop(encimg::bgr233(), 20, 20);
    const std::vector<uint8_t> data = rectData(loop.encode(&fb, fb.getRect(), rfb::encodingHextile));
    size_t o = 0;
    for (const rfb::Rect& t : {rfb::Rect(0, 0, 16, 16), rfb::Rect(16, 0, 20, 16), rfb::Rect(0, 16, 16, 20),
                               rfb::Rect(16, 16, 20, 20)}) {
        ASSERT_LT(o, data.size());
        ASSERT_EQ(data[o], kRaw) << "tile at " << t.tl.x << "," << t.tl.y;
        for (int y = t.tl.y; y < t.br.y; ++y)
            for (int x = t.tl.x; x < t.br.x; ++x)
                ASSERT_EQ(data[++o], fb.data()[y * 20 + x]);
        ++o;
    }
    EXPECT_EQ(o, data.size());
}

// Paints a 32 x 16 picture of two tiles, each with 200 pixels of a above 56 of b (a block of
// 16 x 12.5 rows: 12 full rows and half a row), optionally with a third colour.
void twoTiles(rfb::ManagedPixelBuffer& fb, uint8_t a, uint8_t b, uint8_t a2, uint8_t b2)
{
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 256; ++i)
            fb.data()[(i / 16) * 32 + t * 16 + i % 16] = i < 200 ? (t ? a2 : a) : (t ? b2 : b);
}

TEST(HextileEncode, ColoursCarryOverToTheNextTile)
{
    rfb::ManagedPixelBuffer fb(encimg::bgr233(), 32, 16);
    twoTiles(fb, 10, 20, 10, 20);
    CodecLoop loop(encimg::bgr233(), 32, 16);
    const std::vector<uint8_t> d = rectData(loop.encode(&fb, fb.getRect(), rfb::encodingHextile));
    // First tile: background a and foreground b are new. Sub-rectangles: the right half of
    // rows 12 to 15 (8 x 4 at 8,12), then the left half of rows 13 to 15 (8 x 3 at 0,13).
    const std::vector<uint8_t> subrects = {2, (8 << 4) | 12, (7 << 4) | 3, (0 << 4) | 13, (7 << 4) | 2};
    std::vector<uint8_t> want = {kAny | kBg | kFg, 10, 20};
    want.insert(want.end(), subrects.begin(), subrects.end());
    // Second tile: the same colours, so only AnySubrects and its sub-rectangles.
    want.push_back(kAny);
    want.insert(want.end(), subrects.begin(), subrects.end());
    EXPECT_EQ(d, want);
    loop.decode(loop.encode(&fb, fb.getRect(), rfb::encodingHextile));
    EXPECT_EQ(std::memcmp(fb.data(), loop.handler.fb.data(), fb.dataSize()), 0);
}

TEST(HextileEncode, ColouredSubrectsForgetTheForeground)
{
    rfb::ManagedPixelBuffer fb(encimg::bgr233(), 32, 16);
    twoTiles(fb, 10, 20, 10, 20);
    fb.data()[3] = 30; // a third colour in the first tile
    CodecLoop loop(encimg::bgr233(), 32, 16);
    const std::vector<uint8_t> d = rectData(loop.encode(&fb, fb.getRect(), rfb::encodingHextile));
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d[0], kAny | kColoured | kBg);
    EXPECT_EQ(d[1], 10);
    // The second tile must specify its foreground again.
    const size_t second = 2 + 1 + d[2] * 3;
    ASSERT_LT(second, d.size());
    EXPECT_EQ(d[second], kAny | kFg);
    EXPECT_EQ(d[second + 1], 20);
    loop.decode(loop.encode(&fb, fb.getRect(), rfb::encodingHextile));
    EXPECT_EQ(std::memcmp(fb.data(), loop.handler.fb.data(), fb.dataSize()), 0);
}

TEST(HextileEncode, NoisyTileGoesRawAndTheNextRespecifiesItsBackground)
{
    rfb::ManagedPixelBuffer fb(encimg::bgr233(), 32, 16);
    encimg::Canvas c(fb);
    encimg::drawNoise(c, 0, 0, 16, 16, 3);
    c.fill(16, 0, 32, 16, 255, 255, 255);
    CodecLoop loop(encimg::bgr233(), 32, 16);
    const std::vector<uint8_t> d = rectData(loop.encode(&fb, fb.getRect(), rfb::encodingHextile));
    ASSERT_EQ(d.size(), 1u + 256u + 2u);
    EXPECT_EQ(d[0], kRaw);
    EXPECT_EQ(d[257], kBg);
}

TEST(HextileEncode, EqualCountsKeepTheFirstColourAsBackground)
{
    std::vector<uint8_t> tile(256);
    for (int i = 0; i < 256; ++i)
        tile[i] = i < 128 ? 5 : 6;
    const rfb::HextileClass<uint8_t> cls = rfb::classifyHextile(tile.data(), 256);
    EXPECT_EQ(cls.type, rfb::hextileAnySubrects);
    EXPECT_EQ(cls.background, 5);
    EXPECT_EQ(cls.foreground, 6);
}

TEST(HextileDecode, RefusesSubrectanglesOutsideTheTile)
{
    struct Case
    {
        const char* name;
        rfb::Rect rect;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        // x 12 + width 8 in a 16-pixel tile.
        {"past the right edge", rfb::Rect(0, 0, 16, 16), {kAny | kBg | kFg, 1, 2, 1, (12 << 4) | 0, (7 << 4) | 0}},
        // A 10 x 10 tile (the rectangle's size), a sub-rectangle reaching row 12.
        {"past the bottom of a short tile", rfb::Rect(0, 0, 10, 10), {kAny | kBg | kFg, 1, 2, 1, 0x08, 0x04}},
        // Second tile of a 20-wide rectangle is 4 wide.
        {"past a narrow tile", rfb::Rect(0, 0, 20, 16), {0, kAny | kBg | kFg, 1, 2, 1, 0x20, 0x20}},
    };
    for (const Case& c : cases) {
        CaptureLogger log("hextile-test");
        rfb::LogWriter::setLogParams("HextileDecoder:hextile-test:100");
        CodecLoop loop(encimg::bgr233(), 40, 40);
        EXPECT_THROW(loop.decode(updateWith(c.rect, rfb::encodingHextile, c.data)), rdr::BadDataException)
            << c.name;
        EXPECT_FALSE(log.lines.empty()) << c.name;
        EXPECT_EQ(loop.handler.outside, 0);
    }
}

TEST(HextileDecode, ColouredSubrectBecomesTheForegroundOfLaterTiles)
{
    // Tile 1: background 1, one coloured sub-rectangle of colour 7 at (0,0) 1 x 1. Tile 2:
    // AnySubrects only; its plain sub-rectangle uses foreground 7.
    CodecLoop loop(encimg::bgr233(), 32, 16);
    loop.decode(updateWith(rfb::Rect(0, 0, 32, 16), rfb::encodingHextile,
                           {kAny | kColoured | kBg, 1, 1, 7, 0x00, 0x00, kAny, 1, 0x11, 0x00}));
    const uint8_t* fb = loop.handler.fb.data();
    EXPECT_EQ(fb[0], 7);
    EXPECT_EQ(fb[1], 1);
    EXPECT_EQ(fb[32 + 17], 7);
    EXPECT_EQ(fb[32 + 18], 1);
}

} // namespace
