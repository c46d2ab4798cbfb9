// RRE: the background choice, the bound that sends Raw instead, the wire layout, and the
// decoder's refusal of sub-rectangles outside their rectangle.

#include "CodecLoop.h"
#include "EncodingImages.h"
#include "LogCapture.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/MemOutStream.h"
#include "WVncMP/rfb/encodings/RREEncode.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fills an 8-bit picture from a string, one character per pixel.
void picture8(rfb::ManagedPixelBuffer& fb, const char* pixels)
{
    std::memcpy(fb.data(), pixels, fb.dataSize());
}

TEST(RreEncode, BackgroundIsTheMostFrequentOfTheFirstFourColours)
{
    // A B B C D E stops at E: A 1, B 2, C 1, D 1; the A's after it (12 x 8 pixels, nearly
    // all A) are never counted.
    std::vector<uint8_t> px(96, 'A');
    const char* start = "ABBCDE";
    std::copy(start, start + 6, px.begin());
    rdr::MemOutStream os;
    ASSERT_GT(rfb::RREEncodeRect8(px.data(), 12, 8, &os), 0);
    EXPECT_EQ(os.data()[0], 'B');

    // A tie keeps the colour met first (C, a fifth colour, ends the scan before the Y's
    // that fill the rest).
    std::vector<uint8_t> tie(96, 'Y');
    const char* tieStart = "XYYXABCC";
    std::copy(tieStart, tieStart + 8, tie.begin());
    rdr::MemOutStream os2;
    ASSERT_GE(rfb::RREEncodeRect8(tie.data(), 12, 8, &os2), 0);
    EXPECT_EQ(os2.data()[0], 'X');
}

TEST(RreEncode, OneColourIsTheBackgroundAlone)
{
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), 30, 20);
    encimg::draw(fb, encimg::Picture::kSolid);
    CodecLoop loop(encimg::rgb888(), 30, 20);
    const std::vector<uint8_t> data = rectData(loop.encode(&fb, fb.getRect(), rfb::encodingRRE));
    EXPECT_EQ(firstRect(loop.encode(&fb, fb.getRect(), rfb::encodingRRE)).encoding, rfb::encodingRRE);
    ASSERT_EQ(data.size(), 4u + 4u);
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(RreEncode, GivesUpPastOneBytePerPixel)
{
    // 4 x 4 at 8 bits, all different but the first two: the data would pass 16 bytes.
    rfb::ManagedPixelBuffer fb(encimg::bgr233(), 4, 4);
    picture8(fb, "AABCDEFGHIJKLMNO");
    CodecLoop loop(encimg::bgr233(), 4, 4);
    EXPECT_EQ(firstRect(loop.encode(&fb, fb.getRect(), rfb::encodingRRE)).encoding, rfb::encodingRaw);

    // At 32 bits the bound is still w x h bytes: 8 single pixels (100 bytes) fit, 9 do not.
    for (int singles : {8, 9}) {
        rfb::ManagedPixelBuffer big(encimg::rgb888(), 10, 10);
        encimg::Canvas c(big);
        c.fill(0, 0, 10, 10, 255, 255, 255);
        for (int i = 0; i < singles; ++i)
            c.put(i, i, 0, 0, 0);
        CodecLoop loop32(encimg::rgb888(), 10, 10);
        const std::vector<uint8_t> update = loop32.encode(&big, big.getRect(), rfb::encodingRRE);
        EXPECT_EQ(firstRect(update).encoding, singles == 8 ? rfb::encodingRRE : rfb::encodingRaw)
            << singles << " single pixels";
        loop32.decode(update);
        EXPECT_EQ(std::memcmp(big.data(), loop32.handler.fb.data(), big.dataSize()), 0);
    }
}

TEST(RreEncode, BoundCountsTheSubrectanglesTheSearchMakesNotTheShapes)
{
    // Each L (two pixels over three) has one top-left corner but costs two sub-rectangles, a
    // 2 x 2 block and the pixel at its lower right: four L's are 8 (100 bytes, RRE), five
    // are 10 (Raw) although five shapes alone would still fit.
    for (int shapes : {4, 5}) {
        rfb::ManagedPixelBuffer fb(encimg::rgb888(), 10, 10);
        encimg::Canvas c(fb);
        c.fill(0, 0, 10, 10, 255, 255, 255);
        for (int i = 0; i < shapes; ++i) {
            const int x = (i % 2) * 4;
            const int y = (i / 2) * 3;
            c.fill(x, y, x + 2, y + 1, 0, 0, 0);
            c.fill(x, y + 1, x + 3, y + 2, 0, 0, 0);
        }
        CodecLoop loop(encimg::rgb888(), 10, 10);
        const std::vector<uint8_t> update = loop.encode(&fb, fb.getRect(), rfb::encodingRRE);
        EXPECT_EQ(firstRect(update).encoding, shapes == 4 ? rfb::encodingRRE : rfb::encodingRaw)
            << shapes << " shapes";
        loop.decode(update);
        EXPECT_EQ(std::memcmp(fb.data(), loop.handler.fb.data(), fb.dataSize()), 0);
    }

    // The other way round: a full-height bar starts a run on every row but is one
    // sub-rectangle, so seven single pixels and the bar (8 sub-rectangles) still fit.
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), 10, 10);
    encimg::Canvas c(fb);
    c.fill(0, 0, 10, 10, 255, 255, 255);
    for (int i = 0; i < 7; ++i)
        c.put(i, i + 1, 0, 0, 0);
    c.fill(9, 0, 10, 10, 0, 0, 0);
    CodecLoop loop(encimg::rgb888(), 10, 10);
    EXPECT_EQ(firstRect(loop.encode(&fb, fb.getRect(), rfb::encodingRRE)).encoding, rfb::encodingRRE);
}

TEST(RreEncode, BackgroundScanStopsAtTheFifthColourAcrossALargeRectangle)
{
    // 150 A's, 450 B's, then C, D and the fifth colour E over several hundred-pixel
    // stretches; the 597 A's after E would make A the most frequent if they were counted.
    std::vector<uint32_t> px(60 * 20, 0xA);
    for (int i = 150; i < 600; ++i)
        px[i] = 0xB;
    px[600] = 0xC;
    px[601] = 0xD;
    px[602] = 0xE;
    rdr::MemOutStream os;
    ASSERT_GE(rfb::RREEncodeRect32(px.data(), 60, 20, &os), 0);
    uint32_t background = 0;
    std::memcpy(&background, os.data(), 4);
    EXPECT_EQ(background, 0xBu);
}

TEST(RreEncode, TakesTheLargerOfTheHorizontalAndVerticalBlock)
{
    // Background '.', an L of 'x': a full-width top bar two rows deep with a tall thin leg.
    const char* l = "xxxxxx"
                    "xxxxxx"
                    "x....."
                    "x....."
                    "x....."
                    "x.....";
    std::vector<uint8_t> px(l, l + 36);
    rdr::MemOutStream os;
    ASSERT_EQ(rfb::RREEncodeRect8(px.data(), 6, 6, &os), 2);
    const uint8_t* d = os.data();
    // Background, then (x, 0, 0, 6, 2): the bar with its full-width rows; then the leg.
    EXPECT_EQ(d[0], '.');
    EXPECT_EQ(d[1], 'x');
    EXPECT_EQ((std::vector<uint8_t>(d + 2, d + 10)), (std::vector<uint8_t>{0, 0, 0, 0, 0, 6, 0, 2}));
    EXPECT_EQ((std::vector<uint8_t>(d + 11, d + 19)), (std::vector<uint8_t>{0, 0, 0, 2, 0, 1, 0, 4}));

    // A tall column whose area beats the row run: taken vertically.
    const char* col = "xx......"
                      "x......."
                      "x......."
                      "x......."
                      "........"
                      "........";
    std::vector<uint8_t> px2(col, col + 48);
    rdr::MemOutStream os2;
    ASSERT_EQ(rfb::RREEncodeRect8(px2.data(), 8, 6, &os2), 2);
    EXPECT_EQ((std::vector<uint8_t>(os2.data() + 2, os2.data() + 10)),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 0, 4}));
}

std::vector<uint8_t> rreData(uint32_t count, uint8_t bg, const std::vector<std::vector<uint8_t>>& subrects)
{
    std::vector<uint8_t> d = {static_cast<uint8_t>(count >> 24), static_cast<uint8_t>(count >> 16),
                              static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count), bg};
    for (const auto& s : subrects)
        d.insert(d.end(), s.begin(), s.end());
    return d;
}

TEST(RreDecode, DrawsBackgroundAndSubrectsAtTheirOffsets)
{
    CodecLoop loop(encimg::bgr233(), 20, 20);
    loop.decode(updateWith(rfb::Rect(4, 5, 12, 11), rfb::encodingRRE,
                           rreData(1, 9, {{7, 0, 2, 0, 1, 0, 3, 0, 2}})));
    const uint8_t* fb = loop.handler.fb.data();
    EXPECT_EQ(fb[5 * 20 + 4], 9);
    EXPECT_EQ(fb[6 * 20 + 6], 7);
    EXPECT_EQ(fb[7 * 20 + 8], 7);
    EXPECT_EQ(fb[6 * 20 + 9], 9);
    EXPECT_EQ(fb[4 * 20 + 4], 0) << "outside the rectangle";
}

TEST(RreDecode, RefusesSubrectanglesOutsideTheRectangle)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> subrect;
    };
    const Case cases[] = {
        {"too wide", {7, 0, 2, 0, 0, 0, 7, 0, 1}},
        {"too high", {7, 0, 0, 0, 5, 0, 1, 0, 2}},
        {"far away", {7, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        CaptureLogger log("rre-test");
        rfb::LogWriter::setLogParams("RREDecoder:rre-test:100");
        CodecLoop loop(encimg::bgr233(), 20, 20);
        EXPECT_THROW(loop.decode(updateWith(rfb::Rect(0, 0, 8, 6), rfb::encodingRRE, rreData(1, 1, {c.subrect}))),
                     rdr::BadDataException)
            << c.name;
        ASSERT_FALSE(log.lines.empty()) << c.name;
        EXPECT_NE(log.lines.back().text.find("outside"), std::string::npos);
        EXPECT_EQ(loop.handler.outside, 0);
    }
}

TEST(RreDecode, CountIsUnsignedAndEveryAnnouncedSubrectIsRead)
{
    // A count of 2^31 is read as a count, not skipped: the data runs out mid-way.
    CodecLoop loop(encimg::bgr233(), 20, 20);
    EXPECT_THROW(loop.decode(updateWith(rfb::Rect(0, 0, 8, 6), rfb::encodingRRE,
                                        rreData(0x80000000u, 1, {{7, 0, 0, 0, 0, 0, 1, 0, 1}}))),
                 rdr::EndOfStream);
}

} // namespace
