/*
 * Keeps the picture in the window's pixel format while taking writes in the host's. A change of
 * format goes through MakeTranslation, which picks tables and a function for the pair; adoptInPF
 * stores them, and canDraw then gates the fill, image and mask writes that use them. A palette is
 * kept beside this, filled from a small true-colour format or from the host's entries, and read
 * through lookup. Format and size changes finish the steps that can throw before they touch the
 * members.
 */
#include "WVncMP/view/ViewerPixelBuffer.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/LogWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace vncview {

namespace {

// Its bpp of 0 is not usable, so canDraw refuses writes until a real input format is adopted.
const rfb::PixelFormat kZeroFormat(0, 0, false, false, 0, 0, 0, 0, 0, 0);

bool UsableBpp(int bpp)
{
    return bpp == 8 || bpp == 16 || bpp == 32;
}

// The tables divide by the input's maxima, so a format with a zero maximum has no translation.
bool Translatable(const rfb::PixelFormat& in)
{
    return UsableBpp(in.bpp) && in.redMax > 0 && in.greenMax > 0 && in.blueMax > 0;
}

// The translation from in to out: none when they agree, no function while out cannot be drawn
// into. Throws for a non-native-endian input.
ViewerPixelBuffer::Translation MakeTranslation(const rfb::PixelFormat& in, const rfb::PixelFormat& out)
{
    ViewerPixelBuffer::Translation t;
    // Set before the early return: translate without a function is the state in which canDraw
    // refuses writes.
    t.translate = !SamePixelFormat(in, out);
    if (!t.translate || !UsableBpp(out.bpp) || !Translatable(in))
        return t;
    t.layout = rfb::trans::layoutOf(in);
    // Tables and function must come from the same branch, because the function reads the layout
    // its builder produced.
    if (in.bpp > 16) {
        t.tables = rfb::trans::buildRGBTrueToTrue(in, out);
        t.fn = rfb::trans::rgbFn(in.bpp, out.bpp);
    } else {
        t.tables = rfb::trans::buildSimpleTrueToTrue(in, out);
        t.fn = rfb::trans::simpleFn(in.bpp, out.bpp);
    }
    return t;
}

// Zeroed pixels for a picture of that size, or rdr::BadDataException.
std::unique_ptr<uint8_t[]> AllocatePixels(int width, int height, int bpp)
{
    if (width < 0 || height < 0 || bpp < 0)
        throw rdr::BadDataException("Invalid frame buffer size");
    // width x height fits in 62 bits; the product with the pixel size is checked before it
    // is formed.
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // Rounds up to whole bytes. A bpp of 0 gives 0 bytes, and an array of length 0 is still a
    // non-null pointer, so a size can be set before any format.
    const uint64_t bytesPerPixel = (static_cast<uint64_t>(bpp) + 7) / 8;
    const auto limit = static_cast<uint64_t>(std::numeric_limits<ptrdiff_t>::max());
    if (bytesPerPixel != 0 && pixels > limit / bytesPerPixel)
        throw rdr::BadDataException("Frame buffer too large");
    const uint64_t bytes = pixels * bytesPerPixel;
    // The nothrow form returns null on failure, which becomes the exception below; the trailing
    // parentheses zero the pixels.
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]());
    if (!data)
        throw rdr::BadDataException("Frame buffer cannot be allocated");
    return data;
}

// Spreads a channel of 0 to max over 0 to 65535, adding m / 2 to round to nearest. With max 7, a
// channel value of 3 gives (3 + 196605) / 7 = 28086 and 7 gives 65535. The maximum also serves as
// the bit mask, so it has to be of the form 2^n - 1.
uint32_t ScaleToPalette(uint32_t i, int shift, int max)
{
    // A shift of 32 or more would be undefined, and a zero maximum would divide by zero.
    if (shift < 0 || shift >= 32 || max <= 0)
        return 0;
    const uint64_t m = static_cast<uint64_t>(max);
    return static_cast<uint32_t>((m / 2 + ((i >> shift) & m) * 65535) / m);
}

} // namespace

bool SamePixelFormat(const rfb::PixelFormat& a, const rfb::PixelFormat& b)
{
    return a.bpp == b.bpp && a.depth == b.depth && a.bigEndian == b.bigEndian &&
           a.trueColour == b.trueColour && a.redMax == b.redMax && a.greenMax == b.greenMax &&
           a.blueMax == b.blueMax && a.redShift == b.redShift && a.greenShift == b.greenShift &&
           a.blueShift == b.blueShift;
}

ViewerPixelBuffer::ViewerPixelBuffer(rfb::LogWriter& log)
    : m_log(log), m_inPF(kZeroFormat)
{
    m_format = kZeroFormat;
    m_pColourMap = this;
}

// The translation is built as an argument, before adoptInPF runs, so a throw changes nothing. A
// refused format is remembered in m_inPF, so setting it again returns early without another log
// line.
void ViewerPixelBuffer::setInPF(const rfb::PixelFormat& in)
{
    if (SamePixelFormat(in, m_inPF))
        return;
    if (!refuseUntranslatable(in))
        adoptInPF(in, MakeTranslation(in, m_format));
}

bool ViewerPixelBuffer::refuseUntranslatable(const rfb::PixelFormat& in)
{
    if (Translatable(in))
        return false;
    m_log.error("setPF,in format refused,bpp = %d,maxima = %d %d %d", in.bpp, in.redMax,
                in.greenMax, in.blueMax);
    // Kept, so that drawing resumes only when a different, usable format arrives.
    m_inPF = in;
    m_bInputUsable = false;
    m_fn = nullptr;
    return true;
}

void ViewerPixelBuffer::adoptInPF(const rfb::PixelFormat& in, Translation&& t)
{
    // Must be taken before m_inPF is overwritten.
    const bool changed = !SamePixelFormat(in, m_inPF);
    m_inPF = in;
    m_bInputUsable = true;
    m_bTranslate = t.translate;
    m_tables = std::move(t.tables);
    m_inLayout = t.layout;
    m_fn = t.fn;
    // With only the output format changed, the palette is left alone, so entries set by the host
    // survive.
    if (!changed)
        return;
    if (in.bpp <= 8 && in.trueColour)
        buildTrueColourPalette();
    m_log.debug("setPF,in format bpp = %d,depth = %d", in.bpp, in.depth);
}

void ViewerPixelBuffer::setPF(const rfb::PixelFormat& in, const rfb::PixelFormat& out)
{
    const bool inChanged = !SamePixelFormat(in, m_inPF);
    const bool outChanged = !SamePixelFormat(out, m_format);
    if (!inChanged && !outChanged) {
        m_log.debug("pixel format unchanged by setPF()");
        return;
    }
    // Both refusals return before the input format is stored, so a new input passed along with a
    // bad output is not adopted either.
    if (out.bpp <= 8) {
        m_log.debug("Invalid out pixel format,bpp = %d.", out.bpp);
        return;
    }
    if (!UsableBpp(out.bpp)) {
        m_log.error("Invalid out pixel format,bpp = %d.", out.bpp);
        return;
    }
    // What can throw comes first, so that an exception leaves the buffer as it was.
    const bool inUsable = Translatable(in);
    Translation t = inUsable ? MakeTranslation(in, out) : Translation{};
    std::unique_ptr<uint8_t[]> pixels;
    if (outChanged)
        pixels = AllocatePixels(m_nWidth, m_nHeight, out.bpp);

    if (outChanged) {
        m_format = out;
        adoptData(std::move(pixels));
        // Strides count pixels, not bytes; rows are packed without padding.
        m_nStride = m_nWidth;
    }
    if (!refuseUntranslatable(in))
        adoptInPF(in, std::move(t));
    m_log.debug("setPF,in format bpp = %d,depth = %d,out format bpp = %d,depth = %d", in.bpp,
                in.depth, out.bpp, out.depth);
}

void ViewerPixelBuffer::setSize(int width, int height)
{
    if (width == m_nWidth && height == m_nHeight) {
        m_log.debug("size unchanged by setSize()");
        return;
    }
    std::unique_ptr<uint8_t[]> pixels = AllocatePixels(width, height, m_format.bpp);
    // Nothing is copied while the format still has no pixel size. Going from 800x600 to 1024x500
    // at 32 bits copies 500 rows of 3200 bytes, each starting 4096 bytes after the last in the new
    // buffer.
    const int bpp = bytesPerPixel();
    if (m_pData && bpp > 0) {
        const size_t rowBytes = static_cast<size_t>(std::min(width, m_nWidth)) * bpp;
        const int rows = std::min(height, m_nHeight);
        for (int y = 0; y < rows; ++y)
            std::memcpy(pixels.get() + static_cast<size_t>(y) * width * bpp,
                        m_pData + static_cast<size_t>(y) * m_nStride * bpp, rowBytes);
    }
    // The old width, height and stride were needed by the copy above, so they are replaced only
    // now.
    adoptData(std::move(pixels));
    m_nWidth = width;
    m_nHeight = height;
    m_nStride = width;
}

void ViewerPixelBuffer::buildTrueColourPalette()
{
    // The clamp keeps the shift defined for any depth. Depth 3 fills 8 entries and leaves the
    // others as they were.
    int entries = 1 << std::clamp(m_inPF.depth, 0, 30);
    if (entries > kPaletteSize) {
        m_log.error("true colour palette of depth %d cut to %d entries", m_inPF.depth,
                    kPaletteSize);
        entries = kPaletteSize;
    }
    for (int i = 0; i < entries; ++i) {
        const auto v = static_cast<uint32_t>(i);
        m_palette[i] = {ScaleToPalette(v, m_inPF.redShift, m_inPF.redMax),
                        ScaleToPalette(v, m_inPF.greenShift, m_inPF.greenMax),
                        ScaleToPalette(v, m_inPF.blueShift, m_inPF.blueMax)};
    }
    if (m_format.bpp < 9)
        m_log.debug("refreshing palette");
    else
        m_log.error("refresh palette called for truecolour DIB");
}

void ViewerPixelBuffer::setColourMapEntries(int first, int count, const uint16_t* rgbs)
{
    if (first < 0 || count < 0 || !rgbs) {
        m_log.error("setColourMapEntries,invalid range,first = %d,count = %d", first, count);
        return;
    }
    // Summed in 64 bits, since first + count can overflow an int. With first 250 and count 10 the
    // end is 260: entries 250 to 255 are stored and 260 - 256 = 4 are reported as dropped.
    const int64_t end = static_cast<int64_t>(first) + count;
    if (end > kPaletteSize)
        m_log.error("setColourMapEntries,%lld entries past the palette's end dropped",
                    static_cast<long long>(end - std::max(first, kPaletteSize)));
    for (int i = first; i < std::min<int64_t>(end, kPaletteSize); ++i) {
        const uint16_t* rgb = rgbs + 3 * static_cast<size_t>(i - first);
        m_palette[i] = {rgb[0], rgb[1], rgb[2]};
    }
}

// An index outside the palette leaves the outputs untouched, so the caller's initial values stand.
void ViewerPixelBuffer::lookup(int index, int* r, int* g, int* b)
{
    if (index < 0 || index >= kPaletteSize)
        return;
    *r = static_cast<int>(m_palette[index].r);
    *g = static_cast<int>(m_palette[index].g);
    *b = static_cast<int>(m_palette[index].b);
}

bool ViewerPixelBuffer::canDraw() const
{
    return m_bInputUsable && (!m_bTranslate || m_fn);
}

// Call only after canDraw with m_bTranslate set, as m_fn is used unchecked. The pixel is narrowed
// to the input's width before its bytes are copied, so the low-order value is taken whatever the
// machine's byte order.
uint32_t ViewerPixelBuffer::translatePixel(uint32_t pixel) const
{
    uint8_t in[4];
    uint8_t out[4] = {};
    switch (m_inPF.bpp) {
    case 8: in[0] = static_cast<uint8_t>(pixel); break;
    case 16: { const auto p16 = static_cast<uint16_t>(pixel); std::memcpy(in, &p16, 2); break; }
    default: std::memcpy(in, &pixel, 4); break;
    }
    // A 1x1 image, so both strides are 1.
    m_fn(m_tables, m_inLayout, in, 1, out, 1, 1, 1);
    if (m_format.bpp == 16) {
        uint16_t p16;
        std::memcpy(&p16, out, 2);
        return p16;
    }
    uint32_t p32;
    std::memcpy(&p32, out, 4);
    return p32;
}

void ViewerPixelBuffer::fillRect(const rfb::Rect& r, uint32_t pixel)
{
    if (!canDraw())
        return;
    // One translation serves the whole rectangle, since the base class fills in the output format.
    FullFramePixelBuffer::fillRect(r, m_bTranslate ? translatePixel(pixel) : pixel);
}

void ViewerPixelBuffer::imageRect(const rfb::Rect& r, const void* pixels, int srcStride)
{
    if (!canDraw())
        return;
    if (!m_bTranslate) {
        FullFramePixelBuffer::imageRect(r, pixels, srcStride);
        return;
    }
    const rfb::Rect clipped = r.intersect(getRect());
    if (clipped.isEmpty())
        return;
    int stride = 0;
    uint8_t* dst = getPixelsRW(clipped, &stride);
    if (!dst)
        return;
    // The default is the width of r, not of the clipped part, because the source rows still span
    // all of r.
    if (srcStride == 0)
        srcStride = r.width();
    // Skips the source pixels that clipping cut away. If r starts at x = -5 and the clipped part
    // at 0, reading begins 5 pixels into the row, 20 bytes for a 32-bit input.
    const auto* src = static_cast<const uint8_t*>(pixels) +
                      (static_cast<ptrdiff_t>(clipped.tl.y - r.tl.y) * srcStride +
                       (clipped.tl.x - r.tl.x)) * inBytesPerPixel();
    m_fn(m_tables, m_inLayout, src, srcStride, dst, stride, clipped.width(), clipped.height());
}

void ViewerPixelBuffer::maskRect(const rfb::Rect& r, const void* pixels, const void* mask)
{
    if (!canDraw())
        return;
    if (!m_bTranslate || r.isEmpty()) {
        FullFramePixelBuffer::maskRect(r, pixels, mask);
        return;
    }
    // All of r is translated, unclipped, so that the temporary keeps the row width the base class
    // expects and stays aligned with the mask. Empty rectangles were passed on above, before their
    // area could be cast to a size.
    std::vector<uint8_t> translated(static_cast<size_t>(r.area()) * bytesPerPixel());
    m_fn(m_tables, m_inLayout, static_cast<const uint8_t*>(pixels), r.width(), translated.data(),
         r.width(), r.width(), r.height());
    FullFramePixelBuffer::maskRect(r, translated.data(), mask);
}

// Only the colour depends on the format; the mask is passed through unchanged.
void ViewerPixelBuffer::maskRectPixel(const rfb::Rect& r, uint32_t pixel, const void* mask)
{
    if (!canDraw())
        return;
    FullFramePixelBuffer::maskRectPixel(r, m_bTranslate ? translatePixel(pixel) : pixel, mask);
}

} // namespace vncview
