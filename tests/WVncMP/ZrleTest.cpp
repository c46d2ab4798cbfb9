// ZRLE: the compressed pixel of each format, the tile forms the encoder picks, the limit on
// one rectangle's data, and the decoder's refusal of runs and indices outside their tile.

#include "CodecLoop.h"
#include "EncodingImages.h"
#include "LogCapture.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/encodings/ZRLEPixel.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

namespace {

using rfb::PixelFormat;
using rfb::ZrlePixelKind;

TEST(ZrlePixel, KindFollowsWhereTheColourBitsLie)
{
    struct Case
    {
        const char* name;
        PixelFormat pf;
        ZrlePixelKind kind;
    };
    const Case cases[] = {
        {"rgb888 little-endian", PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0), ZrlePixelKind::k24First},
        {"rgb888 big-endian", PixelFormat(32, 24, true, true, 255, 255, 255, 16, 8, 0), ZrlePixelKind::k24Last},
        {"high bytes little-endian", PixelFormat(32, 24, false, true, 255, 255, 255, 24, 16, 8), ZrlePixelKind::k24Last},
        {"high bytes big-endian", PixelFormat(32, 24, true, true, 255, 255, 255, 24, 16, 8), ZrlePixelKind::k24First},
        {"30-bit colour", PixelFormat(32, 30, false, true, 1023, 1023, 1023, 20, 10, 0), ZrlePixelKind::k32},
        {"16 bits", PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0), ZrlePixelKind::k16},
        {"8 bits", PixelFormat(), ZrlePixelKind::k8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rfb::zrlePixelKind(c.pf), c.kind) << c.name;
}

// Inflates the zlib data of a ZRLE update (one rectangle, first in its stream).
std::vector<uint8_t> inflateRect(const std::vector<uint8_t>& update)
{
    const std::vector<uint8_t> data = rectData(update);
    const size_t len = (size_t(data[0]) << 24) | (size_t(data[1]) << 16) | (size_t(data[2]) << 8) | data[3];
    EXPECT_EQ(len + 4, data.size());
    z_stream zs = {};
    inflateInit(&zs);
    std::vector<uint8_t> out(1 << 20);
    zs.next_in = const_cast<uint8_t*>(data.data() + 4);
    zs.avail_in = static_cast<uInt>(len);
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    inflate(&zs, Z_SYNC_FLUSH);
    out.resize(static_cast<size_t>(zs.next_out - out.data()));
    inflateEnd(&zs);
    return out;
}

TEST(ZrleEncode, OneColourTileIsItsPixel)
{
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), 64, 64);
    encimg::draw(fb, encimg::Picture::kSolid);
    CodecLoop loop(encimg::rgb888(), 64, 64);
    const std::vector<uint8_t> tiles = inflateRect(loop.encode(&fb, fb.getRect(), rfb::encodingZRLE));
    // Subencoding 1 and the three colour bytes of the little-endian pixel.
    EXPECT_EQ(tiles, (std::vector<uint8_t>{1, fb.data()[0], fb.data()[1], fb.data()[2]}));
}

TEST(ZrleEncode, ASolidFrameIsOneColourTilesFlushedOnce)
{
    // 1920 x 1080: 30 x 17 tiles in 17 bands, each tile its one colour.
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), 1920, 1080);
    encimg::draw(fb, encimg::Picture::kSolid);
    CodecLoop loop(encimg::rgb888(), 1920, 1080);
    for (int update = 0; update < 2; ++update) {
        const std::vector<uint8_t> bytes = loop.encode(&fb, fb.getRect(), rfb::encodingZRLE);
        const std::vector<uint8_t> data = rectData(bytes);
        if (update == 0) {
            const std::vector<uint8_t> tile = {1, fb.data()[0], fb.data()[1], fb.data()[2]};
            std::vector<uint8_t> tiles;
            for (int i = 0; i < 30 * 17; ++i)
                tiles.insert(tiles.end(), tile.begin(), tile.end());
            EXPECT_EQ(inflateRect(bytes), tiles);
        }
        // A flush ends in an empty stored block, 00 00 FF FF: one, at the rectangle's end.
        const std::vector<uint8_t> marker = {0, 0, 0xFF, 0xFF};
        size_t markers = 0;
        for (auto it = data.begin(); (it = std::search(it, data.end(), marker.begin(), marker.end())) != data.end(); ++it)
            ++markers;
        EXPECT_EQ(markers, 1u) << "update " << update + 1;
        ASSERT_GE(data.size(), 8u);
        EXPECT_TRUE(std::equal(marker.begin(), marker.end(), data.end() - 4)) << "update " << update + 1;
        loop.decode(bytes);
        EXPECT_EQ(std::memcmp(fb.data(), loop.handler.fb.data(), fb.dataSize()), 0);
    }
}

TEST(ZrleEncode, StripesOfTwoColoursGoAsPackedPalette)
{
    // 64 x 64 vertical stripes one pixel wide: raw 12,288, plain RLE 16,384, palette RLE
    // 4,102, packed 6 + 512.
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), 64, 64);
    encimg::Canvas c(fb);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            c.put(x, y, x % 2 ? 255 : 0, 0, 0);
    CodecLoop loop(encimg::rgb888(), 64, 64);
    const std::vector<uint8_t> update = loop.encode(&fb, fb.getRect(), rfb::encodingZRLE);
    const std::vector<uint8_t> tiles = inflateRect(update);
    ASSERT_EQ(tiles.size(), 1u + 6u + 512u);
    EXPECT_EQ(tiles[0], 2);
    EXPECT_EQ(tiles[7], 0x55) << "index 0 then 1, most significant bit first";
    loop.decode(update);
    EXPECT_EQ(std::memcmp(fb.data(), loop.handler.fb.data(), fb.dataSize()), 0);
}

TEST(ZrleEncode, ManyColoursInLongRunsGoAsPlainRunLength)
{
    // 200 colours, each a run of 20 pixels (4,000 of the tile's 4,096): no palette.
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), 64, 64);
    encimg::Canvas c(fb);
    for (int i = 0; i < 4096; ++i) {
        const unsigned k = std::min(i / 20, 199);
        c.put(i % 64, i / 64, k, 255 - k, (k * 7) & 255);
    }
    CodecLoop loop(encimg::rgb888(), 64, 64);
    const std::vector<uint8_t> update = loop.encode(&fb, fb.getRect(), rfb::encodingZRLE);
    EXPECT_EQ(inflateRect(update)[0], 128);
    loop.decode(update);
    EXPECT_EQ(std::memcmp(fb.data(), loop.handler.fb.data(), fb.dataSize()), 0);
}

TEST(ZrleEncode, FullPaletteRulesOutPaletteForms)
{
    // 127 colours in the first 127 pixels, then long runs of those same colours: once the
    // palette is full the tile counts as having too many colours.
    rfb::ManagedPixelBuffer fb(encimg::bgr233(), 64, 64);
    for (int i = 0; i < 4096; ++i)
        fb.data()[i] = static_cast<uint8_t>(i < 127 ? i : (i / 64) % 3);
    CodecLoop loop(encimg::bgr233(), 64, 64);
    const std::vector<uint8_t> update = loop.encode(&fb, fb.getRect(), rfb::encodingZRLE);
    EXPECT_EQ(inflateRect(update)[0] & 127, 0) << "no palette";
    loop.decode(update);
    EXPECT_EQ(std::memcmp(fb.data(), loop.handler.fb.data(), fb.dataSize()), 0);
}

// A picture that is never read: the encoder's limits are decided before any pixel is.
class BlankImage : public rfb::ImageGetter
{
public:
    void getImage(void* buf, const rfb::Rect& r, int stride) override
    {
        const int s = stride ? stride : r.width();
        std::memset(buf, 0, static_cast<size_t>(s) * (r.height() - 1) * 4 + r.width() * 4);
    }
};

TEST(ZrleEncode, FirstBandMustFitTheLimit)
{
    BlankImage blank;
    CodecLoop wide32(encimg::rgb101010(), 20000, 64);
    EXPECT_THROW(wide32.encode(&blank, rfb::Rect(0, 0, 20000, 64), rfb::encodingZRLE), rdr::Exception);
    // Three-byte pixels make the same width fit.
    CodecLoop wide24(encimg::rgb888(), 20000, 64);
    bool whole = false;
    wide24.encode(&blank, rfb::Rect(0, 0, 20000, 64), rfb::encodingZRLE, &whole);
    EXPECT_TRUE(whole);
}

TEST(ZrleEncode, TallRectangleIsCutWhereTheLimitIsNear)
{
    // Noise does not compress: 4,000 x 3 bytes a row, so the limit falls after a few bands.
    const int w = 4000;
    const int h = 640;
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), w, h);
    encimg::draw(fb, encimg::Picture::kNoise);
    CodecLoop loop(encimg::rgb888(), w, h);
    bool whole = true;
    rfb::Rect actual;
    const std::vector<uint8_t> update = loop.encode(&fb, fb.getRect(), rfb::encodingZRLE, &whole, &actual);
    EXPECT_FALSE(whole);
    EXPECT_EQ(actual.tl, rfb::Point(0, 0));
    EXPECT_EQ(actual.br.x, w);
    EXPECT_LT(actual.br.y, h);
    EXPECT_EQ(actual.br.y % 64, 0);
    EXPECT_EQ(firstRect(update).h, actual.height());
    EXPECT_LE(rectData(update).size() - 4, 0x400400u);
    loop.decode(update);
    EXPECT_EQ(std::memcmp(fb.data(), loop.handler.fb.data(), static_cast<size_t>(w) * actual.br.y * 4), 0);
}

// Compressed ZRLE data for one rectangle, as a fresh stream.
std::vector<uint8_t> zrleData(const std::vector<uint8_t>& tiles)
{
    std::vector<uint8_t> out(tiles.size() + 64);
    z_stream zs = {};
    deflateInit(&zs, 6);
    zs.next_in = const_cast<uint8_t*>(tiles.data());
    zs.avail_in = static_cast<uInt>(tiles.size());
    zs.next_out = out.data() + 4;
    zs.avail_out = static_cast<uInt>(out.size() - 4);
    deflate(&zs, Z_SYNC_FLUSH);
    const size_t len = out.size() - 4 - zs.avail_out;
    deflateEnd(&zs);
    out.resize(len + 4);
    out[0] = static_cast<uint8_t>(len >> 24);
    out[1] = static_cast<uint8_t>(len >> 16);
    out[2] = static_cast<uint8_t>(len >> 8);
    out[3] = static_cast<uint8_t>(len);
    return out;
}

TEST(ZrleDecode, RefusesMalformedTiles)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> tiles;
    };
    // 8-bit pixels, a 4 x 4 rectangle: one tile of 16 pixels.
    const Case cases[] = {
        {"plain run past the tile", {128, 5, 16}},
        {"palette run past the tile", {130, 1, 2, 0x80, 200}},
        {"palette run index out of range", {130, 1, 2, 5}},
        {"packed index out of range", {3, 1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"long run length past the tile", {128, 7, 255, 255, 3}},
    };
    for (const Case& c : cases) {
        CaptureLogger log("zrle-test");
        rfb::LogWriter::setLogParams("ZRLEDecoder:zrle-test:100");
        CodecLoop loop(encimg::bgr233(), 8, 8);
        EXPECT_THROW(loop.decode(updateWith(rfb::Rect(0, 0, 4, 4), rfb::encodingZRLE, zrleData(c.tiles))),
                     rdr::BadDataException)
            << c.name;
        EXPECT_FALSE(log.lines.empty()) << c.name;
        EXPECT_EQ(loop.handler.outside, 0);
    }
}

TEST(ZrleDecode, CorruptZlibDataEndsTheConnection)
{
    CaptureLogger log("zrle-test2");
    rfb::LogWriter::setLogParams("ZRLEDecoder:zrle-test2:100");
    CodecLoop loop(encimg::bgr233(), 8, 8);
    const std::vector<uint8_t> garbage = {0, 0, 0, 6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_THROW(loop.decode(updateWith(rfb::Rect(0, 0, 4, 4), rfb::encodingZRLE, garbage)), rdr::Exception);
    EXPECT_FALSE(log.lines.empty());
}

TEST(ZrleDecode, ExactRunsFillTheTile)
{
    // A run of exactly the tile (length byte 15 = 16 pixels) is fine; so is a packed palette
    // whose padding bits are zero.
    CodecLoop loop(encimg::bgr233(), 8, 8);
    loop.decode(updateWith(rfb::Rect(0, 0, 4, 4), rfb::encodingZRLE, zrleData({128, 9, 15})));
    EXPECT_EQ(loop.handler.fb.data()[3 * 8 + 3], 9);
    EXPECT_EQ(loop.handler.fb.data()[4 * 8 + 4], 0);
}

} // namespace
