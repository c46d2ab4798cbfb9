/*
 * Encodes a rectangle as a series of Tight rectangles, choosing the form of each from its pixels.
 * writeRect reads the connection's settings and obtains the work image; encodeArea then cuts out
 * large single-colour areas and hands the rest to splitBySize, which cuts it into pieces for
 * sendSubrect. There countColours decides between fill, two colours, palette, JPEG and plain
 * pixels. The control bytes gather in m_header, compress adds the length there, and emit writes
 * header and data. The scratch buffers are shared by all pieces, so each piece is emitted before
 * the next is begun.
 */
#include "WVncMP/rfb/encodings/TightEncoder.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/OutStream.h"
#include "WVncMP/rfb/messages/ConnParams.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/pixels/PixelBuffer.h"
#include "WVncMP/rfb/messages/SMsgWriter.h"
#include "WVncMP/rfb/encodings/TightConstants.h"
#include "WVncMP/rfb/encodings/TightSmoothness.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <zlib.h>

namespace rfb {

namespace {

LogWriter tightEncLog("TightEncoder");

// One row of settings per level. The sizes and colour limits are taken from the kLevel row, the
// zlib levels from the row of the compression level in use, and the JPEG values from the row of
// the quality level.
struct TightConf
{
    int maxRectSize;
    int maxRectWidth;
    int monoMinRectSize;
    int idxZlibLevel;
    int monoZlibLevel;
    int rawZlibLevel;
    int idxMaxColoursDivisor;
    int jpegQuality;
    uint32_t jpegThreshold;
    uint32_t jpegThreshold24;
};

constexpr TightConf kConf[10] = {
    {512, 32, 6, 0, 0, 0, 4, 5, 10000, 23000},
    {2048, 128, 6, 1, 1, 1, 8, 10, 8000, 18000},
    {6144, 256, 8, 3, 3, 2, 24, 15, 6500, 15000},
    {10240, 1024, 12, 5, 5, 3, 32, 25, 5000, 12000},
    {16384, 2048, 12, 6, 6, 4, 32, 37, 4000, 10000},
    {32768, 2048, 12, 7, 7, 5, 32, 50, 3000, 8000},
    {65536, 2048, 16, 7, 7, 6, 48, 60, 2000, 5000},
    {65536, 2048, 16, 8, 8, 7, 64, 70, 1000, 2500},
    {65536, 2048, 32, 9, 9, 8, 64, 75, 500, 1200},
    {65536, 2048, 32, 9, 9, 9, 96, 80, 200, 500},
};

// Piece sizes come from this one row whatever level the viewer asks for, so the scratch buffers
// can be sized from it once and countRects agrees with splitBySize.
constexpr const TightConf& kLevel = kConf[vncEncodeTight::kCompressLevel];

// Below this many pixels a rectangle is not searched for single-colour areas.
constexpr int kMinSolidSearchArea = 4096;
// A single-colour area is sent on its own from this many pixels on.
constexpr int kMinSolidArea = 2048;
constexpr int kTile = 16;

// zlib's own search bounds at level 9 let one match search walk 4,096 earlier positions; on
// palette indices of text, where the same short byte patterns recur everywhere, that walk
// costs over a second per 1080p frame for a few per cent of bytes. Streams above level 4
// keep their level but search as far as zlib's level 4 does.
struct SearchBounds
{
    // Streams at this level or below keep zlib's own bounds; compress applies the four values that
    // follow only above it.
    int level;
    int goodLength;
    int maxLazy;
    int niceLength;
    int maxChain;
};
constexpr SearchBounds kSearch = {4, 4, 4, 16, 16};

// The stream number goes into bits 4 and 5 of the control byte, where the decoder picks the
// matching inflate stream, so both sides must feed a stream the same blocks in the same order.
constexpr int kStreamFull = 0;
constexpr int kStreamMono = 1;
constexpr int kStreamPalette = 2;

} // namespace

// Only allocates the stream structs; compress starts a stream when it first has data for it.
vncEncodeTight::vncEncodeTight(SMsgWriter* writer) : Encoder(writer), m_colour(PixelFormat())
{
    for (auto& zs : m_zs)
        zs = std::make_unique<z_stream_s>();
    m_header.reserve(1044);
}

vncEncodeTight::~vncEncodeTight()
{
    for (int s = 0; s < 4; ++s)
        if (m_zsActive[s])
            deflateEnd(m_zs[s].get());
}

// From the search threshold on, the number of pieces depends on the pixels, so the answer is 0.
// Below it the arithmetic mirrors splitBySize: with a maximum width of 2048 and size of 65536, a
// 3000 by 1 rectangle gives 2999 / 2048 + 1 = 2 pieces.
int vncEncodeTight::countRects(const Rect& r)
{
    const int w = r.width();
    const int h = r.height();
    if (r.area() >= kMinSolidSearchArea)
        return 0;
    if (w * h <= kLevel.maxRectSize && w <= kLevel.maxRectWidth)
        return 1;
    const int subW = std::min(kLevel.maxRectWidth, w);
    const int subH = kLevel.maxRectSize / subW;
    return ((w - 1) / kLevel.maxRectWidth + 1) * ((h - 1) / subH + 1);
}

bool vncEncodeTight::writeRect(const Rect& r, ImageGetter* ig, Rect*)
{
    if (r.isEmpty())
        return true;
    const ConnParams* cp = writer->getConnParams();
    m_colour = TightColour(cp->pf());
    // Both this level and the quality level below index kConf, so they must not exceed 9. A
    // negative compression level means the default, and a negative quality level switches JPEG
    // off.
    m_nZlibLevel = cp->compressLevel >= 0 ? cp->compressLevel : kCompressLevel;
    // JPEG is lossy: only for a viewer that asked for it by a quality level, and only for
    // 24-bit true colour, where the decoder puts the pixels together exactly.
    m_nQuality = cp->qualityLevel >= 0 && cp->pf().trueColour && m_colour.is24()
                     ? std::max(cp->qualityLevel, kQualityLevel)
                     : -1;
    const int bytesPerPixel = m_colour.bytesPerPixel();
    // Keeps the area times four bytes within an int, so the int products of width and height
    // further down cannot overflow.
    if (r.area() > INT_MAX / 4)
        return false;

    // Room for the largest sub-rectangle, and for the most zlib may make of it.
    const size_t maxBytes = static_cast<size_t>(kLevel.maxRectSize) * 4;
    // The three buffers grow together, so testing one is enough. m_indices has a byte per pixel
    // and also serves for the packed bits of two-colour pieces, which need no more than that.
    if (m_pixels.size() < maxBytes + 1) {
        m_pixels.resize(maxBytes + 1);
        m_indices.resize(kLevel.maxRectSize);
        m_out.resize(maxBytes + maxBytes / 100 + 16);
    }

    const int w = r.width();
    // The encoder only reads the work image: a source that holds the pixels in the viewer's
    // format lends them where they lie, and the first sub-rectangles leave without waiting
    // for a copy of the whole rectangle.
    int stride = 0;
    // The stride counts pixels, not bytes. One smaller than the width cannot describe the
    // rectangle's rows, so the copy is used instead.
    if (const uint8_t* inPlace = ig->getPixelsInPlace(r, &stride); inPlace && stride >= w) {
        m_pWork = inPlace;
        m_nWorkStride = stride;
    } else {
        uint8_t* work = writer->getImageBuf(static_cast<int>(r.area()), static_cast<int>(r.area()));
        ig->getImage(work, r);
        m_pWork = work;
        m_nWorkStride = w;
    }
    // The areas below are given in the coordinates of r, not of the work image, whose first pixel
    // is this corner.
    m_origin = r.tl;

    switch (bytesPerPixel) {
    case 1:
        encodeArea<uint8_t>(r.tl.x, r.tl.y, w, r.height());
        break;
    case 2:
        encodeArea<uint16_t>(r.tl.x, r.tl.y, w, r.height());
        break;
    default:
        encodeArea<uint32_t>(r.tl.x, r.tl.y, w, r.height());
        break;
    }
    return true;
}

// Scans tiles row by row for the first worthwhile single-colour area, then sends up to five parts:
// above, left, the fill, right and below. In a 100 by 100 area with a 64 by 64 fill at 16,16 these
// are 100x16, 16x64, 64x64, 20x64 and 100x20. The four around the fill are searched again by
// recursion, which ends because each is smaller than the area it came from.
template <typename T>
void vncEncodeTight::encodeArea(int x, int y, int w, int h)
{
    if (w * h < kMinSolidSearchArea) {
        splitBySize<T>(x, y, w, h);
        return;
    }

    // The height splitBySize gives a full piece of this width, so flushing this many rows yields
    // full pieces and no thin remainder.
    const int maxRows = kLevel.maxRectSize / std::min(w, kLevel.maxRectWidth);
    int top = y;
    const int bottom = y + h;
    for (int dy = y; dy < bottom; dy += kTile) {
        // Flush the rows above that no single-colour area can reach any more.
        if (dy - top >= maxRows) {
            splitBySize<T>(x, top, w, maxRows);
            top += maxRows;
        }
        const int dh = std::min(kTile, bottom - dy);
        for (int dx = x; dx < x + w; dx += kTile) {
            const int dw = std::min(kTile, x + w - dx);
            // A tile can only be solid in the colour of its first pixel, so that is the one
            // tested.
            const T colour = *pixelAt<T>(dx, dy);
            if (!isSolid<T>(dx, dy, dw, dh, colour))
                continue;

            int bw = 0;
            int bh = 0;
            findBestSolidArea<T>(dx, dy, x + w - dx, bottom - dy, colour, &bw, &bh);
            // A small area is passed over, as its own rectangle would split the surroundings for
            // little gain, unless it covers everything still unsent.
            if (bw * bh != w * (bottom - top) && bw * bh < kMinSolidArea)
                continue;

            int bx = dx;
            int by = dy;
            // The limits start at top, not y, so the area cannot grow into rows that were already
            // flushed.
            extendSolidArea<T>(x, top, w, bottom - top, colour, &bx, &by, &bw, &bh);
            if (by > top)
                encodeArea<T>(x, top, w, by - top);
            if (bx > x)
                encodeArea<T>(x, by, bx - x, bh);
            sendFill<T>(bx, by, bw, bh, colour);
            if (x + w > bx + bw)
                encodeArea<T>(bx + bw, by, x + w - (bx + bw), bh);
            if (bottom > by + bh)
                encodeArea<T>(x, by + bh, w, bottom - (by + bh));
            // The recursive calls have dealt with everything around the fill, so going on with the
            // scan would send pixels twice.
            return;
        }
    }
    splitBySize<T>(x, top, w, bottom - top);
}

// Keeps each piece within maxRectSize pixels, which the scratch buffers rely on. Narrow areas get
// taller pieces: at a size of 65536, a width of 100 allows 655 rows.
template <typename T>
void vncEncodeTight::splitBySize(int x, int y, int w, int h)
{
    if (w * h <= kLevel.maxRectSize && w <= kLevel.maxRectWidth) {
        sendSubrect<T>(x, y, w, h);
        return;
    }
    const int maxW = std::min(kLevel.maxRectWidth, w);
    const int maxH = kLevel.maxRectSize / maxW;
    for (int dy = y; dy < y + h; dy += maxH) {
        const int rh = std::min(maxH, y + h - dy);
        for (int dx = x; dx < x + w; dx += maxW)
            sendSubrect<T>(dx, dy, std::min(maxW, x + w - dx), rh);
    }
}

template <typename T>
bool vncEncodeTight::isSolid(int x, int y, int w, int h, T colour) const
{
    for (int j = y; j < y + h; ++j) {
        const T* row = pixelAt<T>(x, j);
        for (int i = 0; i < w; ++i)
            if (row[i] != colour)
                return false;
    }
    return true;
}

// Goes down in bands of tiles, each no wider than the one above, and keeps the largest rectangle
// seen. Bands 64, 32 and 32 wide give 64 * 16 = 1024, 32 * 32 = 1024 and 32 * 48 = 1536, so 32 by
// 48 wins; on a tie the earlier one stays.
template <typename T>
void vncEncodeTight::findBestSolidArea(int x, int y, int maxW, int maxH, T colour, int* bw,
                                       int* bh) const
{
    int bestW = 0;
    int bestH = 0;
    int widthLimit = maxW;
    for (int dy = y; dy < y + maxH; dy += kTile) {
        const int dh = std::min(kTile, y + maxH - dy);
        if (!isSolid<T>(x, dy, std::min(kTile, widthLimit), dh, colour))
            break;
        int dx = x + kTile;
        while (dx < x + widthLimit) {
            const int dw = std::min(kTile, x + widthLimit - dx);
            if (!isSolid<T>(dx, dy, dw, dh, colour))
                break;
            dx += dw;
        }
        // With fewer than 16 columns allowed, dx starts beyond the limit, and the minimum brings
        // the width back to what was really tested.
        widthLimit = std::min(dx, x + widthLimit) - x;
        if (widthLimit * (dy + dh - y) > bestW * bestH) {
            bestW = widthLimit;
            bestH = dy + dh - y;
        }
    }
    *bw = bestW;
    *bh = bestH;
}

// Grows the tile-aligned area a single line at a time up to its true edges. The order matters: the
// columns at the sides are tested over the height already gained above and below.
template <typename T>
void vncEncodeTight::extendSolidArea(int x0, int y0, int w0, int h0, T colour, int* bx, int* by,
                                     int* bw, int* bh) const
{
    while (*by > y0 && isSolid<T>(*bx, *by - 1, *bw, 1, colour)) {
        --*by;
        ++*bh;
    }
    while (*by + *bh < y0 + h0 && isSolid<T>(*bx, *by + *bh, *bw, 1, colour))
        ++*bh;
    while (*bx > x0 && isSolid<T>(*bx - 1, *by, 1, *bh, colour)) {
        --*bx;
        ++*bw;
    }
    while (*bx + *bw < x0 + w0 && isSolid<T>(*bx + *bw, *by, 1, *bh, colour))
        ++*bw;
}

// Answers 1 for a single colour, 2 with the background and foreground members set, a larger count
// with m_palette and indices filled in, or 0 when there are too many colours. For 1 and 2 the
// indices are left untouched, and after a 0 their contents mean nothing. n must be at least 1.
template <typename T>
int vncEncodeTight::countColours(const T* pixels, int n, int maxColours, uint8_t* indices)
{
    const T c0 = pixels[0];
    int i = 1;
    while (i < n && pixels[i] == c0)
        ++i;
    if (i >= n)
        return 1;
    if (maxColours < 2)
        return 0;

    // The first run is already counted; the loop below goes on until a third colour appears or the
    // pixels end.
    int n0 = i;
    const T c1 = pixels[i];
    int n1 = 0;
    for (++i; i < n; ++i) {
        if (pixels[i] == c0)
            ++n0;
        else if (pixels[i] == c1)
            ++n1;
        else
            break;
    }
    if (i >= n) {
        // The more frequent colour becomes the background, whose bits are 0; when both are equally
        // frequent it is c1.
        m_monoBackground = n0 > n1 ? c0 : c1;
        m_monoForeground = n0 > n1 ? c1 : c0;
        return 2;
    }
    // Palettes take 16 or 32-bit pixels; 8-bit pixels are cheap enough sent whole.
    if constexpr (sizeof(T) == 1) {
        return 0;
    } else {
        // Each run is recorded by its colour's slot as it is counted, and the slots are
        // turned into palette indices once the order is final: one pass over the pixels.
        m_palette.reset(maxColours, static_cast<int>(sizeof(T)) * 8);
        m_palette.insert(c0, n0);
        m_palette.insert(c1, n1);
        // The pixels before the third colour are filled in directly, which relies on c0 having
        // slot 0 and c1 slot 1 from the two inserts above.
        for (int j = 0; j < i; ++j)
            indices[j] = pixels[j] == c0 ? 0 : 1;
        int start = i;
        T ci = pixels[i];
        // Runs one step past the end so that the last run is recorded too. For A A B C C A the
        // loop starts at the first C, inserts C with 2 pixels, then A with 1 when i reaches n.
        for (++i; i <= n; ++i) {
            if (i < n && pixels[i] == ci)
                continue;
            const int slot = m_palette.insert(ci, i - start);
            // No slot is left, so the piece has more colours than allowed and the search stops
            // early.
            if (slot < 0)
                return 0;
            std::memset(indices + start, slot, static_cast<size_t>(i - start));
            if (i < n) {
                ci = pixels[i];
                start = i;
            }
        }
        m_palette.order();
        const int size = m_palette.size();
        // Ordering may give a slot a different palette position, so the recorded slots are
        // translated, a pass that is skipped when nothing moved.
        uint8_t indexOf[256];
        bool identity = true;
        for (int slot = 0; slot < size; ++slot) {
            indexOf[slot] = static_cast<uint8_t>(m_palette.indexOfSlot(slot));
            identity = identity && indexOf[slot] == slot;
        }
        if (!identity)
            for (int j = 0; j < n; ++j)
                indices[j] = indexOf[indices[j]];
        return size;
    }
}

void vncEncodeTight::appendColour(uint32_t raw)
{
    uint8_t bytes[4];
    const int n = m_colour.writeColour(raw, bytes);
    m_header.insert(m_header.end(), bytes, bytes + n);
}

// The area may be of any size, as a fill carries one colour however many pixels it covers; the
// piece limits do not apply.
template <typename T>
void vncEncodeTight::sendFill(int x, int y, int w, int h, T colour)
{
    m_header.clear();
    m_header.push_back(tightFill << 4);
    appendColour(colour);
    emit(Rect(x, y, x + w, y + h), nullptr, 0);
}

template <typename T>
void vncEncodeTight::sendSubrect(int x, int y, int w, int h)
{
    const int n = w * h;
    // Pieces as wide as the work image's rows are already rows packed; others are copied out.
    const T* pixels = pixelAt<T>(x, y);
    if (w != m_nWorkStride) {
        T* packed = reinterpret_cast<T*>(m_pixels.data());
        for (int j = 0; j < h; ++j)
            std::memcpy(packed + static_cast<size_t>(j) * w, pixelAt<T>(x, y + j), w * sizeof(T));
        pixels = packed;
    }

    // The colour limit grows with the piece: with a divisor of 96, 960 pixels may have 10 colours.
    // 100 pixels would get 1, which is raised to 2 so that two-colour packing remains possible.
    // The cap of 256 below keeps an index in one byte.
    int maxColours = n / kLevel.idxMaxColoursDivisor;
    if (maxColours < 2 && n >= kLevel.monoMinRectSize)
        maxColours = 2;
    const int colours = countColours(pixels, n, std::min(maxColours, 256), m_indices.data());

    m_header.clear();
    const uint8_t* data = nullptr;
    size_t length = 0;
    const Rect r(x, y, x + w, y + h);

    if (colours == 1) {
        m_header.push_back(tightFill << 4);
        appendColour(pixels[0]);
    } else if (colours == 2) {
        // One bit per pixel, the background 0, rows padded to whole bytes.
        const int rowBytes = (w + 7) / 8;
        const T bg = static_cast<T>(m_monoBackground);
        // The index buffer is free for the bits here, because countColours does not write to it
        // when it finds two colours.
        uint8_t* bits = m_indices.data();
        for (int j = 0; j < h; ++j) {
            const T* row = pixels + static_cast<size_t>(j) * w;
            uint8_t* out = bits + static_cast<size_t>(j) * rowBytes;
            // The buffer still holds an earlier piece and the loop only sets bits, so the row has
            // to be zeroed first, padding included.
            std::memset(out, 0, rowBytes);
            for (int i = 0; i < w; ++i)
                if (row[i] != bg)
                    out[i >> 3] |= static_cast<uint8_t>(0x80 >> (i & 7));
        }
        m_header.push_back(static_cast<uint8_t>((kStreamMono | tightExplicitFilter) << 4));
        m_header.push_back(tightFilterPalette);
        // The palette size less one, hence 1 for two colours. The background follows first because
        // it is entry 0, the value of a clear bit.
        m_header.push_back(1);
        appendColour(m_monoBackground);
        appendColour(m_monoForeground);
        data = compress(kStreamMono, kConf[m_nZlibLevel].monoZlibLevel, bits,
                        static_cast<size_t>(rowBytes) * h, &length);
    } else if (colours > 2) {
        m_header.push_back(static_cast<uint8_t>((kStreamPalette | tightExplicitFilter) << 4));
        m_header.push_back(tightFilterPalette);
        m_header.push_back(static_cast<uint8_t>(colours - 1));
        // The colours go out in the palette's final order, which is the order the translated
        // indices refer to.
        for (int i = 0; i < colours; ++i)
            appendColour(m_palette.colour(i));
        data = compress(kStreamPalette, kConf[m_nZlibLevel].idxZlibLevel, m_indices.data(),
                        static_cast<size_t>(n), &length);
    } else {
        if constexpr (sizeof(T) > 1) {
            // Reached only with too many colours for a palette. JPEG is tried when quality allows
            // it and the piece looks smooth; a length of 0 falls through to plain pixels, for
            // which m_header is still empty.
            if (m_nQuality >= 0 &&
                tightIsSmooth(pixels, w, h, m_colour, kConf[m_nQuality].jpegThreshold24)) {
                const size_t jpegLength =
                    m_jpeg.compress(pixels, w, h, m_colour, kConf[m_nQuality].jpegQuality,
                                    m_out.data(), n * sizeof(T));
                if (jpegLength > 0) {
                    m_header.push_back(tightJpeg << 4);
                    uint8_t len[3];
                    m_header.insert(m_header.end(), len,
                                    len + writeTightCompactLength(
                                              len, static_cast<uint32_t>(jpegLength)));
                    emit(r, m_out.data(), jpegLength);
                    return;
                }
            }
        }
        // The explicit filter bit is not set, so no filter byte follows and the decoder assumes
        // the copy filter.
        m_header.push_back(static_cast<uint8_t>(kStreamFull << 4));
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pixels);
        size_t count = static_cast<size_t>(n) * sizeof(T);
        if constexpr (sizeof(T) == 4) {
            if (m_colour.is24()) {
                // The pixels may already lie in m_pixels if they were packed above, so this can
                // run in place.
                m_colour.packRGB(reinterpret_cast<const uint32_t*>(pixels), n, m_pixels.data());
                bytes = m_pixels.data();
                count = static_cast<size_t>(n) * 3;
            }
        }
        data = compress(kStreamFull, kConf[m_nZlibLevel].rawZlibLevel, bytes, count, &length);
    }
    emit(r, data, length);
}

// Answers the bytes to send, either data itself or m_out, and appends the compact length to
// m_header. The control, filter and palette bytes must therefore already be in the header when
// this is called.
const uint8_t* vncEncodeTight::compress(int s, int level, const uint8_t* data, size_t n,
                                        size_t* outLength)
{
    // The decoder makes the same comparison on the size it expects, so a block of 11 bytes goes
    // out bare and one of 12 is compressed and preceded by its length.
    if (n < tightMinToCompress) {
        *outLength = n;
        return data;
    }
    z_stream_s* zs = m_zs[s].get();
    if (!m_zsActive[s]) {
        std::memset(zs, 0, sizeof(*zs));
        if (deflateInit2(zs, level, Z_DEFLATED, MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) !=
            Z_OK) {
            tightEncLog.error("Tight: zlib stream %d cannot start", s);
            throw rdr::Exception("Tight: compression failed");
        }
        m_zsActive[s] = true;
        // Marks a fresh stream: deflateInit2 has set the level, so deflateParams is skipped below,
        // but the search bounds still have to be applied.
        m_zsLevel[s] = -1;
    }
    if (m_zsLevel[s] != level) {
        // A level change resets zlib's search bounds, so they are set again after it.
        if ((m_zsLevel[s] >= 0 && deflateParams(zs, level, Z_DEFAULT_STRATEGY) != Z_OK) ||
            (level > kSearch.level &&
             deflateTune(zs, kSearch.goodLength, kSearch.maxLazy, kSearch.niceLength,
                         kSearch.maxChain) != Z_OK)) {
            tightEncLog.error("Tight: zlib stream %d refuses level %d", s, level);
            throw rdr::Exception("Tight: compression failed");
        }
        m_zsLevel[s] = level;
    }
    // The same formula sized m_out for the largest piece, so this never exceeds the buffer; 10000
    // bytes get 10116. Output that fills the room completely counts as a failure, since zlib might
    // hold more.
    const size_t room = n + n / 100 + 16;
    zs->next_in = const_cast<uint8_t*>(data);
    zs->avail_in = static_cast<uInt>(n);
    zs->next_out = m_out.data();
    zs->avail_out = static_cast<uInt>(room);
    // A full flush makes each block decodable by itself once the stream is in step.
    if (deflate(zs, Z_FULL_FLUSH) != Z_OK || zs->avail_in != 0 || zs->avail_out == 0) {
        tightEncLog.error("Tight: zlib stream %d failed on %zu bytes", s, n);
        throw rdr::Exception("Tight: compression failed");
    }
    *outLength = room - zs->avail_out;
    // The length is known only after deflate has finished, which is why it is added here and not
    // by the caller.
    uint8_t len[3];
    m_header.insert(m_header.end(), len,
                    len + writeTightCompactLength(len, static_cast<uint32_t>(*outLength)));
    return m_out.data();
}

// Writes one complete rectangle, header before data. A fill passes no data, so its pointer may be
// null.
void vncEncodeTight::emit(const Rect& r, const uint8_t* data, size_t length)
{
    writer->startRect(r, encodingTight);
    rdr::OutStream* os = writer->getOutStream();
    os->writeBytes(m_header.data(), m_header.size());
    if (length > 0)
        os->writeBytes(data, length);
    writer->endRect();
}

} // namespace rfb
