// The viewer's frame buffers: host pixels translated into the window's format against a
// per-pixel reference, the palette, resizing, and the memory buffer's I420 rectangles.
#include "LogCapture.h"

#include "WVncMP/mem/PixerBufferMem.h"
#include "WVncMP/rdr/Exception.h"
#include "WVncMP/view/PixelBufferView.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using rfb::PixelFormat;
using rfb::Rect;
using vncview::ViewerPixelBuffer;

// The arguments run bits per pixel, depth, big endian, true colour, then the red, green and blue
// maxima and the three shifts. So kRgb565 keeps red as 0 to 31 from bit 11, while kBgr233 has red
// in the lowest three bits and blue in the top two.
const PixelFormat kRgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);
const PixelFormat kBgr888(32, 24, false, true, 255, 255, 255, 0, 8, 16);
const PixelFormat kRgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);
const PixelFormat kRgb555(16, 15, false, true, 31, 31, 31, 10, 5, 0);
const PixelFormat kBgr233(8, 8, false, true, 7, 7, 3, 0, 3, 6);
const PixelFormat kBigEndian888(32, 24, true, true, 255, 255, 255, 16, 8, 0);

// The pixel as the translation must give it, worked out channel by channel.
uint32_t ReferencePixel(uint32_t p, const PixelFormat& in, const PixelFormat& out)
{
    // Adding half the input maximum before the division rounds to nearest, and the maximum maps
    // exactly to the maximum. Green 128 of 255 going to 63 gives (127 + 8064) / 255 = 32, where
    // plain truncation would give 31.
    auto channel = [&](int inShift, int inMax, int outShift, int outMax) {
        const uint32_t c = (p >> inShift) & static_cast<uint32_t>(inMax);
        return ((static_cast<uint32_t>(inMax) / 2 + c * outMax) / inMax) << outShift;
    };
    return channel(in.redShift, in.redMax, out.redShift, out.redMax) |
           channel(in.greenShift, in.greenMax, out.greenShift, out.greenMax) |
           channel(in.blueShift, in.blueMax, out.blueShift, out.blueMax);
}

uint32_t ReadPixel(const uint8_t* p, int bpp)
{
    // Starts at zero because 8 and 16-bit pixels fill only the low bytes on a little-endian host.
    // The copy also spares the caller any alignment of p.
    uint32_t v = 0;
    std::memcpy(&v, p, static_cast<size_t>(bpp / 8));
    return v;
}

uint32_t PixelAt(ViewerPixelBuffer& pb, int x, int y)
{
    const int bpp = pb.getPF().bpp;
    // The stride counts pixels, not bytes, so the whole pixel index is scaled by the pixel size.
    return ReadPixel(pb.data() + (static_cast<size_t>(y) * pb.getStride() + x) * (bpp / 8), bpp);
}

std::vector<uint8_t> RandomImage(int pixels, int bpp, unsigned seed)
{
    // A fixed seed gives the same bytes on every run, so a failing pixel can be reproduced.
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(static_cast<size_t>(pixels) * (bpp / 8));
    for (auto& b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}

using BufferFactory = std::function<std::unique_ptr<ViewerPixelBuffer>()>;

struct NamedFactory
{
    const char* name;
    BufferFactory make;
};

// Tests that loop over this table hold both buffer classes to the same results; each call of make
// gives a fresh buffer.
const NamedFactory kBuffers[] = {
    {"view", [] { return std::make_unique<vncview::view::PixelBufferView>(); }},
    {"mem", [] { return std::make_unique<vncview::mem::PixerBufferMem>(); }},
};

std::unique_ptr<ViewerPixelBuffer> MakeBuffer(const NamedFactory& f, const PixelFormat& in,
                                              const PixelFormat& out, int w, int h)
{
    auto pb = f.make();
    pb->setSize(w, h);
    pb->setPF(in, out);
    return pb;
}

struct FormatCase
{
    const char* name;
    PixelFormat in;
    PixelFormat out;
};

// Input and output differ in every pair, which the translating() assertion relies on. The inputs
// cover 8, 16 and 32-bit pixels, the outputs 16 and 32.
const FormatCase kFormatCases[] = {
    {"bgr233 to 565", kBgr233, kRgb565},     {"bgr233 to 888", kBgr233, kRgb888},
    {"565 to 888", kRgb565, kRgb888},        {"555 to 565", kRgb555, kRgb565},
    {"555 to 888", kRgb555, kRgb888},        {"888 to 565", kRgb888, kRgb565},
    {"bgr888 to 888", kBgr888, kRgb888},     {"bgr888 to 565", kBgr888, kRgb565},
};

TEST(ViewerPixelBufferTranslation, ImageFillAndMaskMatchThePerPixelReference)
{
    constexpr int kW = 37, kH = 23;
    for (const auto& f : kBuffers) {
        for (const auto& c : kFormatCases) {
            SCOPED_TRACE(std::string(f.name) + ": " + c.name);
            auto pb = MakeBuffer(f, c.in, c.out, kW, kH);
            ASSERT_TRUE(pb->translating());
            const int inBytes = c.in.bpp / 8;

            // An image partly outside the buffer, with a source stride wider than the rectangle.
            const Rect r(5, 3, kW + 4, kH + 2);
            // The rectangle is 36 x 22 and hangs 4 columns and 2 rows over the buffer's edge, so
            // the source rows are 39 pixels apart. Taking the stride from the rectangle or from
            // the clipped width would shear the picture from the second row on.
            const int srcStride = r.width() + 3;
            const auto image = RandomImage(srcStride * r.height(), c.in.bpp, 7);
            pb->imageRect(r, image.data(), srcStride);
            for (int y = r.tl.y; y < kH; ++y)
                for (int x = r.tl.x; x < kW; ++x) {
                    // Source positions count from the rectangle's own corner: buffer pixel (5, 4)
                    // is the first pixel of the second source row, 39 pixels in.
                    const size_t at = (static_cast<size_t>(y - r.tl.y) * srcStride + (x - r.tl.x)) * inBytes;
                    ASSERT_EQ(PixelAt(*pb, x, y), ReferencePixel(ReadPixel(&image[at], c.in.bpp), c.in, c.out))
                        << x << "," << y;
                }

            const uint32_t fill = ReadPixel(image.data(), c.in.bpp);
            // This area lies clear of the image drawn above. Right and bottom edges are exclusive,
            // so (3, 1) is the last pixel filled.
            pb->fillRect(Rect(0, 0, 4, 2), fill);
            EXPECT_EQ(PixelAt(*pb, 3, 1), ReferencePixel(fill, c.in, c.out));

            // Mask 10 (binary) on each row: only the first pixel is drawn.
            const auto masked = RandomImage(2 * 2, c.in.bpp, 11);
            // One byte per row, with the highest bit for the leftmost pixel.
            const uint8_t mask[2] = {0x80, 0x80};
            // Read before the masked draw, so the check below shows that a clear mask bit leaves
            // the old pixel alone.
            const uint32_t before = PixelAt(*pb, 1, 20);
            pb->maskRect(Rect(0, 20, 2, 22), masked.data(), mask);
            // The second row's first pixel is the third in the source: without a stride argument,
            // rows are packed at the rectangle's width of 2.
            EXPECT_EQ(PixelAt(*pb, 0, 21), ReferencePixel(ReadPixel(&masked[2 * inBytes], c.in.bpp), c.in, c.out));
            EXPECT_EQ(PixelAt(*pb, 1, 20), before);
            pb->maskRectPixel(Rect(30, 0, 32, 1), fill, mask);
            EXPECT_EQ(PixelAt(*pb, 30, 0), ReferencePixel(fill, c.in, c.out));
        }
    }
}

TEST(ViewerPixelBufferTranslation, Host888Into565RoundsEachChannel)
{
    vncview::mem::PixerBufferMem pb;
    pb.setSize(2, 2);
    pb.setPF(kRgb888, kRgb565);
    // Red 255 becomes 31, green 128 becomes 32 and blue 64 becomes (127 + 1984) / 255 = 8, so the
    // pixel is 0xF800 + 0x0400 + 0x0008 = 0xFC08. Truncating would give 0xFBE7.
    pb.fillRect(Rect(0, 0, 2, 2), (255u << 16) | (128u << 8) | 64u);
    EXPECT_EQ(PixelAt(pb, 1, 1), 0xFC08u);
}

TEST(ViewerPixelBufferTranslation, NativeHostFormatIsCopiedUnchanged)
{
    vncview::view::PixelBufferView pb;
    pb.setSize(8, 8);
    pb.setPF(kRgb888, kRgb888);
    EXPECT_FALSE(pb.translating());
    const auto image = RandomImage(8 * 8, 32, 3);
    pb.imageRect(Rect(0, 0, 8, 8), image.data());
    // One comparison covers the picture because the buffer is as wide as the image, leaving no gap
    // between rows.
    EXPECT_EQ(std::memcmp(pb.data(), image.data(), image.size()), 0);
}

TEST(ViewerPixelBufferTranslation, BigEndianHostFormatIsRefusedAndTheBufferKept)
{
    for (const auto& f : kBuffers) {
        auto pb = MakeBuffer(f, kRgb565, kRgb888, 4, 4);
        // Filled white first, so that the black pixel drawn after the refusal can only come from a
        // working translation.
        pb->fillRect(Rect(0, 0, 4, 4), 0xFFFF);
        try {
            pb->setInPF(kBigEndian888);
            FAIL() << "no exception";
        } catch (const rdr::Exception& e) {
            EXPECT_STREQ(e.str(), "Internal error: inPF is not native endian");
        }
        EXPECT_TRUE(vncview::SamePixelFormat(pb->getInPF(), kRgb565));
        pb->fillRect(Rect(0, 0, 1, 1), 0);
        EXPECT_EQ(PixelAt(*pb, 0, 0), 0u) << "translation still works after the refusal";
    }
}

TEST(ViewerPixelBufferSize, ResizeKeepsTheTopLeftAndZeroesTheRest)
{
    vncview::view::PixelBufferView pb;
    pb.setSize(100, 100);
    pb.setPF(kRgb888, kRgb888);
    const auto image = RandomImage(100 * 100, 32, 5);
    pb.imageRect(Rect(0, 0, 100, 100), image.data());
    // Halving the width moves the start of every row but the first: row 1 goes from pixel 100 to
    // pixel 50. Rows must therefore be copied one by one; keeping the bytes in place would
    // scramble the picture.
    pb.setSize(50, 200);
    ASSERT_EQ(pb.getStride(), 50);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 50; ++x) {
            const uint32_t want = y < 100 ? ReadPixel(&image[(static_cast<size_t>(y) * 100 + x) * 4], 32) : 0;
            ASSERT_EQ(PixelAt(pb, x, y), want) << x << "," << y;
        }
}

TEST(ViewerPixelBufferSize, ChangedOutputFormatStartsFromAZeroedPicture)
{
    vncview::mem::PixerBufferMem pb;
    pb.setSize(4, 4);
    pb.setPF(kRgb888, kRgb888);
    pb.fillRect(Rect(0, 0, 4, 4), 0xFFFFFF);
    // Pixels shrink from 4 bytes to 2, so the old white bytes have no meaning in the new layout.
    // The white fill above makes any left over show up.
    pb.setPF(kRgb888, kRgb565);
    EXPECT_EQ(PixelAt(pb, 3, 3), 0u);
    // An 8-bit output is refused: nothing changes.
    pb.setPF(kRgb888, kBgr233);
    EXPECT_EQ(pb.getPF().bpp, 16);
}

TEST(ViewerPixelBufferSize, AScreenThatCannotBeHeldIsBadData)
{
    vncview::view::PixelBufferView pb;
    pb.setSize(4, 4);
    pb.setPF(kRgb888, kRgb888);
    // The pixel count overflows an int and the picture would need nearly 2^64 bytes. Both refusals
    // must come before the stored size changes, as the last two checks show.
    EXPECT_THROW(pb.setSize(INT_MAX, INT_MAX), rdr::BadDataException);
    EXPECT_THROW(pb.setSize(-1, 4), rdr::BadDataException);
    EXPECT_EQ(pb.width(), 4);
    EXPECT_EQ(pb.height(), 4);
}

struct LoggedBuffer : ::testing::Test
{
    CaptureLogger log{"viewer-pixels"};
    LoggedBuffer()
    {
        // The last but one part must match the name given to log, which as a member is constructed
        // before this body runs.
        rfb::LogWriter::setLogParams("PixerBufferMem:viewer-pixels:100");
        rfb::LogWriter::setLogParams("PixerBufferAndroid:viewer-pixels:100");
    }
    bool logged(const std::string& text) const
    {
        for (const auto& l : log.lines)
            if (l.text.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(LoggedBuffer, ColourMapEntriesStopAtTheEndOfThePalette)
{
    for (const auto& f : kBuffers) {
        auto pb = f.make();
        std::vector<uint16_t> rgbs;
        // Entry i is red i, green i + 1000, blue 65535, three values each. Starting at 250,
        // entries 0 to 5 land on 250 to 255 and the last four have no place, so index 255 holds
        // entry 5.
        for (int i = 0; i < 10; ++i)
            rgbs.insert(rgbs.end(), {static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1000), 0xFFFF});
        pb->setColourMapEntries(250, 10, rgbs.data());
        int r = -1, g = -1, b = -1;
        pb->lookup(255, &r, &g, &b);
        EXPECT_EQ(r, 5);
        EXPECT_EQ(g, 1005);
        EXPECT_EQ(b, 0xFFFF);
        // Reset so that a lookup which writes nothing can be told from one that returns a colour.
        r = -1;
        pb->lookup(256, &r, &g, &b);
        EXPECT_EQ(r, -1) << "no entry past the palette";
        EXPECT_TRUE(logged("past the palette's end dropped"));
    }
}

TEST_F(LoggedBuffer, TrueColourPaletteFollowsTheHostFormatAndStopsAt256)
{
    vncview::view::PixelBufferView pb;
    pb.setInPF(kBgr233);
    int r = 0, g = 0, b = 0;
    pb.lookup(0xFF, &r, &g, &b);
    EXPECT_EQ(r, 65535);
    EXPECT_EQ(g, 65535);
    EXPECT_EQ(b, 65535);
    pb.lookup(1, &r, &g, &b);
    // Index 1 sets only the lowest red bit. Scaling 1 of 7 up to 65535 with rounding gives 65538 /
    // 7 = 9362.
    EXPECT_EQ(r, (3 + 65535) / 7);
    EXPECT_EQ(g, 0);

    // An 8-bit format declaring depth 16 would ask for 65,536 entries.
    const PixelFormat deep(8, 16, false, true, 7, 7, 3, 0, 3, 6);
    pb.setInPF(deep);
    EXPECT_TRUE(logged("cut to 256 entries"));
}

TEST_F(LoggedBuffer, AZeroMaximumIsRefusedAndDrawingDropped)
{
    for (const auto& f : kBuffers) {
        auto pb = MakeBuffer(f, kRgb565, kRgb888, 4, 4);
        const PixelFormat colourMapped(8, 8, false, false, 0, 0, 0, 0, 0, 0);
        // Unlike the big-endian format, this one is refused with a log line and no exception.
        // Drawing then does nothing until a usable input format is set.
        pb->setInPF(colourMapped);
        EXPECT_TRUE(logged("in format refused"));
        const uint8_t pixels[16] = {0xFF, 0xFF, 0xFF, 0xFF};
        pb->imageRect(Rect(0, 0, 4, 4), pixels);
        pb->fillRect(Rect(0, 0, 4, 4), 0xFF);
        EXPECT_EQ(PixelAt(*pb, 0, 0), 0u);
        pb->setInPF(kRgb565);
        pb->fillRect(Rect(0, 0, 4, 4), 0xFFFF);
        EXPECT_EQ(PixelAt(*pb, 0, 0), 0xFFFFFFu) << "a usable format draws again";
    }
}

// A flat I420 picture after the marker, padded to fill rows of the host's pixel size.
std::vector<uint8_t> MarkedI420(int w, int h, uint8_t y, uint8_t u, uint8_t v, size_t total)
{
    // The total must cover 4 + luma + 2 x chroma bytes. Chroma sizes round up for odd dimensions;
    // a 0 x 0 picture leaves the marker alone.
    std::vector<uint8_t> bytes(total, 0);
    std::memcpy(bytes.data(), "I420", 4);
    const size_t luma = static_cast<size_t>(w) * h;
    const size_t chroma = static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
    std::memset(bytes.data() + 4, y, luma);
    std::memset(bytes.data() + 4 + luma, u, chroma);
    std::memset(bytes.data() + 4 + luma + chroma, v, chroma);
    return bytes;
}

TEST(PixerBufferMemI420, MarkedPictureIsConvertedIntoTheRectangle)
{
    vncview::mem::PixerBufferMem pb;
    pb.setSize(16, 16);
    pb.setPF(kRgb888, kRgb565);
    // White: Y 235, neutral chroma. 8 x 8 pixels of 4 bytes hold the marker and 96 bytes.
    const Rect r(4, 4, 12, 12);
    const auto bytes = MarkedI420(8, 8, 235, 128, 128, 8 * 8 * 4);
    pb.imageRect(r, bytes.data());
    const uint32_t p = PixelAt(pb, 6, 6);
    // Full white would be 31, 63 and 31; the bounds leave a step or two for rounding in the colour
    // conversion.
    EXPECT_GE(p >> 11, 30u);
    EXPECT_GE((p >> 5) & 63, 61u);
    EXPECT_GE(p & 31, 30u);
    EXPECT_EQ(PixelAt(pb, 3, 3), 0u) << "outside the rectangle";
    // The first pixel past the exclusive bottom right corner, as (3, 3) is the last one before the
    // top left.
    EXPECT_EQ(PixelAt(pb, 12, 12), 0u);
}

TEST(PixerBufferMemI420, MarkerOnAnImageTooShortIsAnOrdinaryImage)
{
    struct Case
    {
        const char* name;
        PixelFormat in;
        int w, h;
    };
    // 1 x 1 at 32 bits holds only the marker, 2 x 2 at 16 bits 8 of the 10 bytes needed;
    // 8-bit pixels never hold marker and picture.
    const Case cases[] = {{"1x1 32-bit", kRgb888, 1, 1}, {"8-bit", kBgr233, 8, 8}, {"2x2 16-bit", kRgb565, 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vncview::mem::PixerBufferMem pb;
        pb.setSize(8, 8);
        pb.setPF(c.in, kRgb565);
        const size_t bytes = static_cast<size_t>(c.w) * c.h * (c.in.bpp / 8);
        // At least 4 bytes, since the marker is always written in full.
        auto image = MarkedI420(0, 0, 0, 0, 0, std::max<size_t>(bytes, 4));
        image.resize(bytes);
        // A heap block of exactly the image's size: ASan catches any read past it.
        auto exact = std::make_unique<uint8_t[]>(bytes);
        std::memcpy(exact.get(), image.data(), bytes);
        pb.imageRect(Rect(0, 0, c.w, c.h), exact.get());
        // The marker itself must come out as pixels: at 32 bits, the bytes of "I420" read as
        // 0x30323449, giving red 0x32, green 0x34 and blue 0x49.
        EXPECT_EQ(PixelAt(pb, 0, 0), ReferencePixel(ReadPixel(exact.get(), c.in.bpp), c.in, kRgb565));
    }
}

} // namespace
