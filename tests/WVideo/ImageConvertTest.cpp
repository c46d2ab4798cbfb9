// Conversions against FFmpeg's swscale (an independent implementation of the same layouts),
// the flip and refusal rules with exact row order, and the header helpers.
#include "MediaTestUtil.h"
#include "WVideo/image/AlignedMalloc.h"
#include "WVideo/image/TImage.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace wvideo_test;

namespace {

// Ties a header's code and bit count to the FFmpeg format with the same bytes, so one table drives
// both the converter and its reference.
struct PackedLayout
{
    const char* name;
    uint32_t compression;
    // Needed beside the code because kBiRgb stands for four layouts here, told apart only by 15,
    // 16, 24 or 32 bits.
    uint16_t bitCount;
    // Byte order in memory, which can be the reverse of the code's letters: RGBA pairs with ABGR.
    AVPixelFormat pixfmt; // the same memory layout in FFmpeg's naming
    // Chooses top-down headers in SignedHeight and the form in which Unpack compares pictures.
    bool rgb;
};

// Every non-planar layout the converter accepts, under each of its names.
const PackedLayout kLayouts[] = {
    {"rgb555", kBiRgb, 15, AV_PIX_FMT_RGB555LE, true},
    {"RGB5", kFourCC_RGB5, 16, AV_PIX_FMT_RGB555LE, true},
    {"rgb565", kBiRgb, 16, AV_PIX_FMT_RGB565LE, true},
    {"RGB6", kFourCC_RGB6, 16, AV_PIX_FMT_RGB565LE, true},
    {"bitfields565", kBiBitFields, 16, AV_PIX_FMT_RGB565LE, true},
    {"rgb24", kBiRgb, 24, AV_PIX_FMT_BGR24, true},
    {"24BG", kFourCC_24BG, 24, AV_PIX_FMT_BGR24, true},
    {"BGR3", kFourCC_BGR3, 24, AV_PIX_FMT_BGR24, true},
    {"raw", kFourCC_RAW, 24, AV_PIX_FMT_RGB24, true},
    {"rgb32", kBiRgb, 32, AV_PIX_FMT_BGRA, true},
    {"RGBA", kFourCC_RGBA, 32, AV_PIX_FMT_ABGR, true},
    {"BGRA", kFourCC_BGRA, 32, AV_PIX_FMT_ARGB, true},
    {"NV12", kFourCC_NV12, 12, AV_PIX_FMT_NV12, false},
    {"NV21", kFourCC_NV21, 12, AV_PIX_FMT_NV21, false},
    {"YUY2", kFourCC_YUY2, 16, AV_PIX_FMT_YUYV422, false},
    {"YUYV", kFourCC_YUYV, 16, AV_PIX_FMT_YUYV422, false},
    {"V422", kFourCC_V422, 16, AV_PIX_FMT_YUYV422, false},
    {"UYVY", kFourCC_UYVY, 16, AV_PIX_FMT_UYVY422, false},
    {"HDYC", kFourCC_HDYC, 16, AV_PIX_FMT_UYVY422, false},
};

// I420 and IYUV share one plane order; YV12 puts V before U, so the tests exchange chroma for that
// code alone.
const uint32_t kPlanarCodes[] = {kFourCC_I420, kFourCC_YV12, kFourCC_IYUV};

// Fills the fields that describe a layout and leaves the rest zero, biSizeImage included. A
// negative height means top-down rows.
BitmapInfoHeader ConvertHeader(uint32_t compression, uint16_t bitCount, int width, int height)
{
    BitmapInfoHeader h{};
    h.biSize = sizeof(h);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bitCount;
    h.biCompression = compression;
    return h;
}

// libyuv reads a semi-planar source with luma rows of the picture's width but writes one with
// the caller's stride for both planes; tests of odd widths follow whichever side they feed.
thread_local bool g_semiPlanarSource = false;

// Row stride our converter and libyuv use for a layout of this width.
int StrideOf(AVPixelFormat fmt, int width)
{
    // Layouts that share chroma between two pixels need whole pairs. At width 33 an NV12 row takes
    // 34 bytes and a YUY2 row 68.
    const int evenW = (width + 1) & ~1;
    switch (fmt) {
    case AV_PIX_FMT_NV12:
    case AV_PIX_FMT_NV21: return evenW;
    case AV_PIX_FMT_YUYV422:
    case AV_PIX_FMT_UYVY422: return evenW * 2;
    case AV_PIX_FMT_YUV420P: return width;
    // Padded bits count the unused bit of RGB555, so it takes 2 bytes a pixel. Rows are not
    // rounded up to 4 bytes: 33 pixels of 24 bits are 99 bytes.
    default: return av_get_padded_bits_per_pixel(av_pix_fmt_desc_get(fmt)) / 8 * width;
    }
}

// Size of a picture without padding between its planes. It must agree with Pointers, which places
// the planes in a buffer of this size.
size_t BytesOf(AVPixelFormat fmt, int width, int height)
{
    const size_t stride = static_cast<size_t>(StrideOf(fmt, width));
    const size_t ch = static_cast<size_t>(height + 1) / 2;
    // At 33x25 a written NV12 picture has 34 * 25 + 34 * 13 = 1292 bytes. As a source its luma
    // rows are 33 bytes, which makes 1267.
    if (fmt == AV_PIX_FMT_NV12 || fmt == AV_PIX_FMT_NV21)
        return (g_semiPlanarSource ? static_cast<size_t>(width) : stride) * height + stride * ch;
    // Chroma is rounded up in both directions: 33x25 has 825 luma bytes and two planes of 17 x 13,
    // together 1267.
    if (fmt == AV_PIX_FMT_YUV420P)
        return stride * height + 2 * ((stride + 1) / 2) * ch;
    return stride * height;
}

// Sets plane addresses and strides inside one buffer that the caller owns. Planes the format lacks
// get a null pointer and stride 0.
void Pointers(AVPixelFormat fmt, uint8_t* buf, int width, int height, uint8_t* data[4], int lines[4])
{
    const int stride = StrideOf(fmt, width);
    data[0] = buf;
    lines[0] = stride;
    data[1] = data[2] = data[3] = nullptr;
    lines[1] = lines[2] = lines[3] = 0;
    if (fmt == AV_PIX_FMT_NV12 || fmt == AV_PIX_FMT_NV21) {
        // Only the luma stride shrinks to the width. The chroma plane then starts earlier but
        // keeps its even stride, as BytesOf counts it.
        if (g_semiPlanarSource)
            lines[0] = width;
        data[1] = buf + static_cast<size_t>(lines[0]) * height;
        lines[1] = stride;
    } else if (fmt == AV_PIX_FMT_YUV420P) {
        const int cs = (stride + 1) / 2;
        data[1] = buf + static_cast<size_t>(stride) * height;
        // The second chroma plane starts after (height + 1) / 2 rows of the first, so an odd
        // height still has its last chroma row.
        data[2] = data[1] + static_cast<size_t>(cs) * ((height + 1) / 2);
        lines[1] = lines[2] = cs;
    }
}

int PlaneCount(AVPixelFormat fmt)
{
    return fmt == AV_PIX_FMT_YUV420P ? 3 : (fmt == AV_PIX_FMT_NV12 || fmt == AV_PIX_FMT_NV21) ? 2 : 1;
}

// swscale's SIMD paths want 16-byte aligned rows: the pictures pass through padded copies.
struct PaddedPicture
{
    // The semi-planar flag is read here, through BytesOf and Pointers, so it must already match
    // the layout of the picture to be loaded or stored. tightData and data point into the object's
    // own vectors, so a copied object would still point at the first one's memory.
    PaddedPicture(AVPixelFormat f, int w, int h) : fmt(f), width(w), height(h)
    {
        tight.resize(BytesOf(fmt, w, h));
        Pointers(fmt, tight.data(), w, h, tightData, tightLines);
        for (int p = 0; p < PlaneCount(fmt); ++p) {
            // Rounds each row up to a multiple of 64 bytes, so 33 becomes 64 and 99 becomes 128.
            lines[p] = (tightLines[p] + 63) & ~63;
            // The spare 64 bytes give vector code room behind the last row. Zero filling makes a
            // picture that was not written come out the same each time.
            planes[p].assign(static_cast<size_t>(lines[p]) * Rows(p) + 64, 0);
            data[p] = planes[p].data();
        }
    }
    // Planes after the first have half the rows, rounded up: 25 gives 13. This holds because the
    // multi-plane formats used here are 4:2:0.
    int Rows(int plane) const { return plane == 0 ? height : (height + 1) / 2; }
    // pic must have the tight layout and at least as many bytes as tight. Each plane's offset is
    // taken from tightData, then its rows are copied to the wider stride.
    void Load(const std::vector<uint8_t>& pic)
    {
        for (int p = 0; p < PlaneCount(fmt); ++p)
            for (int r = 0; r < Rows(p); ++r)
                std::memcpy(data[p] + static_cast<size_t>(r) * lines[p],
                            pic.data() + (tightData[p] - tight.data()) +
                                static_cast<size_t>(r) * tightLines[p],
                            static_cast<size_t>(tightLines[p]));
    }
    // The reverse of Load: drops the row padding and returns the picture in the tight layout.
    std::vector<uint8_t> Store()
    {
        for (int p = 0; p < PlaneCount(fmt); ++p)
            for (int r = 0; r < Rows(p); ++r)
                std::memcpy(tightData[p] + static_cast<size_t>(r) * tightLines[p],
                            data[p] + static_cast<size_t>(r) * lines[p],
                            static_cast<size_t>(tightLines[p]));
        return tight;
    }

    AVPixelFormat fmt;
    int width;
    int height;
    std::vector<uint8_t> tight;
    uint8_t* tightData[4];
    int tightLines[4];
    std::vector<uint8_t> planes[4];
    uint8_t* data[4] = {};
    int lines[4] = {};
};

// Converts between two layouts at one size, so the flags only affect how chroma is filtered. Both
// pictures follow the current semi-planar flag.
std::vector<uint8_t> Swscale(AVPixelFormat from, const std::vector<uint8_t>& src, AVPixelFormat to,
                             int width, int height, int flags)
{
    PaddedPicture in(from, width, height);
    in.Load(src);
    PaddedPicture out(to, width, height);
    SwsContext* sws = sws_getContext(width, height, from, width, height, to, flags, nullptr,
                                     nullptr, nullptr);
    // A missing context is recorded as a test failure, and the zero-filled output is returned so
    // that the caller can go on.
    EXPECT_NE(sws, nullptr);
    if (sws) {
        sws_scale(sws, in.data, in.lines, 0, height, out.data, out.lines);
        sws_freeContext(sws);
    }
    return out.Store();
}

// swscale's 4:2:0 output of a packed source, also for odd heights: swscale leaves the last chroma
// row of an odd-height packed 4:2:2 source unwritten, so the source gets its last row once more
// (which is how a lone last row is subsampled anyway) and the extra luma row is dropped.
std::vector<uint8_t> ReferenceI420(AVPixelFormat fmt, std::vector<uint8_t> src, int width, int height)
{
    // Even heights need no help, and neither do the planar and semi-planar formats, which bring
    // their own chroma rows.
    if (height % 2 == 0 || PlaneCount(fmt) != 1)
        return Swscale(fmt, src, AV_PIX_FMT_YUV420P, width, height, SWS_BILINEAR);
    const size_t row = static_cast<size_t>(StrideOf(fmt, width));
    // The row is copied out first, because inserting a vector's own elements into it would use
    // iterators that the growth makes invalid.
    const std::vector<uint8_t> last(src.end() - static_cast<std::ptrdiff_t>(row), src.end());
    src.insert(src.end(), last.begin(), last.end());
    const std::vector<uint8_t> even = Swscale(fmt, src, AV_PIX_FMT_YUV420P, width, height + 1, SWS_BILINEAR);
    // For 33x25 the padded picture has 26 rows. The first 825 luma bytes are kept, the 33 of the
    // added row are skipped, and chroma is taken from offset 858. Its 13 rows are the right number
    // for 25 lines as well as for 26.
    std::vector<uint8_t> out(even.begin(), even.begin() + static_cast<std::ptrdiff_t>(width) * height);
    out.insert(out.end(), even.begin() + static_cast<std::ptrdiff_t>(width) * (height + 1), even.end());
    return out;
}

// Brings a picture of any tested layout to one comparable form, the same way for both sides.
std::vector<uint8_t> Unpack(AVPixelFormat fmt, bool rgb, const std::vector<uint8_t>& pic, int width,
                            int height)
{
    // RGB goes to 24 bits and YUV to planar 4:2:0. Since both sides take the same path, what this
    // step loses is lost in both.
    if (rgb)
        return Swscale(fmt, pic, AV_PIX_FMT_BGR24, width, height, SWS_POINT);
    return Swscale(fmt, pic, AV_PIX_FMT_YUV420P, width, height, SWS_POINT);
}

// I420 order from a planar buffer in YV12 order (the caller's tight layout).
std::vector<uint8_t> SwapChromaPlanes(std::vector<uint8_t> pic, int width, int height)
{
    const size_t y = static_cast<size_t>(width) * height;
    const size_t c = static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
    // Exchanging twice gives the first picture back, so the same function serves to make YV12 and
    // to undo it.
    std::swap_ranges(pic.begin() + y, pic.begin() + y + c, pic.begin() + y + c);
    return pic;
}

struct Size
{
    int width;
    int height;
};
// One size with even sides and one with both sides odd, where the rounding of strides and chroma
// rows shows.
const Size kSizes[] = {{64, 48}, {33, 25}};

// Packed RGB in the tests is top-down (negative height), matching swscale's row order.
int SignedHeight(const PackedLayout& l, int height)
{
    // YUV keeps a positive height, since the bottom-up rule concerns RGB only.
    return l.rgb ? -height : height;
}

// libyuv and swscale round and filter chroma differently; both must still show the same
// picture. Measured: 34 dB or more for every pair, the 15- and 16-bit layouts lowest.
constexpr double kMinPsnr = 33.0;

} // namespace

TEST(ImageConvert, ToPlanarMatchesSwscaleForEveryLayout)
{
    // The semi-planar pictures of this test are fed to the converter, so they must be built with
    // luma rows of exactly the picture's width.
    g_semiPlanarSource = true;
    for (const Size& s : kSizes)
        for (const PackedLayout& l : kLayouts)
            for (uint32_t planar : kPlanarCodes) {
                SCOPED_TRACE(std::string(l.name) + " " + std::to_string(s.width) + "x" +
                             std::to_string(s.height) + " planar " + std::to_string(planar));
                // A smooth picture packed into the layout, so that 4:2:0 subsampling keeps it.
                // Packed 4:2:2 rows of an odd width end in a whole pixel pair; it is made at
                // the even width so that pair holds picture, not zeros.
                const bool pairs = l.pixfmt == AV_PIX_FMT_YUYV422 || l.pixfmt == AV_PIX_FMT_UYVY422;
                // At width 33 the 4:2:2 source is made 34 wide. Both widths give rows of 68 bytes,
                // so the buffer can then be passed on as a picture of width 33.
                const int makeW = pairs ? (s.width + 1) & ~1 : s.width;
                // The picture starts as 24-bit RGB or I420 and is repacked into the layout under
                // test, so one generator for each family serves the whole table.
                const std::vector<uint8_t> src =
                    l.rgb ? Swscale(AV_PIX_FMT_BGR24, MakePacked(s.width, s.height, 3, 1), l.pixfmt,
                                    s.width, s.height, SWS_POINT)
                          : Swscale(AV_PIX_FMT_YUV420P, MakeI420(makeW, s.height, 1), l.pixfmt,
                                    makeW, s.height, SWS_POINT);
                const BitmapInfoHeader in =
                    ConvertHeader(l.compression, l.bitCount, s.width, SignedHeight(l, s.height));
                const BitmapInfoHeader out = ConvertHeader(planar, 12, s.width, s.height);
                std::unique_ptr<TImageConverter> conv(TImage_Convert_Create());
                ASSERT_TRUE(TImage_Convert_SetFormat(conv.get(), &in, &out, false));
                std::vector<uint8_t> ours(BytesOf(AV_PIX_FMT_YUV420P, s.width, s.height));
                ASSERT_TRUE(conv->Convert(src.data(), static_cast<uint32_t>(src.size()),
                                          StrideOf(l.pixfmt, s.width), ours.data(), s.width));
                // The reference is in I420 order, so a YV12 result is exchanged before the two are
                // compared.
                if (planar == kFourCC_YV12)
                    ours = SwapChromaPlanes(ours, s.width, s.height);
                // Built from the same packed bytes the converter read, so rounding from the
                // packing step is in both results.
                const std::vector<uint8_t> ref = ReferenceI420(l.pixfmt, src, s.width, s.height);
                EXPECT_GE(Psnr(ours, ref), kMinPsnr);
            }
    // Puts the flag back for the tests that follow on this thread; the next one needs NV12 and
    // NV21 with the output layout.
    g_semiPlanarSource = false;
}

TEST(ImageConvert, FromPlanarMatchesSwscaleForEveryLayout)
{
    for (const Size& s : kSizes)
        for (const PackedLayout& l : kLayouts)
            for (uint32_t planar : kPlanarCodes) {
                SCOPED_TRACE(std::string(l.name) + " " + std::to_string(s.width) + "x" +
                             std::to_string(s.height) + " planar " + std::to_string(planar));
                const std::vector<uint8_t> i420 = MakeI420(s.width, s.height, 3);
                // The converter gets the planes in the order its header names, while swscale below
                // is given plain I420 of the same picture.
                const std::vector<uint8_t> src =
                    planar == kFourCC_YV12 ? SwapChromaPlanes(i420, s.width, s.height) : i420;
                const BitmapInfoHeader in = ConvertHeader(planar, 12, s.width, s.height);
                const BitmapInfoHeader out =
                    ConvertHeader(l.compression, l.bitCount, s.width, SignedHeight(l, s.height));
                std::unique_ptr<TImageConverter> conv(TImage_Convert_Create());
                ASSERT_TRUE(TImage_Convert_SetFormat(conv.get(), &in, &out, false));
                // With the flag off, semi-planar output is sized for an even stride in both
                // planes, the stride passed to Convert.
                std::vector<uint8_t> ours(BytesOf(l.pixfmt, s.width, s.height));
                ASSERT_TRUE(conv->Convert(src.data(), static_cast<uint32_t>(src.size()), s.width,
                                          ours.data(), StrideOf(l.pixfmt, s.width)));
                const std::vector<uint8_t> ref = Swscale(AV_PIX_FMT_YUV420P, i420, l.pixfmt, s.width,
                                                         s.height, SWS_BILINEAR);
                // Both results are brought back to a common form first, because a PSNR over packed
                // 5- and 6-bit fields would say nothing about the picture.
                EXPECT_GE(Psnr(Unpack(l.pixfmt, l.rgb, ours, s.width, s.height),
                               Unpack(l.pixfmt, l.rgb, ref, s.width, s.height)),
                          kMinPsnr);
            }
}

// These layouts differ only in plane order, so the bytes must match exactly and no PSNR limit is
// used.
TEST(ImageConvert, PlanarToPlanarSwapsChromaExactly)
{
    const int w = 34, h = 26;
    const std::vector<uint8_t> i420 = MakeI420(w, h, 1);
    const BitmapInfoHeader in = ConvertHeader(kFourCC_I420, 12, w, h);
    const BitmapInfoHeader out = ConvertHeader(kFourCC_YV12, 12, w, h);
    std::unique_ptr<TImageConverter> conv(TImage_Convert_Create());
    ASSERT_TRUE(TImage_Convert_SetFormat(conv.get(), &in, &out, false));
    std::vector<uint8_t> yv12(i420.size());
    ASSERT_TRUE(conv->Convert(i420.data(), static_cast<uint32_t>(i420.size()), w, yv12.data(), w));
    // At 34x26 each chroma plane is 17 x 13, so this covers an odd chroma size as well.
    EXPECT_EQ(SwapChromaPlanes(yv12, w, h), i420);
}

namespace {

// A 32-bit picture whose every row has its own gray level, so the row order shows in Y.
std::vector<uint8_t> RowCoded(int w, int h)
{
    std::vector<uint8_t> pic(static_cast<size_t>(w) * h * 4);
    // Levels rise by 30 from 20, so six rows run from 20 to 170. The ninth row would be 260 and
    // wrap round in a byte, so keep h at 8 or less.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            for (int b = 0; b < 3; ++b)
                pic[(static_cast<size_t>(r) * w + c) * 4 + b] = static_cast<uint8_t>(20 + r * 30);
    return pic;
}

// Converts a 32-bit picture with the given sign of height and flip request. The output has the
// absolute height, so the source sign and vflip alone decide the row order.
std::vector<uint8_t> ToI420(const std::vector<uint8_t>& src, int w, int height, bool vflip,
                            bool* flipFlag = nullptr)
{
    const BitmapInfoHeader in = ConvertHeader(kBiRgb, 32, w, height);
    const int h = std::abs(height);
    const BitmapInfoHeader out = ConvertHeader(kFourCC_I420, 12, w, h);
    std::unique_ptr<TImageConverter> conv(TImage_Convert_Create());
    EXPECT_TRUE(TImage_Convert_SetFormat(conv.get(), &in, &out, vflip));
    // Read before Convert runs, so this is the state that SetFormat settled on.
    if (flipFlag)
        *flipFlag = conv->Flip();
    std::vector<uint8_t> dst(BytesOf(AV_PIX_FMT_YUV420P, w, h));
    EXPECT_TRUE(conv->Convert(src.data(), static_cast<uint32_t>(src.size()), w * 4, dst.data(), w));
    return dst;
}

std::vector<uint8_t> LumaRows(const std::vector<uint8_t>& i420, int w, int h)
{
    std::vector<uint8_t> rows;
    // One byte stands for its row, because RowCoded gives a row a single gray level.
    for (int r = 0; r < h; ++r)
        rows.push_back(i420[static_cast<size_t>(r) * w]);
    return rows;
}

} // namespace

TEST(ImageConvert, RgbRowOrderFollowsHeightSignAndFlag)
{
    const int w = 8, h = 6;
    const std::vector<uint8_t> src = RowCoded(w, h);
    bool flip = false;
    const std::vector<uint8_t> topDown = LumaRows(ToI420(src, w, -h, false, &flip), w, h);
    EXPECT_TRUE(flip) << "set for RGB; the negative height cancels it";
    // A positive height declares the first stored row to be the bottom one, so the darkest row
    // ends up last in the output.
    const std::vector<uint8_t> bottomUp = LumaRows(ToI420(src, w, h, false, &flip), w, h);
    EXPECT_TRUE(flip);
    const std::vector<uint8_t> asked = LumaRows(ToI420(src, w, h, true, &flip), w, h);
    EXPECT_FALSE(flip) << "a requested flip cancels the bottom-up order";

    // Compared by order and not by value, since conversion to luma changes the levels but keeps
    // darker rows darker.
    for (int r = 1; r < h; ++r)
        EXPECT_GT(topDown[r], topDown[r - 1]) << "top-down keeps the rows in order";
    EXPECT_EQ(bottomUp, std::vector<uint8_t>(topDown.rbegin(), topDown.rend()));
    EXPECT_EQ(asked, topDown);
}

TEST(ImageConvert, FromPlanarToPositiveHeightRgbWritesBottomUp)
{
    const int w = 8, h = 6;
    // The negative height keeps the rows in order, so this I420 picture has the darkest row on
    // top.
    const std::vector<uint8_t> i420 = ToI420(RowCoded(w, h), w, -h, false);
    // Only the sign of the output height changes between the two calls; the buffer size comes from
    // h and is the same.
    auto convert = [&](int outHeight)
    {
        const BitmapInfoHeader in = ConvertHeader(kFourCC_I420, 12, w, h);
        const BitmapInfoHeader out = ConvertHeader(kBiRgb, 32, w, outHeight);
        std::unique_ptr<TImageConverter> conv(TImage_Convert_Create());
        EXPECT_TRUE(TImage_Convert_SetFormat(conv.get(), &in, &out, false));
        std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 4);
        EXPECT_TRUE(conv->Convert(i420.data(), static_cast<uint32_t>(i420.size()), w, rgb.data(), w * 4));
        return rgb;
    };
    const std::vector<uint8_t> topDown = convert(-h);
    const std::vector<uint8_t> bottomUp = convert(h);
    // Row 0 of the bottom-up picture must equal row 5 of the top-down one, byte for byte.
    for (int r = 0; r < h; ++r)
        EXPECT_EQ(0, std::memcmp(&bottomUp[static_cast<size_t>(r) * w * 4],
                                 &topDown[static_cast<size_t>(h - 1 - r) * w * 4], w * 4))
            << "row " << r;
}

TEST(ImageConvert, Yv12SourceIsReadWithChromaExchanged)
{
    const int w = 16, h = 12;
    const std::vector<uint8_t> i420 = MakeI420(w, h, 2);
    // The same picture under the other plane order. If the converter ignored the code, U and V
    // would trade places and the colours would differ.
    const std::vector<uint8_t> yv12 = SwapChromaPlanes(i420, w, h);
    auto toRgb = [&](uint32_t code, const std::vector<uint8_t>& src)
    {
        const BitmapInfoHeader in = ConvertHeader(code, 12, w, h);
        const BitmapInfoHeader out = ConvertHeader(kBiRgb, 32, w, -h);
        std::unique_ptr<TImageConverter> conv(TImage_Convert_Create());
        EXPECT_TRUE(TImage_Convert_SetFormat(conv.get(), &in, &out, false));
        std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 4);
        conv->Convert(src.data(), static_cast<uint32_t>(src.size()), w, rgb.data(), w * 4);
        return rgb;
    };
    // Both paths do the same arithmetic on the same samples, so equality is exact here.
    EXPECT_EQ(toRgb(kFourCC_YV12, yv12), toRgb(kFourCC_I420, i420));
}

TEST(ImageConvert, RefusedFormatsAndParameters)
{
    struct Case
    {
        const char* what;
        BitmapInfoHeader in;
        BitmapInfoHeader out;
    };
    // Past the first row, one side is a plain I420 header that other tests use with success, so
    // the refusal must come from the other side.
    const Case cases[] = {
        {"neither side planar", ConvertHeader(kFourCC_YUY2, 16, 8, 8),
         ConvertHeader(kFourCC_RGBA, 32, 8, 8)},
        {"8-bit RGB", ConvertHeader(kBiRgb, 8, 8, 8), ConvertHeader(kFourCC_I420, 12, 8, 8)},
        {"bit fields of 12 bits", ConvertHeader(kBiBitFields, 12, 8, 8),
         ConvertHeader(kFourCC_I420, 12, 8, 8)},
        {"unknown code", ConvertHeader(MakeFourCC('M', 'J', 'P', 'G'), 24, 8, 8),
         ConvertHeader(kFourCC_I420, 12, 8, 8)},
        {"unknown output", ConvertHeader(kFourCC_I420, 12, 8, 8),
         ConvertHeader(MakeFourCC('Y', '4', '1', 'P'), 12, 8, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new converter for each case, so no earlier format can influence the answer.
        std::unique_ptr<TImageConverter> conv(TImage_Convert_Create());
        EXPECT_FALSE(TImage_Convert_SetFormat(conv.get(), &c.in, &c.out, false));
    }
    const BitmapInfoHeader i420 = ConvertHeader(kFourCC_I420, 12, 8, 8);
    // The headers are acceptable here; the null converter is the reason for the refusal.
    EXPECT_FALSE(TImage_Convert_SetFormat(nullptr, &i420, &i420, false));
}

TEST(ImageConvert, ConvertRefusesWhatWouldReadOutOfBounds)
{
    const int w = 16, h = 8;
    // 16 x 8 pixels of 4 bytes are 512 bytes. They share one value, so a correct result has even
    // luma.
    std::vector<uint8_t> src(static_cast<size_t>(w) * h * 4, 100);
    // The 0xEE filling is a marker that shows whether a refused call has written anything.
    std::vector<uint8_t> dst(BytesOf(AV_PIX_FMT_YUV420P, w, h), 0xEE);
    std::unique_ptr<TImageConverter> conv(TImage_Convert_Create());
    // Never configured: all sizes are zero.
    EXPECT_FALSE(conv->Convert(src.data(), static_cast<uint32_t>(src.size()), w * 4, dst.data(), w));

    const BitmapInfoHeader in = ConvertHeader(kBiRgb, 32, w, -h);
    const BitmapInfoHeader out = ConvertHeader(kFourCC_I420, 12, w, h);
    ASSERT_TRUE(TImage_Convert_SetFormat(conv.get(), &in, &out, false));
    EXPECT_FALSE(conv->Convert(src.data(), static_cast<uint32_t>(src.size() - 1), w * 4, dst.data(), w))
        << "a source one byte short of the picture";
    EXPECT_FALSE(conv->Convert(nullptr, static_cast<uint32_t>(src.size()), w * 4, dst.data(), w));
    EXPECT_FALSE(conv->Convert(src.data(), static_cast<uint32_t>(src.size()), w * 4, nullptr, w));
    // Checked after the four refusals above, while no successful conversion has touched dst.
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t b) { return b == 0xEE; }));

    const BitmapInfoHeader bigger = ConvertHeader(kFourCC_I420, 12, w * 2, h);
    // SetFormat accepts headers of different sizes; it is Convert that refuses them.
    ASSERT_TRUE(TImage_Convert_SetFormat(conv.get(), &in, &bigger, false));
    std::vector<uint8_t> big(BytesOf(AV_PIX_FMT_YUV420P, w * 2, h));
    EXPECT_FALSE(conv->Convert(src.data(), static_cast<uint32_t>(src.size()), w * 4, big.data(), w * 2))
        << "the converter never scales";

    // The converter can be configured again, and the matching sizes replace the refused pair.
    ASSERT_TRUE(TImage_Convert_SetFormat(conv.get(), &in, &out, false));
    TImage_Convert_Convert(conv.get(), src.data(), static_cast<uint32_t>(src.size()), w * 4,
                           dst.data(), w);
    // The C entry's result is judged from the picture: an even source gives equal neighbours, and
    // the next line rules out the old marker.
    EXPECT_EQ(dst[0], dst[1]) << "the C entry converts once configured";
    EXPECT_NE(dst[0], 0xEE);
    TImage_Convert_Convert(nullptr, src.data(), 0, 0, dst.data(), 0); // ignored
}

TEST(ImageConvert, ConvertInPlaceRoundTrip)
{
    const int w = 16, h = 8;
    const BitmapInfoHeader in = ConvertHeader(kFourCC_I420, 12, w, h);
    const BitmapInfoHeader out = ConvertHeader(kFourCC_YV12, 12, w, h);
    std::unique_ptr<TImageConverter> conv(TImage_Convert_Create());
    ASSERT_TRUE(TImage_Convert_SetFormat(conv.get(), &in, &out, false));
    const std::vector<uint8_t> i420 = MakeI420(w, h, 5);
    std::vector<uint8_t> data = i420;
    // In-place work needs both layouts to fit one buffer; I420 and YV12 both take 16 * 8 * 3 / 2 =
    // 192 bytes.
    ASSERT_TRUE(conv->ConvertInPlace(data.data(), static_cast<uint32_t>(data.size()), w));
    EXPECT_EQ(SwapChromaPlanes(data, w, h), i420);

    ASSERT_TRUE(TImage_Convert_SetFormat(conv.get(), &in, &in, false));
    data = i420;
    ASSERT_TRUE(conv->ConvertInPlace(data.data(), static_cast<uint32_t>(data.size()), w));
    EXPECT_EQ(data, i420) << "same layout and no flip leaves the data alone";
}

TEST(ImageHelpers, MakeBitmapInfoHeaderTable)
{
    struct Case
    {
        // Format numbers 1 to 12 are valid; the loop at the end tries both neighbours of that
        // range and -1.
        int id;
        uint32_t compression;
        // Counts memory planes: 3 for planar, 2 for semi-planar and 1 for packed layouts.
        uint16_t planes;
        uint16_t bitCount;
    };
    const Case cases[] = {
        {1, kFourCC_I420, 3, 12}, {2, kFourCC_YV12, 3, 12}, {3, kFourCC_YUYV, 1, 16},
        {4, kFourCC_UYVY, 1, 16}, {5, kFourCC_RGB5, 1, 16}, {6, kFourCC_RGB6, 1, 16},
        {7, kBiRgb, 1, 24},       {8, kBiRgb, 1, 32},       {9, kFourCC_NV21, 2, 12},
        {10, kFourCC_NV12, 2, 12}, {11, kFourCC_RGBA, 1, 32}, {12, kFourCC_BGRA, 1, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        BitmapInfoHeader h;
        // Filled with a pattern first, so a field the function leaves unwritten would not pass as
        // zero.
        std::memset(&h, 0xAB, sizeof(h));
        ASSERT_TRUE(TImage_MakeBitmapInfoHeader(c.id, 640, 480, &h));
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, 640);
        EXPECT_EQ(h.biHeight, 480);
        EXPECT_EQ(h.biCompression, c.compression);
        EXPECT_EQ(h.biPlanes, c.planes);
        EXPECT_EQ(h.biBitCount, c.bitCount);
        // Bits are multiplied out before the division by 8, so 12-bit formats stay exact: 640 *
        // 480 * 12 / 8 = 460800.
        EXPECT_EQ(h.biSizeImage, 640u * 480u * c.bitCount / 8);
        EXPECT_EQ(h.biXPelsPerMeter, 0);
        EXPECT_EQ(h.biClrImportant, 0u);
    }
    BitmapInfoHeader h;
    ASSERT_TRUE(TImage_MakeBitmapInfoHeader(1, 640, 480, &h));
    EXPECT_EQ(h.biSizeImage, 460800u);
    // A refused number still leaves a defined header: the size is filled in, planes is 1, and bit
    // count, code and image size are 0.
    for (int bad : {0, 13, -1}) {
        std::memset(&h, 0xAB, sizeof(h));
        EXPECT_FALSE(TImage_MakeBitmapInfoHeader(bad, 320, 240, &h));
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, 320);
        EXPECT_EQ(h.biHeight, 240);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, 0);
        EXPECT_EQ(h.biCompression, 0u);
        EXPECT_EQ(h.biSizeImage, 0u);
    }
}

TEST(ImageHelpers, GetI420Format)
{
    BitmapInfoHeader uyvy = ConvertHeader(kFourCC_UYVY, 16, 1280, 720);
    uyvy.biSizeImage = 1280 * 720 * 2;
    BitmapInfoHeader out;
    // The result tells whether the source is planar already. On false the output is filled all the
    // same, as the I420 header for that size.
    EXPECT_FALSE(TImage_GetI420Format(&uyvy, &out));
    EXPECT_EQ(out.biCompression, kFourCC_I420);
    EXPECT_EQ(out.biPlanes, 3);
    EXPECT_EQ(out.biBitCount, 12);
    // Worked out anew and not copied: 1280 * 720 * 12 / 8 = 1382400, against the 1843200 of the
    // UYVY source.
    EXPECT_EQ(out.biSizeImage, 1382400u);
    EXPECT_EQ(out.biWidth, 1280);
    EXPECT_EQ(out.biHeight, 720);

    for (uint32_t code : kPlanarCodes) {
        BitmapInfoHeader planar = ConvertHeader(code, 12, 320, 240);
        planar.biSizeImage = 12345; // copied as it stands
        EXPECT_TRUE(TImage_GetI420Format(&planar, &out));
        // The whole header is the same, so a YV12 source keeps its own code and is not renamed to
        // I420.
        EXPECT_EQ(0, std::memcmp(&planar, &out, sizeof(out)));
        // For a planar source the output may be null, which makes the call a plain query.
        EXPECT_TRUE(TImage_GetI420Format(&planar, nullptr));
    }
}

TEST(ImageHelpers, AlignedMallocAlignsAndFrees)
{
    for (size_t alignment : {1u, 2u, 16u, 64u, 128u}) {
        // Size 0 is included because it must still give a pointer that AlignedFree accepts.
        for (size_t size : {0u, 1u, 100u, 4096u}) {
            void* p = AlignedMalloc(size, alignment);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
            std::memset(p, 0x5A, size); // the whole block is usable (ASan checks)
            // The aligned address may lie inside the real block, so the memory has to go back
            // through AlignedFree and not through free.
            AlignedFree(p);
        }
    }
    EXPECT_EQ(AlignedMalloc(16, 3), nullptr) << "not a power of two";
    EXPECT_EQ(AlignedMalloc(16, 512), nullptr) << "the offset byte cannot reach that far";
    // Adding room for the alignment to this size would wrap round, so the call must fail instead
    // of returning a tiny block.
    EXPECT_EQ(AlignedMalloc(SIZE_MAX, 16), nullptr);
    // Null is accepted and ignored, as with free.
    AlignedFree(nullptr);
}
