// Tight: how the encoder splits rectangles and picks each sub-rectangle's form, the compact
// length, and the decoder's forms and filters (including those the encoder never sends),
// stream resets, any width, and its refusal of malformed rectangles.

#include "CodecLoop.h"
#include "EncodingImages.h"
#include "LogCapture.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/messages/SMsgWriterV3.h"
#include "WVncMP/rfb/encodings/TightConstants.h"
#include "WVncMP/rfb/encodings/TightEncoder.h"
#include "WVncMP/rfb/encodings/TightJpeg.h"
#include "WVncMP/rfb/encodings/TightPalette.h"
#include "WVncMP/rfb/encodings/TightSmoothness.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace {

using encimg::Picture;

// The viewer lists Tight with the given levels (-1: not listed), as it would in SetEncodings.
void announceLevels(CodecLoop& loop, int quality, int compress = -1)
{
    // Tight is listed in each case; a level is sent as its pseudo-encoding's base number plus the
    // level. With neither level given the list holds Tight alone.
    std::vector<int32_t> encodings{rfb::encodingTight};
    if (quality >= 0)
        encodings.push_back(rfb::pseudoEncodingQualityLevel0 + quality);
    if (compress >= 0)
        encodings.push_back(rfb::pseudoEncodingCompressLevel0 + compress);
    // Changes the server's view of the connection, so it has to run before encode() for the levels
    // to count.
    loop.serverCp.setEncodings(static_cast<int>(encodings.size()), encodings.data());
}

// Encodes the rectangle and returns the control byte of each sub-rectangle. A test that also needs
// the bytes takes them through update, from the same encode() call; a second call would go on with
// encoder state that the first one has changed.
std::vector<uint8_t> controlsOf(CodecLoop& loop, rfb::ImageGetter* ig, const rfb::Rect& r,
                                std::vector<uint8_t>* update = nullptr)
{
    const std::vector<uint8_t> bytes = loop.encode(ig, r, rfb::encodingTight);
    if (update)
        *update = bytes;
    // The pixel format is needed to step from one control byte to the next, as the size of the
    // data between them depends on it.
    return tightControls(bytes, loop.serverCp.pf());
}

TEST(TightEncode, OneColourRectangleIsOneFill)
{
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), 100, 100);
    encimg::draw(fb, Picture::kSolid);
    CodecLoop loop(encimg::rgb888(), 100, 100);
    std::vector<uint8_t> update;
    // One control byte means that the 10,000 pixels were not split; 0x80 is the fill form.
    EXPECT_EQ(controlsOf(loop, &fb, fb.getRect(), &update), (std::vector<uint8_t>{0x80}));
    // The colour as R, G, B.
    EXPECT_EQ(rectData(update), (std::vector<uint8_t>{0x80, 58, 110, 165}));
}

TEST(TightEncode, LargeAreaIsCutIntoBandsOfAtMost65536Pixels)
{
    // Noise has no single-colour tile: 31 bands of 1,920 x 34 and one of 1,920 x 26.
    rfb::ManagedPixelBuffer fb(encimg::bgr233(), 1920, 1080);
    encimg::draw(fb, Picture::kNoise);
    // A band takes the whole rows that fit in 65,536 pixels: 65536 / 1920 = 34, which makes
    // 65,280. 31 bands cover 1,054 rows and 26 are left.
    CodecLoop loop(encimg::bgr233(), 1920, 1080);
    const std::vector<uint8_t> update = loop.encode(&fb, fb.getRect(), rfb::encodingTight);
    // A viewer without the last-rectangle marker gets the exact count in the header.
    EXPECT_EQ((update[2] << 8) | update[3], 32);
    loop.decode(update);
    ASSERT_EQ(loop.handler.rects.size(), 32u);
    // Band i runs from row i * 34 to (i + 1) * 34. The last one has to end at 1080, where the
    // formula would give 1088.
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ(loop.handler.rects[i], rfb::Rect(0, static_cast<int>(i) * 34, 1920,
                                                   i == 31 ? 1080 : static_cast<int>(i + 1) * 34));
    EXPECT_EQ(std::memcmp(fb.data(), loop.handler.fb.data(), fb.dataSize()), 0);
}

TEST(TightEncode, SolidAreasAreSentAsFillsAroundTheRest)
{
    // A large blue area with a noisy block in the middle: fills around one full-colour piece.
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), 300, 200);
    encimg::Canvas c(fb);
    c.fill(0, 0, 300, 200, 0, 0, 200);
    encimg::drawNoise(c, 100, 80, 140, 120, 5);
    CodecLoop loop(encimg::rgb888(), 300, 200);
    std::vector<uint8_t> update;
    const std::vector<uint8_t> controls = controlsOf(loop, &fb, fb.getRect(), &update);
    // Counts the fills alone. The limits below leave the exact cut open: at least two fills, and
    // no more than six pieces in total, so that the area is not broken into tiles.
    int fills = 0;
    for (uint8_t control : controls)
        fills += control == 0x80;
    EXPECT_GE(fills, 2);
    EXPECT_LE(controls.size(), 6u);
    loop.decode(update);
    EXPECT_EQ(std::memcmp(fb.data(), loop.handler.fb.data(), fb.dataSize()), 0);
}

TEST(TightEncode, TwoColoursNeedThirtyTwoPixelsForABitmap)
{
    // 3 x 10 is 30 pixels and goes as plain copy data, 0x00; 4 x 8 is 32 and gets the bitmap. In
    // 0x50, bit 6 says that a filter byte follows and bits 4 and 5 pick zlib stream 1.
    for (auto [w, h, control] : {std::tuple{3, 10, 0x00}, std::tuple{4, 8, 0x50}}) {
        rfb::ManagedPixelBuffer fb(encimg::bgr233(), w, h);
        // Every third pixel is 2 and the others are 1, so both sizes have exactly two colours.
        for (int i = 0; i < w * h; ++i)
            fb.data()[i] = i % 3 ? 1 : 2;
        CodecLoop loop(encimg::bgr233(), w, h);
        std::vector<uint8_t> update;
        EXPECT_EQ(controlsOf(loop, &fb, fb.getRect(), &update), (std::vector<uint8_t>{static_cast<uint8_t>(control)}))
            << w << " x " << h;
        loop.decode(update);
        EXPECT_EQ(std::memcmp(fb.data(), loop.handler.fb.data(), fb.dataSize()), 0);
    }
}

TEST(TightEncode, EqualCountsMakeTheSecondColourTheBackground)
{
    // 16 pixels of A, then 17 of B (counted as 16: the first B is not): B is background.
    rfb::ManagedPixelBuffer fb(encimg::bgr233(), 33, 1);
    // The first 16 pixels are A and the other 17 are B.
    for (int i = 0; i < 33; ++i)
        fb.data()[i] = i < 16 ? 'A' : 'B';
    CodecLoop loop(encimg::bgr233(), 33, 1);
    const std::vector<uint8_t> data = rectData(loop.encode(&fb, fb.getRect(), rfb::encodingTight));
    ASSERT_GE(data.size(), 5u);
    // Control byte, filter 1 for palette, number of colours less one, then the two colours. The
    // background comes first because a 0 bit in the bitmap stands for the first entry.
    EXPECT_EQ((std::vector<uint8_t>(data.begin(), data.begin() + 5)),
              (std::vector<uint8_t>{0x50, 1, 1, 'B', 'A'}));
}

TEST(TightEncode, ManyColouredSmoothAreasGoAsJpegFromFourThousandPixels)
{
    // 64 x 64 is 4,096 pixels and gets JPEG; 63 x 64 is 4,032 and does not, with the same kind of
    // picture and the same level.
    for (auto [w, jpeg] : {std::pair{64, true}, std::pair{63, false}}) {
        rfb::ManagedPixelBuffer fb(encimg::rgb888(), w, 64);
        encimg::draw(fb, Picture::kPhoto);
        CodecLoop loop(encimg::rgb888(), w, 64);
        announceLevels(loop, 6);
        std::vector<uint8_t> update;
        const std::vector<uint8_t> controls = controlsOf(loop, &fb, fb.getRect(), &update);
        ASSERT_EQ(controls.size(), 1u);
        EXPECT_EQ(controls[0] == 0x90, jpeg) << w << " x 64";
        loop.decode(update);
        // JPEG gives back a near picture and not the same bytes, so the comparison is by
        // signal-to-noise ratio.
        EXPECT_GE(encimg::psnr(fb.getPF(), fb.data(), loop.handler.fb.data(), w * 64u), 30.0);
    }
}

TEST(TightEncode, ConnectionsCompressAndDecompressJpegAtTheSameTime)
{
    // Each encoder and decoder owns its JPEG state: four connections at once must each get
    // exactly what one connection alone gets.
    rfb::ManagedPixelBuffer fb(encimg::rgb888(), 128, 64);
    encimg::draw(fb, Picture::kPhoto);
    CodecLoop alone(encimg::rgb888(), 128, 64);
    announceLevels(alone, 6);
    // Made by a new encoder, so the threads must also use a new loop for each try to be
    // comparable.
    const std::vector<uint8_t> reference = alone.encode(&fb, fb.getRect(), rfb::encodingTight);
    alone.decode(reference);
    ASSERT_EQ(tightControls(reference, fb.getPF()), (std::vector<uint8_t>{0x90}));

    // One counter for each thread. A thread writes its own element and no other, which is why no
    // lock is needed.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    // t is captured by value, since the loop changes it while the threads run. The picture is
    // shared by reference and must stay unchanged until the join.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                CodecLoop loop(encimg::rgb888(), 128, 64);
                announceLevels(loop, 6);
                if (loop.encode(&fb, fb.getRect(), rfb::encodingTight) != reference)
                    ++mismatches[t];
                // Decodes the reference and not the bytes just made, so a fault of the encoder is
                // not counted a second time as one of the decoder.
                loop.decode(reference);
                if (std::memcmp(loop.handler.fb.data(), alone.handler.fb.data(), fb.dataSize()) != 0)
                    ++mismatches[t];
            }
        });
    // The counters may be read after the join and not before.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(TightEncode, WithoutAQualityLevelEveryPictureIsExact)
{
    // JPEG is lossy; a viewer that announced no quality level never gets it, whatever the
    // pixel size or picture.
    for (const rfb::PixelFormat& pf : {encimg::bgr233(), encimg::rgb565(), encimg::rgb888()})
        for (Picture p : {Picture::kPhoto, Picture::kText, Picture::kGradient, Picture::kDesktop}) {
            rfb::ManagedPixelBuffer fb(pf, 256, 160);
            encimg::draw(fb, p, 3);
            CodecLoop loop(pf, 256, 160);
            // A compression level without a quality level: naming the one must not switch on JPEG.
            announceLevels(loop, -1, 6);
            std::vector<uint8_t> update;
            // controlsOf fills update before the loop starts, so the decode below works on the
            // bytes whose control bytes are checked here.
            for (uint8_t control : controlsOf(loop, &fb, fb.getRect(), &update))
                EXPECT_NE(control, 0x90) << pf.bpp << " bpp, " << encimg::pictureName(p);
            loop.decode(update);
            EXPECT_EQ(std::memcmp(fb.data(), loop.handler.fb.data(), fb.dataSize()), 0)
                << pf.bpp << " bpp, " << encimg::pictureName(p);
        }
}

TEST(TightEncode, JpegOnlyForTrueColourOf24BitsAtTheAnnouncedQuality)
{
    // Each quality level: 24-bit colour gets JPEG, never worse than the server's own level
    // 6 (so levels 0 to 6 give the same bytes) and larger for each level above; 16-bit
    // pixels stay exact whatever the viewer announced.
    std::vector<size_t> bytes;
    // The sizes are stored in order of the level, so bytes[quality] can be compared after the
    // loop.
    for (int quality = 0; quality <= 9; ++quality) {
        rfb::ManagedPixelBuffer fb(encimg::rgb888(), 128, 64);
        encimg::draw(fb, Picture::kPhoto);
        CodecLoop loop(encimg::rgb888(), 128, 64);
        announceLevels(loop, quality);
        std::vector<uint8_t> update;
        EXPECT_EQ(controlsOf(loop, &fb, fb.getRect(), &update), (std::vector<uint8_t>{0x90}))
            << "quality " << quality;
        bytes.push_back(update.size());
        loop.decode(update);
        EXPECT_GE(encimg::psnr(fb.getPF(), fb.data(), loop.handler.fb.data(), 128 * 64u), 30.0)
            << "quality " << quality;

        // The second format has ten bits for a component. It shows that JPEG depends on the colour
        // being 24 bits deep.
        for (const rfb::PixelFormat& pf : {encimg::rgb565(), encimg::rgb101010()}) {
            rfb::ManagedPixelBuffer other(pf, 128, 64);
            encimg::draw(other, Picture::kPhoto);
            CodecLoop exact(pf, 128, 64);
            announceLevels(exact, quality);
            std::vector<uint8_t> otherUpdate;
            for (uint8_t control : controlsOf(exact, &other, other.getRect(), &otherUpdate))
                EXPECT_NE(control, 0x90) << pf.depth << "-bit colour, quality " << quality;
            exact.decode(otherUpdate);
            EXPECT_EQ(std::memcmp(other.data(), exact.handler.fb.data(), other.dataSize()), 0)
                << pf.depth << "-bit colour, quality " << quality;
        }
    }
    for (int quality = 0; quality < 6; ++quality)
        EXPECT_EQ(bytes[quality], bytes[6]) << "quality " << quality;
    // Each level above 6 must give strictly more bytes than the one before it, so the announced
    // level really reaches the compressor.
    for (int quality = 7; quality <= 9; ++quality)
        EXPECT_GT(bytes[quality], bytes[quality - 1]) << "quality " << quality;
}

TEST(TightEncode, CompressionLevelPicksTheZlibEffort)
{
    // The same text picture at compression levels 1 and 9: both exact, level 9 smaller; no
    // level announced means level 9.
    std::map<int, size_t> bytes;
    for (int level : {1, 9, -1}) {
        rfb::ManagedPixelBuffer fb(encimg::rgb888(), 400, 240);
        encimg::draw(fb, Picture::kText);
        CodecLoop loop(encimg::rgb888(), 400, 240);
        // No quality level is announced, so JPEG cannot blur the comparison and the pixels must
        // come back exactly.
        announceLevels(loop, -1, level);
        bytes[level] = loop.roundTrip(&fb, fb.getRect(), rfb::encodingTight);
        EXPECT_EQ(std::memcmp(fb.data(), loop.handler.fb.data(), fb.dataSize()), 0) << level;
    }
    EXPECT_LT(bytes[9], bytes[1]);
    EXPECT_EQ(bytes[-1], bytes[9]);
}

TEST(TightEncode, PalettesForAFewColours)
{
    rfb::ManagedPixelBuffer fb(encimg::rgb565(), 150, 83);
    encimg::draw(fb, Picture::kFewColours);
    CodecLoop loop(encimg::rgb565(), 150, 83);
    std::vector<uint8_t> update;
    const std::vector<uint8_t> controls = controlsOf(loop, &fb, fb.getRect(), &update);
    // With no control bytes at all the loop below would check nothing and pass.
    ASSERT_FALSE(controls.empty());
    // 0x60 is zlib stream 2 with a filter byte, the form for palettes; 0x80 is a fill for parts of
    // one colour.
    for (uint8_t control : controls)
        EXPECT_TRUE(control == 0x60 || control == 0x80) << int(control);
    loop.decode(update);
    EXPECT_EQ(std::memcmp(fb.data(), loop.handler.fb.data(), fb.dataSize()), 0);
}

TEST(TightEncode, PaletteIsOrderedByCountAndIndicesFollowTheOrder)
{
    // A and B first, then runs of C and D where D ends up most frequent: the palette reads
    // D, C, A, B (B's first pixel is not counted, so A comes before it), and every index
    // names its colour's place in that order, not the order the colours were met in.
    constexpr int kW = 40;
    constexpr int kH = 10;
    rfb::ManagedPixelBuffer fb(encimg::rgb565(), kW, kH);
    auto* px = reinterpret_cast<uint16_t*>(fb.data());
    const uint16_t a = 0x1111, b = 0x2222, c = 0x3333, d = 0x4444;
    // Pixel 0 is A, 1 and 2 are B, 3 and 4 are C; from there runs of ten D and five C take turns.
    // That makes 132 pixels of C and 265 of D, with A and B both counted once.
    for (int i = 0; i < kW * kH; ++i)
        px[i] = i == 0 ? a : i < 3 ? b : (i / 5) % 3 == 0 ? c : d;
    CodecLoop loop(encimg::rgb565(), kW, kH);
    std::vector<uint8_t> update;
    ASSERT_EQ(controlsOf(loop, &fb, fb.getRect(), &update), (std::vector<uint8_t>{0x60}));
    const std::vector<uint8_t> data = rectData(update);
    // Control byte, filter byte, number of colours less one, then four colours of two bytes: 3 + 8
    // = 11.
    ASSERT_GE(data.size(), 11u);
    std::vector<uint16_t> palette(4);
    // The colours are compared as the 16-bit values written into the picture, so they are copied
    // in the same byte order.
    std::memcpy(palette.data(), &data[3], 8);
    EXPECT_EQ(data[2], 3);
    EXPECT_EQ(palette, (std::vector<uint16_t>{d, c, a, b}));
    loop.decode(update);
    EXPECT_EQ(std::memcmp(fb.data(), loop.handler.fb.data(), fb.dataSize()), 0);
}

TEST(TightSmoothness, AverageErrorOfTheComponentDifferences)
{
    // An 8 x 8 area has one sample: the first row's 7 neighbour pairs, 21 component
    // differences: 0 x7, 1 x4, 2 x3, 3 x2, 4 x2, 5, 6, 7. The histogram falls off steadily,
    // so the error is (4 + 3*4 + 2*9 + 2*16 + 25 + 36 + 49) / (21 - 7) = 176 / 14 = 12.
    const unsigned row[8][3] = {{100, 100, 100}, {101, 100, 100}, {102, 100, 100},
                                {103, 102, 100}, {104, 104, 100}, {106, 107, 100},
                                {109, 111, 104}, {114, 117, 111}};
    for (const auto& pf : {encimg::rgb888(), encimg::rgb888be(), encimg::bgr888()}) {
        rfb::ManagedPixelBuffer fb(pf, 8, 8);
        encimg::Canvas c(fb);
        // The rows below the first are black. They lie outside the one sample, so they must not
        // change the result.
        c.fill(0, 0, 8, 8, 0, 0, 0);
        for (int x = 0; x < 8; ++x)
            c.put(x, 0, row[x][0], row[x][1], row[x][2]);
        // The division drops the remainder: 176 / 14 is 12.57 and counts as 12. The layouts differ
        // in where the components sit in the pixel, not in their values.
        EXPECT_EQ(rfb::tightAverageError(fb.data(), 8, 8, rfb::TightColour(pf)), 12u);
    }
    // Large differences weigh in by their squares: red 0 x3, 1 x3, 2; green 2, 2, 3, 3, 4, 4,
    // 5; blue 5, 6, 6, 7, 7, 200, 100. (3 + 3*4 + 2*9 + 2*16 + 2*25 + 2*36 + 2*49 + 40000 +
    // 10000) / (21 - 3) = 50285 / 18 = 2793.
    const unsigned edge[8][3] = {{10, 10, 240}, {10, 12, 235}, {10, 14, 229}, {10, 17, 223},
                                 {11, 20, 216}, {12, 24, 209}, {13, 28, 9},   {15, 33, 109}};
    for (const auto& pf : {encimg::rgb888(), encimg::bgr888(), encimg::rgb888high()}) {
        rfb::ManagedPixelBuffer fb(pf, 8, 8);
        encimg::Canvas c(fb);
        c.fill(0, 0, 8, 8, 0, 0, 0);
        for (int x = 0; x < 8; ++x)
            c.put(x, 0, edge[x][0], edge[x][1], edge[x][2]);
        EXPECT_EQ(rfb::tightAverageError(fb.data(), 8, 8, rfb::TightColour(pf)), 2793u);
    }
    // Mostly equal neighbours do not look like a photograph: 0.
    rfb::ManagedPixelBuffer flat(encimg::rgb888(), 8, 8);
    encimg::Canvas(flat).fill(0, 0, 8, 8, 50, 60, 70);
    // All 21 differences are 0, so there is nothing to divide by; the area has to be turned down
    // before the average is taken.
    EXPECT_EQ(rfb::tightAverageError(flat.data(), 8, 8, rfb::TightColour(encimg::rgb888())), 0u);
}

TEST(TightSmoothness, EveryTwentyFourBitLayoutJudgesAPictureAlike)
{
    // Many samples of a photograph and of a gradient band: however the 24-bit colour is laid
    // out in the pixel, even with components that do not sit on byte boundaries, the
    // verdict is the same.
    const rfb::PixelFormat unaligned(32, 24, false, true, 255, 255, 255, 20, 10, 0);
    for (Picture p : {Picture::kPhoto, Picture::kGradient, Picture::kDesktop}) {
        std::vector<uint32_t> errors;
        for (const auto& pf : {encimg::rgb888(), encimg::rgb888be(), encimg::bgr888(),
                               encimg::rgb888high(), unaligned}) {
            rfb::ManagedPixelBuffer fb(pf, 1920, 34);
            encimg::draw(fb, p, 1);
            errors.push_back(rfb::tightAverageError(fb.data(), 1920, 34, rfb::TightColour(pf)));
        }
        // The first layout is the measure for the others. The test asks for agreement and leaves
        // the value itself open.
        for (uint32_t e : errors)
            EXPECT_EQ(e, errors[0]) << encimg::pictureName(p);
    }
}

// The average error as first written down: samples walked diagonal by diagonal, every
// difference counted in a full histogram. For 24-bit colour, *quotient (when given) receives
// the sum of squares over the non-zero differences before any histogram test.
uint32_t referenceAverageError(const rfb::ManagedPixelBuffer& fb, int w, int h,
                               long long* quotient = nullptr)
{
    const rfb::PixelFormat& pf = fb.getPF();
    const rfb::TightColour colour(pf);
    const auto component = [&](int x, int y, int c) {
        uint32_t raw = 0;
        // Copies just the pixel's own bytes into a zeroed word, which works for 16-bit and 32-bit
        // pixels. colour.value() then turns it into the form that the component getters take.
        std::memcpy(&raw, fb.data() + (static_cast<size_t>(y) * w + x) * (pf.bpp / 8), pf.bpp / 8);
        const uint32_t v = colour.value(raw);
        return static_cast<int>(c == 0 ? colour.red(v) : c == 1 ? colour.green(v) : colour.blue(v));
    };
    // For 24-bit colour each component difference is counted, so one pair of pixels adds three
    // entries. For other formats a pair adds one entry, the sum of its three differences, capped
    // at 255 to stay in the table.
    long long hist[256] = {};
    long long pairs = 0;
    int x = 0;
    int y = 0;
    // The area is walked in squares whose side is the shorter edge. For 1,920 x 34 they start at x
    // = 0, 34, 68 and so on, and in each square the samples go down the diagonal.
    while (y < h && x < w) {
        // A sample is 8 pixels wide, from x + d to x + d + 7. The second condition keeps its last
        // pixel inside the row, so an area 7 wide has no sample at all.
        for (int d = 0; d < h - y && d < w - 7 - x; ++d)
            for (int i = 1; i < 8; ++i, ++pairs) {
                int sum = 0;
                for (int c = 0; c < 3; ++c) {
                    const int diff = std::abs(component(x + d + i, y + d, c) - component(x + d + i - 1, y + d, c));
                    if (colour.is24())
                        ++hist[diff];
                    sum += diff;
                }
                if (!colour.is24())
                    ++hist[std::min(sum, 255)];
            }
        // Goes on along the longer edge. For a square area the step leads past the bottom and ends
        // the walk.
        if (w > h) {
            x += h;
            y = 0;
        } else {
            y += w;
            x = 0;
        }
    }
    long long sum = 0;
    for (int c = 1; c < 256; ++c)
        sum += hist[c] * c * c;
    if (colour.is24()) {
        // No pairs, or differences that are all 0, would mean a division by zero, so the quotient
        // is 0 then.
        if (quotient)
            *quotient = pairs == 0 || hist[0] == 3 * pairs ? 0 : sum / (3 * pairs - hist[0]);
        // hist[0] is counted out of three times the pairs, so the factor 33 gives roughly a
        // percentage. If all differences are 0 it comes to 99, so this test also keeps the divisor
        // at the end above zero.
        if (pairs == 0 || hist[0] * 33 / pairs >= 95)
            return 0;
        // Each difference from 1 to 7 must occur, and at most twice as often as the one before it.
        // Counts of 7, 4, 3, 2, 2, 1, 1, 1 pass; a single gap makes the error 0.
        for (int c = 1; c < 8; ++c)
            if (hist[c] == 0 || hist[c] > 2 * hist[c - 1])
                return 0;
        return static_cast<uint32_t>(sum / (3 * pairs - hist[0]));
    }
    // Here a pair counts once, so 100 gives the percentage directly, and differences of 0 and 1
    // are taken together. As hist[1] must not be 0, at least one pair differs and the divisor
    // below is not zero.
    if (pairs == 0 || (hist[0] + hist[1]) * 100 / pairs >= 90 || hist[1] == 0 || hist[1] > 2 * hist[0])
        return 0;
    for (int c = 2; c < 8; ++c)
        if (hist[c] == 0 || hist[c] > 2 * hist[c - 1])
            return 0;
    return static_cast<uint32_t>(sum / (pairs - hist[0]));
}

TEST(TightSmoothness, SameVerdictAsTheDiagonalWalk)
{
    struct Size
    {
        int w;
        int h;
    };
    // 8 x 8 has exactly one sample and 7 x 50 has none. The others are wide, square, tall and very
    // flat, so both directions of the walk are used.
    const Size sizes[] = {{1920, 34}, {300, 64}, {64, 64}, {40, 300}, {8, 8}, {7, 50}, {50, 3}};
    int nonZero = 0;
    for (const auto& pf : {encimg::rgb888(), encimg::rgb888be(), encimg::bgr888(), encimg::rgb565(),
                           encimg::rgb565be(), encimg::rgb101010()})
        for (Picture p : {Picture::kPhoto, Picture::kGradient, Picture::kNoise, Picture::kDesktop})
            for (const Size& s : sizes) {
                rfb::ManagedPixelBuffer fb(pf, s.w, s.h);
                encimg::draw(fb, p, 3);
                const uint32_t want = referenceAverageError(fb, s.w, s.h);
                // Counts the cases that get as far as the average. Agreement on zeros alone would
                // say little.
                nonZero += want != 0;
                EXPECT_EQ(rfb::tightAverageError(fb.data(), s.w, s.h, rfb::TightColour(pf)), want)
                    << encimg::pictureName(p) << " " << s.w << "x" << s.h << " bpp " << pf.bpp;
            }
    // The pictures must reach the sums, not only the early verdicts.
    EXPECT_GT(nonZero, 3);
}

TEST(TightSmoothness, VerdictIsTheAverageErrorAgainstTheLimit)
{
    // The verdict may skip the histogram when the squares alone are below the limit; it must
    // still be exactly "error below the limit" for every layout, picture, size and level's
    // limit, including areas whose squares are above the limit but whose histogram does not
    // look like a photograph's (error 0: smooth) and areas too small to judge.
    struct Size
    {
        int w;
        int h;
    };
    // 128 x 32 is 4,096 pixels, just enough to be judged; 60 x 60 is 3,600 and must come out as
    // not smooth at each limit.
    const Size sizes[] = {{1920, 34}, {300, 64}, {64, 64}, {40, 300}, {128, 32}, {60, 60}};
    // At limit 0 no error can be below it, so nothing may count as smooth there, not even an area
    // whose error is 0.
    const uint32_t limits[] = {0, 200, 500, 1200, 2500, 5000, 12000, 23000};
    const rfb::PixelFormat unaligned(32, 24, false, true, 255, 255, 255, 20, 10, 0);
    int belowBySquares = 0;
    int smoothByHistogram = 0;
    int notSmooth = 0;
    for (const auto& pf : {encimg::rgb888(), encimg::rgb888be(), encimg::bgr888(),
                           encimg::rgb888high(), unaligned, encimg::rgb565()})
        for (Picture p : {Picture::kPhoto, Picture::kGradient, Picture::kNoise, Picture::kDesktop,
                          Picture::kText, Picture::kFewColours})
            for (const Size& s : sizes) {
                rfb::ManagedPixelBuffer fb(pf, s.w, s.h);
                encimg::draw(fb, p, 5);
                const rfb::TightColour colour(pf);
                long long quotient = 0;
                const uint32_t error = referenceAverageError(fb, s.w, s.h, &quotient);
                const bool judged = s.w * s.h >= 4096;
                for (uint32_t limit : limits) {
                    const bool want = judged && error < limit;
                    EXPECT_EQ(rfb::tightIsSmooth(fb.data(), s.w, s.h, colour, limit), want)
                        << encimg::pictureName(p) << " " << s.w << "x" << s.h << " bpp " << pf.bpp
                        << " limit " << limit;
                    // The quotient is filled in for 24-bit colour alone. In other formats it stays
                    // 0 and would be counted wrongly as below the limit.
                    if (!judged || !colour.is24())
                        continue;
                    // The three counters show that each way to a verdict was met: squares already
                    // below the limit, squares above it with a histogram that gives error 0, and
                    // areas that are not smooth.
                    belowBySquares += quotient < limit;
                    smoothByHistogram += quotient >= limit && want;
                    notSmooth += !want;
                }
            }
    EXPECT_GT(belowBySquares, 0);
    EXPECT_GT(smoothByHistogram, 0);
    EXPECT_GT(notSmooth, 0);
}

TEST(TightPalette, OrderIsThatOfAListSortedOnEveryInsertion)
{
    // The list the palette order is defined by: a new colour after every entry with at
    // least its count, a known one moved up past entries with fewer.
    struct Entry
    {
        uint32_t pixel;
        int count;
    };
    // The slow but plain form of the rule: the list is in order after each run, whereas the
    // palette under test is put in order once at the end.
    const auto reference = [](const std::vector<Entry>& runs) {
        std::vector<Entry> list;
        for (const Entry& run : runs) {
            auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.pixel == run.pixel; });
            Entry e = run;
            // A known colour is taken out with its old count and put back with the sum, so it goes
            // through the same search as a new one.
            if (it != list.end()) {
                e.count += it->count;
                list.erase(it);
            }
            // The place is before the first entry with a smaller count, hence after those with an
            // equal one. With A at 3 and B at 1, a run of 2 for B makes 3 and B still stays behind
            // A.
            auto at = std::find_if(list.begin(), list.end(), [&](const Entry& o) { return o.count < e.count; });
            list.insert(at, e);
        }
        return list;
    };
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        // Few colours and short runs make many equal counts; a zero count as the second
        // colour's first run, as the encoder inserts it.
        const int colours = 2 + static_cast<int>(rng() % 40);
        // Colour 1 does not come again, as the later pixels are multiples of 0x010101. It keeps
        // its count of 0 and has to end up last.
        std::vector<Entry> runs{{0, 1 + static_cast<int>(rng() % 3)}, {1, 0}};
        for (int i = 0; i < 150; ++i)
            runs.push_back({static_cast<uint32_t>(rng() % colours) * 0x010101u,
                            1 + static_cast<int>(rng() % 4)});
        rfb::TightPalette palette;
        // There are at most 42 different colours, well below the limit of 256, so no insertion may
        // be refused here.
        palette.reset(256, 32);
        std::vector<int> slots;
        std::map<uint32_t, int> slotOf;
        for (const Entry& run : runs) {
            const int slot = palette.insert(run.pixel, run.count);
            ASSERT_GE(slot, 0);
            // insert() returns the slot of a colour, which is not its place in the palette. An
            // encoder can note slots while it scans and turn them into indices later.
            slotOf[run.pixel] = slot;
        }
        // Has to follow the last insert(): the places depend on the final counts.
        palette.order();
        const std::vector<Entry> want = reference(runs);
        ASSERT_EQ(palette.size(), static_cast<int>(want.size()));
        for (int i = 0; i < palette.size(); ++i) {
            EXPECT_EQ(palette.colour(i), want[i].pixel) << "round " << round << " index " << i;
            // Leads from the slot handed out at insertion to the place after ordering, which is
            // the index that goes on the wire.
            EXPECT_EQ(palette.indexOfSlot(slotOf[want[i].pixel]), i);
        }
    }
}

TEST(TightPalette, ANewColourBeyondTheLimitLeavesTheTableAsItWas)
{
    rfb::TightPalette palette;
    palette.reset(3, 16);
    EXPECT_EQ(palette.insert(0x10, 2), 0);
    EXPECT_EQ(palette.insert(0x20, 5), 1);
    EXPECT_EQ(palette.insert(0x30, 1), 2);
    // The fourth colour is over the limit of 3 and gets -1, however large its count.
    EXPECT_EQ(palette.insert(0x40, 9), -1);
    // A known colour is still accepted after the refusal and keeps its slot. Its count becomes 2 +
    // 4 = 6 and passes the 5 of 0x20, so it comes first below.
    EXPECT_EQ(palette.insert(0x10, 4), 0);
    palette.order();
    ASSERT_EQ(palette.size(), 3);
    EXPECT_EQ(palette.colour(0), 0x10u);
    EXPECT_EQ(palette.colour(1), 0x20u);
    EXPECT_EQ(palette.colour(2), 0x30u);
}

TEST(TightEncode, ShortDataGoesUncompressedWithoutALength)
{
    // One byte for a pixel, so the data is 11 or 12 bytes long: just below and just at the size
    // from which data is compressed.
    for (int w : {11, 12}) {
        rfb::ManagedPixelBuffer fb(encimg::bgr233(), w, 1);
        // Steps of 17 give each pixel its own colour, so neither a fill nor a bitmap applies and
        // the plain copy form is left.
        for (int i = 0; i < w; ++i)
            fb.data()[i] = static_cast<uint8_t>(i * 17);
        CodecLoop loop(encimg::bgr233(), w, 1);
        const std::vector<uint8_t> data = rectData(loop.encode(&fb, fb.getRect(), rfb::encodingTight));
        ASSERT_GE(data.size(), 2u);
        EXPECT_EQ(data[0], 0x00);
        // Below 12 bytes the pixels follow the control byte directly. From 12 on there is a
        // length, here a single byte as it is below 128, so the whole is that length plus 2.
        if (w == 11)
            EXPECT_EQ(std::vector<uint8_t>(data.begin() + 1, data.end()),
                      std::vector<uint8_t>(fb.data(), fb.data() + 11));
        else
            EXPECT_EQ(data[1] + 2u, data.size()) << "compact length then the zlib data";
    }
}

TEST(TightEncode, EightBitViewersGetNoPaletteAndNoJpeg)
{
    rfb::ManagedPixelBuffer fb(encimg::bgr233(), 300, 200);
    encimg::draw(fb, Picture::kDesktop);
    CodecLoop loop(encimg::bgr233(), 300, 200);
    std::vector<uint8_t> update;
    // Fill, bitmap and plain copy are the forms allowed here. 0x60, the form for larger palettes,
    // and 0x90, JPEG, must not appear.
    for (uint8_t control : controlsOf(loop, &fb, fb.getRect(), &update))
        EXPECT_TRUE(control == 0x80 || control == 0x50 || control == 0x00) << int(control);
    loop.decode(update);
    EXPECT_EQ(std::memcmp(fb.data(), loop.handler.fb.data(), fb.dataSize()), 0);
}

TEST(TightEncode, CountsRectanglesWhenTheSplitIsKnown)
{
    rfb::ConnParams cp;
    cp.setPF(encimg::rgb888());
    rdr::MemOutStream os;
    rfb::SMsgWriterV3 writer(&cp, &os);
    rfb::vncEncodeTight tight(&writer);
    EXPECT_EQ(tight.countRects(rfb::Rect(0, 0, 100, 40)), 1);
    // 0 stands for a count that is not known beforehand, since the search for one-coloured areas
    // decides the split. 100 x 40 above has 4,000 pixels and stays below that search.
    EXPECT_EQ(tight.countRects(rfb::Rect(0, 0, 64, 64)), 0) << "4,096 pixels: area search";
    // Cut at 2,048 columns into pieces 2,048 and 952 wide.
    EXPECT_EQ(tight.countRects(rfb::Rect(0, 0, 3000, 1)), 2) << "wider than 2,048";
}

TEST(TightCompactLength, SevenBitsPerByteLowestFirst)
{
    struct Case
    {
        uint32_t value;
        std::vector<uint8_t> bytes;
    };
    // 200 is 0xC8 in the first byte, its low seven bits 0x48 with the top bit set for "more
    // follows", and then 200 >> 7 = 1. The third byte has no such mark and carries eight bits, so
    // the largest length has 7 + 7 + 8 = 22 bits.
    const Case cases[] = {{0, {0}}, {127, {0x7F}}, {128, {0x80, 0x01}}, {200, {0xC8, 0x01}},
                          {16383, {0xFF, 0x7F}}, {16384, {0x80, 0x80, 0x01}}, {rfb::tightMaxCompactLength, {0xFF, 0xFF, 0xFF}}};
    for (const Case& c : cases) {
        uint8_t out[3];
        const size_t n = rfb::writeTightCompactLength(out, c.value);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << c.value;
        QueueInStream is;
        is.append(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(rfb::readTightCompactLength(&is), c.value);
    }
}

// The server's side of the four zlib streams, for hand-made rectangles.
class TightStreams
{
public:
    TightStreams()
    {
        // The four streams are independent: each has its own history and begins with its own zlib
        // header.
        for (auto& zs : m_zs)
            deflateInit(&zs, 6);
    }
    ~TightStreams()
    {
        for (auto& zs : m_zs)
            deflateEnd(&zs);
    }
    // Compact length and compressed data of the block on stream s.
    std::vector<uint8_t> block(int s, const std::vector<uint8_t>& data)
    {
        // Room for data that does not shrink, plus the header and the flush marker. Sixteen bytes
        // get a buffer of 80.
        std::vector<uint8_t> out(data.size() + data.size() / 100 + 64);
        z_stream& zs = m_zs[s];
        zs.next_in = const_cast<uint8_t*>(data.data());
        zs.avail_in = static_cast<uInt>(data.size());
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        // The sync flush ends the block on a byte boundary but keeps the history, so the next
        // block on this stream may refer back to this one. The decoder must see the blocks of a
        // stream in the order they were made.
        deflate(&zs, Z_SYNC_FLUSH);
        out.resize(static_cast<size_t>(zs.next_out - out.data()));
        uint8_t len[3];
        // The length bytes are written to len while the constructor's arguments are worked out, so
        // they are in place before the constructor copies them.
        std::vector<uint8_t> r(len, len + rfb::writeTightCompactLength(len, static_cast<uint32_t>(out.size())));
        r.insert(r.end(), out.begin(), out.end());
        return r;
    }
    // Starts stream s afresh, with a new header on its next block. The rectangle that carries this
    // block must have the reset bit for s set, or the two sides no longer agree.
    void reset(int s)
    {
        deflateEnd(&m_zs[s]);
        m_zs[s] = z_stream{};
        deflateInit(&m_zs[s], 6);
    }

private:
    // Zeroed, so that deflateInit finds null allocator fields and uses zlib's own.
    z_stream m_zs[4] = {};
};

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> r;
    for (const auto& p : parts)
        r.insert(r.end(), p.begin(), p.end());
    return r;
}

TEST(TightDecode, FillInTwentyFourBitColourUsesTheFormatsShifts)
{
    for (const auto& f : {encimg::NamedFormat{"rgb888", encimg::rgb888()}, encimg::NamedFormat{"bgr888", encimg::bgr888()},
                          encimg::NamedFormat{"rgb888be", encimg::rgb888be()}}) {
        CodecLoop loop(f.pf, 4, 4);
        // The wire order is red, green, blue in each format, one byte for a component, so the same
        // four bytes must give the same colour in all three.
        loop.decode(updateWith(rfb::Rect(0, 0, 4, 4), rfb::encodingTight, {0x80, 0x12, 0x34, 0x56}));
        int c[3];
        // Pixel 5 of a buffer 4 wide lies at column 1, row 1, four bytes for each pixel, which
        // shows that the fill went past the first row.
        encimg::componentsOf(f.pf, loop.handler.fb.data() + 4 * 5, c);
        EXPECT_EQ(c[0], 0x12) << f.name;
        EXPECT_EQ(c[1], 0x34) << f.name;
        EXPECT_EQ(c[2], 0x56) << f.name;
    }
}

TEST(TightDecode, ShortCopyDataIsReadWithoutALength)
{
    CodecLoop loop(encimg::bgr233(), 8, 8);
    // 4 x 2 pixels of one byte make 8 bytes, less than 12, so no length comes before them.
    loop.decode(updateWith(rfb::Rect(2, 3, 6, 5), rfb::encodingTight, {0x00, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(loop.handler.fb.data()[3 * 8 + 2], 1);
    EXPECT_EQ(loop.handler.fb.data()[4 * 8 + 5], 8);
    // Nothing may be left over, nor anything missing: a decoder that expected a length would have
    // taken the first pixel for it.
    EXPECT_EQ(loop.input.left(), 0u);
}

TEST(TightDecode, TwoColourRowsArePaddedToWholeBytes)
{
    // 10 pixels a row: 2 bytes, the six bits after the tenth set but ignored.
    CodecLoop loop(encimg::bgr233(), 10, 2);
    // 0x40 is stream 0 with a filter byte, then filter 1, two colours, 20 for a 0 bit and 30 for a
    // 1 bit. The highest bit is the leftmost pixel. In row 0 pixel 0 is 30, pixels 1 to 8 are 20
    // and pixel 9 is 30 again.
    loop.decode(updateWith(rfb::Rect(0, 0, 10, 2), rfb::encodingTight,
                           {0x40, 1, 1, 20, 30, 0b10000000, 0b01111111, 0b00000000, 0b11111111}));
    const uint8_t* fb = loop.handler.fb.data();
    EXPECT_EQ(fb[0], 30);
    EXPECT_EQ(fb[1], 20);
    EXPECT_EQ(fb[9], 30);
    EXPECT_EQ(fb[10 + 7], 20);
    EXPECT_EQ(fb[10 + 8], 30);
}

TEST(TightDecode, ResetBitsRestartTheStreams)
{
    // Stream 0 is used once; then the server resets it and starts a new zlib stream.
    TightStreams server;
    rfb::ManagedPixelBuffer fb(encimg::bgr233(), 16, 16);
    encimg::draw(fb, Picture::kNoise);
    const std::vector<uint8_t> pixels(fb.data(), fb.data() + 256);
    CodecLoop loop(encimg::bgr233(), 16, 16);
    loop.decode(updateWith(fb.getRect(), rfb::encodingTight, concat({{0x00}, server.block(0, pixels)})));
    // Done on the server's side together with the reset bits below. The new block starts with a
    // zlib header, which a decoder still in the old stream would take for compressed data.
    server.reset(0);
    std::vector<uint8_t> reversed(pixels.rbegin(), pixels.rend());
    // The low four bits of 0x0F reset the four streams; the high bits stay 0 for copy data on
    // stream 0. The pixels are reversed so that a picture left over from the first update cannot
    // pass.
    loop.decode(updateWith(fb.getRect(), rfb::encodingTight, concat({{0x0F}, server.block(0, reversed)})));
    EXPECT_EQ(std::vector<uint8_t>(loop.handler.fb.data(), loop.handler.fb.data() + 256), reversed);
}

// Gradient filter input for a 24-bit colour picture: each component minus its prediction.
std::vector<uint8_t> gradientCode(const rfb::ManagedPixelBuffer& fb)
{
    const int w = fb.width();
    const int h = fb.height();
    // The row above the first counts as black, so in row 0 the prediction comes from the left
    // neighbour alone.
    std::vector<int> prev(w * 3, 0), cur(w * 3);
    std::vector<uint8_t> out;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int c[3];
            // Steps by four bytes for a pixel, so the picture must have 32-bit pixels.
            encimg::componentsOf(fb.getPF(), fb.data() + (static_cast<size_t>(y) * w + x) * 4, c);
            for (int k = 0; k < 3; ++k) {
                int pred = prev[x * 3 + k];
                // Left plus above minus above-left, kept within 0 to 255; the first column has no
                // left neighbour and uses the one above. With left 100, above 120 and above-left
                // 90 the prediction is 130.
                if (x > 0)
                    pred = std::clamp(cur[(x - 1) * 3 + k] + prev[x * 3 + k] - prev[(x - 1) * 3 + k], 0, 255);
                // The difference is kept modulo 256: 128 against a prediction of 130 gives -2,
                // sent as 254, and the decoder gets 128 back by adding modulo 256.
                out.push_back(static_cast<uint8_t>((c[k] - pred) & 255));
                cur[x * 3 + k] = c[k];
            }
        }
        // The row just done becomes the row above. The old one is reused as cur and fully
        // overwritten before it is read.
        prev.swap(cur);
    }
    return out;
}

TEST(TightDecode, GradientRectanglesOfAnyWidth)
{
    // 3,000 is wider than the 2,048 columns that the encoder puts in one rectangle, so the
    // decoder's row buffers cannot count on that limit.
    for (int w : {2048, 3000}) {
        rfb::ManagedPixelBuffer fb(encimg::rgb888(), w, 6);
        encimg::draw(fb, Picture::kPhoto);
        TightStreams server;
        CodecLoop loop(encimg::rgb888(), w, 6);
        // 0x70 is stream 3 with a filter byte, and filter 2 is the gradient. The filter loses
        // nothing, so no pixel may differ.
        loop.decode(updateWith(fb.getRect(), rfb::encodingTight, concat({{0x70, 2}, server.block(3, gradientCode(fb))})));
        EXPECT_EQ(encimg::differingPixels(fb.getPF(), fb.data(), loop.handler.fb.data(), w * 6u), 0u) << w;
    }
}

TEST(TightDecode, JpegRectanglesOfAnyWidth)
{
    for (int w : {64, 8256, 9000}) {
        rfb::ManagedPixelBuffer fb(encimg::rgb888(), w, 16);
        encimg::draw(fb, Picture::kPhoto);
        rfb::TightJpegCompressor jpeg;
        // Four bytes for a pixel, as much as the raw picture takes, so the compressor has ample
        // room even at the small width.
        std::vector<uint8_t> out(static_cast<size_t>(w) * 16 * 4);
        const size_t n = jpeg.compress(fb.data(), w, 16, rfb::TightColour(fb.getPF()), 60, out.data(), out.size());
        ASSERT_GT(n, 0u);
        uint8_t len[3];
        std::vector<uint8_t> data = {0x90};
        data.insert(data.end(), len, len + rfb::writeTightCompactLength(len, static_cast<uint32_t>(n)));
        // Just the first n bytes of the buffer are JPEG data; the rest must stay out, as the
        // length before them says n.
        data.insert(data.end(), out.begin(), out.begin() + n);
        CodecLoop loop(encimg::rgb888(), w, 16);
        loop.decode(updateWith(fb.getRect(), rfb::encodingTight, data));
        EXPECT_GE(encimg::psnr(fb.getPF(), fb.data(), loop.handler.fb.data(), w * 16u), 30.0) << w;
    }
}

TEST(TightDecode, RefusesMalformedRectangles)
{
    TightStreams server;
    std::vector<uint8_t> sixteen(16, 1);
    rfb::ManagedPixelBuffer photo(encimg::rgb888(), 16, 16);
    encimg::draw(photo, Picture::kPhoto);
    rfb::TightJpegCompressor jpeg;
    std::vector<uint8_t> jpegBytes(4096);
    // The buffer is given at full size for the compressor to write to, then cut to the number of
    // bytes it returned.
    jpegBytes.resize(jpeg.compress(photo.data(), 16, 16, rfb::TightColour(photo.getPF()), 60, jpegBytes.data(), jpegBytes.size()));
    uint8_t len[3];
    std::vector<uint8_t> jpegRect = {0x90};
    jpegRect.insert(jpegRect.end(), len, len + rfb::writeTightCompactLength(len, static_cast<uint32_t>(jpegBytes.size())));
    jpegRect.insert(jpegRect.end(), jpegBytes.begin(), jpegBytes.end());
    std::vector<uint8_t> brokenJpeg = jpegRect;
    // Zeroes the second half, so the start of the JPEG stays intact and the damage is met later,
    // in the course of decoding.
    for (size_t i = brokenJpeg.size() / 2; i < brokenJpeg.size(); ++i)
        brokenJpeg[i] = 0;

    struct Case
    {
        const char* name;
        rfb::Rect rect;
        std::vector<uint8_t> data;
    };
    // Colours take three bytes here, so 4 x 4 copy pixels are 48 bytes and a length is read. The
    // count byte is one less than the number of colours: 0 announces a single one, and 2 announces
    // three, for which index 3 is out of range. 8 x 4 pixels need 96 bytes where the block holds
    // 16. The JPEG of another size is 16 x 16, put in a rectangle 8 high.
    const Case cases[] = {
        {"unknown form", rfb::Rect(0, 0, 4, 4), {0xA0, 0, 0, 0}},
        {"unknown filter", rfb::Rect(0, 0, 4, 4), {0x40, 3, 0, 0}},
        {"one-colour palette", rfb::Rect(0, 0, 4, 4), {0x40, 1, 0, 7, 0, 0}},
        {"palette index out of range", rfb::Rect(0, 0, 4, 1), {0x40, 1, 2, 7, 7, 7, 8, 8, 8, 9, 9, 9, 0, 1, 2, 3}},
        {"empty zlib length", rfb::Rect(0, 0, 4, 4), {0x00, 0x00}},
        {"corrupt zlib data", rfb::Rect(0, 0, 4, 4), {0x00, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"zlib data shorter than the rectangle", rfb::Rect(0, 0, 8, 4), concat({{0x00}, server.block(0, sixteen)})},
        {"zlib data longer than the rectangle", rfb::Rect(0, 0, 2, 4), concat({{0x10}, server.block(1, sixteen)})},
        {"empty JPEG length", rfb::Rect(0, 0, 4, 4), {0x90, 0x00}},
        {"JPEG of another size", rfb::Rect(0, 0, 16, 8), jpegRect},
        {"JPEG that does not decode", rfb::Rect(0, 0, 16, 16), brokenJpeg},
        {"JPEG that is not a JPEG", rfb::Rect(0, 0, 16, 16), {0x90, 0x04, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        CaptureLogger log("tight-test");
        rfb::LogWriter::setLogParams("TightDecoder:tight-test:100");
        // A new loop for each case, so that zlib streams upset by one malformed rectangle do not
        // affect the next.
        CodecLoop loop(encimg::rgb888(), 20, 20);
        EXPECT_THROW(loop.decode(updateWith(c.rect, rfb::encodingTight, c.data)), rdr::BadDataException) << c.name;
        // The refusal has to leave a line in the log as well, not just throw.
        EXPECT_FALSE(log.lines.empty()) << c.name;
        EXPECT_EQ(loop.handler.outside, 0);
    }
}

} // namespace
