// Pixel formats on the wire and in print, pixel buffers checked against a plain per-pixel model
// under random clipped drawing, managed buffers and cursors.
#include "LogCapture.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/MemInStream.h"
#include "WVncMP/rdr/MemOutStream.h"
#include "WVncMP/rfb/pixels/ColourMap.h"
#include "WVncMP/rfb/pixels/Cursor.h"
#include "WVncMP/rfb/pixels/PixelBuffer.h"
#include "WVncMP/rfb/pixels/PixelFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using rfb::PixelFormat;
using rfb::Point;
using rfb::Rect;

// The arguments run bits per pixel, depth, big-endian flag, true-colour flag, the three maxima and
// the three shifts, each group in red, green, blue order. So red here is the top byte of the low
// 24 bits.
const PixelFormat kRGB888(32, 24, false, true, 255, 255, 255, 16, 8, 0);
const PixelFormat kRGB565(16, 16, false, true, 31, 63, 31, 11, 5, 0);
// Print shows this default as bgr233 at 8 bpp. One pixel is one byte, which lets the mask and
// cursor tests write pixels as plain byte values.
const PixelFormat kBGR233; // the default

// The buffer starts full of '#', so the text ends in the right place only if print writes its own
// terminator within size. A size of 0 must not come through here, since nothing would then end the
// string.
std::string printed(const PixelFormat& pf, size_t size = 256)
{
    std::vector<char> buf(size, '#');
    pf.print(buf.data(), size);
    return std::string(buf.data());
}

TEST(PixelFormat, ReadsTheWireForm)
{
    // Byte by byte: 0x20 is 32 bpp, 0x18 is depth 24, then the byte-order flag, the true-colour
    // flag, three maxima as big-endian 16-bit numbers (00 ff is 255), the shifts 16, 8 and 0, and
    // three bytes of padding.
    const uint8_t wire[16] = {0x20, 0x18, 0x00, 0x01, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x10, 0x08, 0x00, 0, 0, 0};
    rdr::MemInStream in(wire, sizeof(wire));
    PixelFormat pf;
    pf.read(in);
    EXPECT_EQ(pf.bpp, 32);
    EXPECT_EQ(pf.depth, 24);
    EXPECT_FALSE(pf.bigEndian);
    EXPECT_TRUE(pf.trueColour);
    EXPECT_EQ(pf.redMax, 255);
    EXPECT_EQ(pf.greenMax, 255);
    EXPECT_EQ(pf.blueMax, 255);
    EXPECT_EQ(pf.redShift, 16);
    EXPECT_EQ(pf.greenShift, 8);
    EXPECT_EQ(pf.blueShift, 0);
    EXPECT_EQ(in.pos(), 16u);
    EXPECT_EQ(printed(pf), "depth 24 (32bpp) little-endian rgb888");

    uint8_t odd[16];
    std::memcpy(odd, wire, 16);
    // Any non-zero flag byte has to read as true, not just 1.
    odd[2] = 0x05;
    rdr::MemInStream in2(odd, sizeof(odd));
    pf.read(in2);
    EXPECT_TRUE(pf.bigEndian);
    rdr::MemOutStream out;
    pf.write(out);
    ASSERT_EQ(out.length(), 16u);
    EXPECT_EQ(out.data()[2], 0x01);
    // Writing turns the 5 into a plain 1, so the expected copy is patched there; the other 15
    // bytes, padding included, must come back unchanged.
    odd[2] = 0x01;
    EXPECT_EQ(std::memcmp(out.data(), odd, 16), 0);

    // Only the last padding byte is missing. The read must still fail, because a reader that
    // skipped the padding would leave the stream out of step for whatever follows.
    rdr::MemInStream cut(wire, 15);
    EXPECT_THROW(pf.read(cut), rdr::EndOfStream);
}

TEST(PixelFormat, Equality)
{
    PixelFormat a = kBGR233, b = kBGR233;
    b.bigEndian = true;
    EXPECT_TRUE(a.equal(b)); // byte order is meaningless at 8 bpp
    PixelFormat c = kRGB565, d = kRGB565;
    d.bigEndian = true;
    EXPECT_FALSE(c.equal(d));
    d = kRGB565;
    d.blueShift = 1;
    EXPECT_FALSE(c.equal(d));
    // The two formats differ in byte order, maxima and shifts, and still compare equal: without
    // true colour those fields don't describe the pixel. Depth and the true-colour flag do count,
    // as the next checks show.
    PixelFormat map1(8, 8, false, false, 1, 2, 3, 4, 5, 6), map2(8, 8, true, false, 7, 7, 7, 0, 0, 0);
    EXPECT_TRUE(map1.equal(map2));
    map2.depth = 6;
    EXPECT_FALSE(map1.equal(map2));
    EXPECT_FALSE(map1.equal(kBGR233));
}

TEST(PixelFormat, Print)
{
    EXPECT_EQ(printed(kBGR233), "depth 8 (8bpp) bgr233");
    // Ten bytes hold nine characters and the terminator, so the text is cut right after the
    // bracket.
    EXPECT_EQ(printed(kBGR233, 10), "depth 8 (");
    EXPECT_EQ(printed(kRGB565), "depth 16 (16bpp) little-endian rgb565");
    EXPECT_EQ(printed(PixelFormat(32, 24, true, true, 255, 255, 255, 0, 8, 16)), "depth 24 (32bpp) big-endian bgr888");
    EXPECT_EQ(printed(PixelFormat(8, 8, false, false, 0, 0, 0, 0, 0, 0)), "depth 8 (8bpp) colour-map");
    // Red at shift 16 with a maximum of 255 would need bits 16 to 23, which a 16-bit pixel lacks,
    // so no short rgb name fits and the fields are printed in full.
    EXPECT_EQ(printed(PixelFormat(16, 16, false, true, 255, 255, 255, 16, 8, 0)),
              "depth 16 (16bpp) little-endian rgb max 255,255,255 shift 16,8,0");
    // With size 0 there is no room even for a terminator, so the first byte must survive.
    char untouched[4] = "abc";
    kBGR233.print(untouched, 0);
    EXPECT_STREQ(untouched, "abc");
}

// ---- pixel buffers against a per-pixel model

// The buffer's pixels as native values, one per pixel.
class Model
{
public:
    Model(int w, int h, int bytes) : m_w(w), m_h(h), m_bytes(bytes), m_px(static_cast<size_t>(w) * h) {}
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_w && y < m_h; }
    // There is no range check, so callers ask inside() first: x = -1 would quietly land on the
    // last pixel of the row above.
    uint32_t& at(int x, int y) { return m_px[static_cast<size_t>(y) * m_w + x]; }
    // Cuts a random value to what the buffer can store, so that it compares equal when read back;
    // two bytes keep v & 0xffff. Four bytes are handled apart because shifting a 32-bit value by
    // 32 is undefined.
    uint32_t mask(uint32_t v) const { return m_bytes == 4 ? v : v & ((1u << (8 * m_bytes)) - 1); }
    int m_w, m_h, m_bytes;
    std::vector<uint32_t> m_px;
};

// Reads in native byte order, as the model holds its values. memcpy avoids relying on the
// alignment of a byte pointer.
uint32_t readPixel(const uint8_t* p, int bytes)
{
    if (bytes == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    if (bytes == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    return *p;
}

void expectMatches(rfb::ManagedPixelBuffer& pb, Model& model)
{
    // The stride counts pixels, so the offset is scaled to bytes only at the end. A failed ASSERT
    // leaves just this helper, which is why the caller has to look for a fatal failure itself.
    const int bytes = pb.bytesPerPixel();
    for (int y = 0; y < model.m_h; ++y)
        for (int x = 0; x < model.m_w; ++x)
            ASSERT_EQ(readPixel(pb.data() + (static_cast<size_t>(y) * pb.getStride() + x) * bytes, bytes), model.at(x, y))
                << "pixel " << x << "," << y;
}

class PixelBufferOps : public ::testing::TestWithParam<PixelFormat>
{
};

TEST_P(PixelBufferOps, RandomClippedDrawingMatchesThePixelModel)
{
    const PixelFormat pf = GetParam();
    // A width of 37 and a height of 23 are not multiples of 8 or of the pixel sizes, so row ends
    // and clipped edges fall at uneven places.
    const int W = 37, H = 23, bytes = pf.bpp / 8;
    rfb::ManagedPixelBuffer pb(pf, W, H);
    Model model(W, H, bytes);
    pb.fillRect(pb.getRect(), 0);
    std::mt19937 rng(static_cast<unsigned>(pf.bpp));
    // Corners range from 12 before the buffer to 12 past it, and sizes may be 0. The rectangles
    // are thus partly clipped, wholly outside or empty as well as plainly inside.
    auto coord = [&](int limit) { return std::uniform_int_distribution<int>(-12, limit + 12)(rng); };
    auto randomRect = [&] {
        int x1 = coord(W), y1 = coord(H);
        return Rect(x1, y1, x1 + std::uniform_int_distribution<int>(0, 20)(rng),
                    y1 + std::uniform_int_distribution<int>(0, 15)(rng));
    };

    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        const Rect r = randomRect();
        // The steps cycle through fillRect, imageRect, copyRect, maskRect and maskRectPixel, 80
        // times each, every one drawing over what the earlier ones left.
        const int op = step % 5;
        if (op == 0) {
            const uint32_t v = model.mask(static_cast<uint32_t>(rng()));
            pb.fillRect(r, v);
            for (int y = r.tl.y; y < r.br.y; ++y)
                for (int x = r.tl.x; x < r.br.x; ++x)
                    if (model.inside(x, y))
                        model.at(x, y) = v;
        } else if (op == 1) {
            // The source rows carry 0 to 2 spare pixels, so code that took the width for the
            // stride would drift. The sizes below are raised to at least 1 so that an empty
            // rectangle still gets a valid source pointer.
            const int stride = r.width() + step % 3;
            std::vector<uint8_t> src(static_cast<size_t>(std::max(stride, 1)) * std::max(r.height(), 1) * bytes);
            for (auto& b : src)
                b = static_cast<uint8_t>(rng());
            pb.imageRect(r, src.data(), stride);
            for (int y = r.tl.y; y < r.br.y; ++y)
                for (int x = r.tl.x; x < r.br.x; ++x)
                    if (model.inside(x, y))
                        model.at(x, y) = readPixel(&src[(static_cast<size_t>(y - r.tl.y) * stride + (x - r.tl.x)) * bytes], bytes);
        } else if (op == 2) {
            const Point delta(std::uniform_int_distribution<int>(-9, 9)(rng), std::uniform_int_distribution<int>(-9, 9)(rng));
            pb.copyRect(r, delta);
            // r is the destination, and each pixel comes from delta before it. Source and
            // destination often overlap, so the model reads from a snapshot: with delta (1, 0) an
            // in-place loop would smear the first pixel along the whole row. Pixels whose source
            // lies outside the buffer keep their value.
            const std::vector<uint32_t> before = model.m_px;
            for (int y = r.tl.y; y < r.br.y; ++y)
                for (int x = r.tl.x; x < r.br.x; ++x)
                    if (model.inside(x, y) && model.inside(x - delta.x, y - delta.y))
                        model.at(x, y) = before[static_cast<size_t>(y - delta.y) * W + (x - delta.x)];
        } else {
            // Each mask row starts on a new byte, so a width of 10 takes 2 bytes. The pixel
            // source, in contrast, is packed at exactly the rectangle's width.
            const int maskRow = (r.width() + 7) / 8;
            std::vector<uint8_t> mask(static_cast<size_t>(std::max(maskRow * r.height(), 1)));
            for (auto& b : mask)
                b = static_cast<uint8_t>(rng());
            std::vector<uint8_t> src(static_cast<size_t>(std::max(r.area(), 1LL)) * bytes);
            for (auto& b : src)
                b = static_cast<uint8_t>(rng());
            const uint32_t v = model.mask(static_cast<uint32_t>(rng()));
            if (op == 3)
                pb.maskRect(r, src.data(), mask.data());
            else
                pb.maskRectPixel(r, v, mask.data());
            for (int y = r.tl.y; y < r.br.y; ++y)
                for (int x = r.tl.x; x < r.br.x; ++x) {
                    // Mask and source are indexed from the unclipped corner, with the leftmost
                    // pixel in the highest bit: mx = 10 is byte 1, bit 0x20. Clipping may skip
                    // entries but must not shift them.
                    const int mx = x - r.tl.x, my = y - r.tl.y;
                    if (!model.inside(x, y) || !(mask[static_cast<size_t>(my) * maskRow + mx / 8] & (0x80 >> (mx % 8))))
                        continue;
                    model.at(x, y) = op == 3 ? readPixel(&src[(static_cast<size_t>(my) * r.width() + mx) * bytes], bytes) : v;
                }
        }
        expectMatches(pb, model);
        // Stops at the first step that differs; later steps would only repeat the same mismatch.
        if (HasFatalFailure())
            return;
    }

    // getImage copies out only what lies inside, placed where it lies within the rectangle.
    const Rect r(-4, 20, 6, 26);
    // The rectangle is 10 wide, which leaves 3 spare columns in each output row. Only rows 20 to
    // 22 and columns 0 to 5 lie in the buffer, so 18 pixels are written and the rest keep 0xee.
    const int outStride = 13;
    std::vector<uint8_t> out(static_cast<size_t>(outStride) * r.height() * bytes, 0xee);
    pb.getImage(out.data(), r, outStride);
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < outStride; ++x) {
            const uint8_t* p = &out[(static_cast<size_t>(y) * outStride + x) * bytes];
            const int fx = x + r.tl.x, fy = y + r.tl.y;
            // The width test is needed besides inside(): the spare columns x = 10 to 12 map to 6
            // to 8, which are real buffer columns but not part of the rectangle.
            if (x < r.width() && model.inside(fx, fy))
                EXPECT_EQ(readPixel(p, bytes), model.at(fx, fy));
            else
                EXPECT_EQ(p[0], 0xee) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(PixelBuffer, PixelBufferOps, ::testing::Values(kRGB888, kRGB565, kBGR233));

TEST(PixelBuffer, MaskRectLeftOfTheBufferUsesTheUnclippedLayout)
{
    rfb::ManagedPixelBuffer pb(kBGR233, 4, 1);
    pb.fillRect(pb.getRect(), 0);
    // An 8-pixel rectangle from x = -3: mask bits 0..7 and pixels 10..17 belong to x = -3..4.
    const uint8_t pixels[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    const uint8_t mask[1] = {0xb6}; // 1011 0110: x = -3, -1, 0, 2, 3 set
    pb.maskRect(Rect(-3, 0, 5, 1), pixels, mask);
    // Columns 0 to 3 use mask bits 3 to 6, which are 1, 0, 1, 1, and pixels 13 to 16. The pixel 14
    // is masked out and leaves the 0 from the fill.
    EXPECT_EQ(std::vector<uint8_t>(pb.data(), pb.data() + 4), (std::vector<uint8_t>{13, 0, 15, 16}));
}

TEST(PixelBuffer, FullFrameBufferOverCallerMemoryWithStride)
{
    std::vector<uint32_t> mem(6 * 3, 0);
    rfb::FullFramePixelBuffer pb(kRGB888, 6, 3, reinterpret_cast<uint8_t*>(mem.data()));
    EXPECT_FALSE(pb.ownsData());
    pb.fillRect(Rect(1, 1, 3, 2), 0x00abcdef);
    int stride = 0;
    // The stride comes back in pixels, 6 and not 24 bytes. Pixel (1, 1) is therefore element 1 * 6
    // + 1 = 7, and the fill covers 7 and 8 because the right edge is exclusive.
    const uint8_t* p = pb.getPixelsR(Rect(1, 1, 2, 2), &stride);
    EXPECT_EQ(stride, 6);
    EXPECT_EQ(p, reinterpret_cast<uint8_t*>(&mem[7]));
    EXPECT_EQ(mem[7], 0x00abcdefu);
    EXPECT_EQ(mem[8], 0x00abcdefu);
    EXPECT_EQ(mem[9], 0u);
}

// A managed buffer pointed at memory it does not own, as the viewer's frame buffers do.
class ExternalBuffer : public rfb::ManagedPixelBuffer
{
public:
    ExternalBuffer() : rfb::ManagedPixelBuffer(kRGB888, 2, 2) {}
    // The allocated size is set along with the pointer, so that a later setSize compares its need
    // with the foreign block and not with the buffer's first allocation.
    void useExternal(uint8_t* data, size_t size)
    {
        setExternalData(data);
        m_nAllocated = size;
    }
};

TEST(PixelBuffer, ManagedBufferFollowsSizeAndFormat)
{
    rfb::ManagedPixelBuffer pb(kRGB888, 10, 10);
    EXPECT_EQ(pb.dataSize(), 400u);
    EXPECT_TRUE(pb.ownsData());
    uint8_t* before = pb.data();
    pb.setSize(5, 5); // big enough already: kept
    EXPECT_EQ(pb.data(), before);
    EXPECT_EQ(pb.dataSize(), 400u);
    pb.setSize(20, 20);
    EXPECT_EQ(pb.dataSize(), 1600u);
    // Going from 4 bytes to 1 per pixel needs just 400 of the 1600 bytes, so the block is kept.
    // Index 399 is then the last pixel of the 20 by 20 image.
    pb.setPF(kBGR233);
    EXPECT_EQ(pb.dataSize(), 1600u);
    pb.fillRect(pb.getRect(), 0x12);
    EXPECT_EQ(pb.data()[399], 0x12);
    pb.setSize(-4, 3); // nonsense sizes hold no pixels rather than wrap
    EXPECT_EQ(pb.getRect().isEmpty(), true);
    pb.fillRect(Rect(0, 0, 5, 5), 1);

    rfb::ManagedPixelBuffer empty;
    EXPECT_EQ(empty.data(), nullptr);
    int stride = 0;
    EXPECT_EQ(empty.getPixelsR(Rect(0, 0, 1, 1), &stride), nullptr);
    empty.fillRect(Rect(0, 0, 4, 4), 1);
}

TEST(PixelBuffer, GrowingOverForeignMemoryLeavesItToItsOwner)
{
    std::vector<uint8_t> foreign(16, 0x77);
    ExternalBuffer pb;
    pb.useExternal(foreign.data(), foreign.size());
    EXPECT_FALSE(pb.ownsData());
    // 8 * 8 * 4 = 256 bytes don't fit in the 16 foreign ones, so the buffer has to allocate its
    // own and neither free nor write the old block.
    pb.setSize(8, 8);
    EXPECT_TRUE(pb.ownsData());
    EXPECT_NE(pb.data(), foreign.data());
    pb.fillRect(pb.getRect(), 0);
    EXPECT_EQ(foreign, std::vector<uint8_t>(16, 0x77));
}

class CountingMap : public rfb::ColourMap
{
public:
    explicit CountingMap(int* deleted) : m_deleted(deleted) {}
    ~CountingMap() override { ++*m_deleted; }
    void lookup(int, int*, int*, int*) override {}

private:
    int* m_deleted;
};

TEST(PixelBuffer, OwnedColourMapsAreDeleted)
{
    // The counter is declared before the map that points to it, because kept is destroyed first
    // and still increments it.
    int deleted = 0;
    CountingMap kept(&deleted);
    {
        rfb::ManagedPixelBuffer pb(kBGR233, 1, 1);
        pb.setColourMap(new CountingMap(&deleted), true);
        pb.setColourMap(new CountingMap(&deleted), true);
        EXPECT_EQ(deleted, 1);
        // Replacing an owned map deletes it, which brings the count to 2. kept is handed over as
        // not owned, so replacing it below adds nothing, and the third delete comes from the
        // buffer's own destructor.
        pb.setColourMap(&kept, false);
        EXPECT_EQ(deleted, 2);
        EXPECT_EQ(pb.getColourMap(), &kept);
        pb.setColourMap(new CountingMap(&deleted), true);
    }
    EXPECT_EQ(deleted, 3);
}

// ---- cursors

// A cursor of 8-bit pixels valued by position, with the given mask bits set.
void makeCursor(rfb::Cursor& c, int w, int h, Point hotspot, const std::vector<Point>& visible)
{
    c.setPF(kBGR233);
    c.setSize(w, h);
    // y * 16 + x gives every position its own value while both sides are at most 16, so a cropped
    // pixel tells where it came from.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            c.data()[y * w + x] = static_cast<uint8_t>(y * 16 + x);
    std::memset(c.mask(), 0, static_cast<size_t>(c.maskLen()));
    const int row = (w + 7) / 8;
    for (const Point& p : visible)
        c.mask()[p.y * row + p.x / 8] |= static_cast<uint8_t>(0x80 >> (p.x % 8));
    c.hotspot = hotspot;
}

// The row length follows the cursor's current width, so after a crop this reads the repacked mask
// and not the old layout.
bool maskBit(const rfb::Cursor& c, int x, int y)
{
    return c.mask()[y * ((c.width() + 7) / 8) + x / 8] & (0x80 >> (x % 8));
}

TEST(Cursor, ClearMaskCropsToTheHotspotPixel)
{
    rfb::Cursor c;
    makeCursor(c, 10, 10, Point(4, 6), {});
    // With no visible pixel the box is just the hotspot. Pixel (4, 6) holds 6 * 16 + 4 = 100 and
    // moves to the origin together with the hotspot.
    c.crop();
    EXPECT_EQ(c.getRect(), Rect(0, 0, 1, 1));
    EXPECT_EQ(c.hotspot, Point(0, 0));
    EXPECT_EQ(c.data()[0], 6 * 16 + 4);
    EXPECT_FALSE(maskBit(c, 0, 0));
}

TEST(Cursor, CropsToVisiblePixelsAndHotspot)
{
    rfb::Cursor c;
    makeCursor(c, 12, 9, Point(9, 2), {{3, 4}, {5, 7}, {4, 5}});
    c.crop();
    // Box: x 3..9 (hotspot), y 2..7.
    EXPECT_EQ(c.getRect(), Rect(0, 0, 7, 6));
    EXPECT_EQ(c.hotspot, Point(6, 0));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(c.data()[y * 7 + x], (y + 2) * 16 + (x + 3));
            // The visible points (3, 4), (5, 7) and (4, 5) less the box corner (3, 2). Mask rows
            // shrink from 2 bytes to 1, and the bits move 3 places left, so the mask can't simply
            // be copied.
            const bool want = (x == 0 && y == 2) || (x == 2 && y == 5) || (x == 1 && y == 3);
            EXPECT_EQ(maskBit(c, x, y), want) << x << "," << y;
        }
}

TEST(Cursor, FullMaskIsLeftAlone)
{
    rfb::Cursor c;
    // Two opposite corners are enough to make the box span all of 3 by 2. Nothing is cropped, and
    // the pixel memory must stay where it is.
    makeCursor(c, 3, 2, Point(1, 1), {{0, 0}, {2, 1}});
    uint8_t* before = c.data();
    c.crop();
    EXPECT_EQ(c.getRect(), Rect(0, 0, 3, 2));
    EXPECT_EQ(c.data(), before);
}

TEST(Cursor, HotspotOutsideWithVisiblePixelsIsAnInvalidCrop)
{
    CaptureLogger log("CURSORTEST");
    ASSERT_TRUE(rfb::LogWriter::setLogParams("Cursor:CURSORTEST:0"));
    rfb::Cursor c;
    // A hotspot at x = 30 would stretch the box past the 10 pixels there are. The crop has to
    // refuse, log one line and leave size and hotspot as they were.
    makeCursor(c, 10, 10, Point(30, 1), {{2, 2}});
    c.crop();
    EXPECT_EQ(c.getRect(), Rect(0, 0, 10, 10));
    EXPECT_EQ(c.hotspot, Point(30, 1));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].text.find("invalid"), std::string::npos);
}

TEST(Cursor, MaskFollowsTheSize)
{
    rfb::Cursor c;
    c.setPF(kRGB888);
    c.setSize(17, 3);
    // 17 bits round up to 3 bytes a row, times 3 rows; at 40 wide it is 5 bytes times 40 rows. The
    // memsets touch the whole length that maskLen promises.
    EXPECT_EQ(c.maskLen(), 9);
    std::memset(c.mask(), 0xff, 9);
    c.setSize(40, 40);
    EXPECT_EQ(c.maskLen(), 200);
    std::memset(c.mask(), 0xff, 200);
}

} // namespace
