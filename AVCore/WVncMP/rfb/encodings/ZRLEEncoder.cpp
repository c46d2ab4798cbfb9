#include "WVncMP/rfb/encodings/ZRLEEncoder.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/Configuration.h"
#include "WVncMP/rfb/pixels/PixelBuffer.h"
#include "WVncMP/rfb/messages/SMsgWriter.h"
#include "WVncMP/rfb/encodings/ZRLEPalette.h"
#include "WVncMP/rfb/encodings/ZRLEPixel.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <algorithm>

namespace rfb {

namespace {

IntParameter zlibLevel("ZlibLevel", "Zlib compression level", 9);

// Raw bytes of a band from which it ends its deflate block.
constexpr size_t kMinBlockBytes = 4096;

// A run length as length - 1 in bytes of 255 and a last byte below 255.
void writeRunLength(rdr::OutStream* os, int len)
{
    len -= 1;
    while (len >= 255) {
        os->writeU8(255);
        len -= 255;
    }
    os->writeU8(static_cast<uint8_t>(len));
}

// Codes one tile of n = w x h pixels (data holds n + 1 pixels: the last is the end marker).
template <class P>
void writeTile(typename P::Pixel* data, int w, int h, rdr::OutStream* os,
               ZrlePalette<typename P::Pixel>& palette, uint8_t* packed)
{
    using T = typename P::Pixel;
    const int n = w * h;
    T* const end = data + n;
    // Every run stops at the marker, so the run loops need no bounds test.
    *end = static_cast<T>(~end[-1]);

    palette.clear();
    int runs = 0;
    int singles = 0;
    bool tooManyColours = false;
    for (T* ptr = data; ptr < end;) {
        const T pix = *ptr;
        if (*++ptr != pix) {
            ++singles;
        } else {
            while (*++ptr == pix) {
            }
            ++runs;
        }
        // Once the palette is full every further run rules it out, new colour or not.
        if (palette.size() == ZrlePalette<T>::kMaxSize || palette.lookupOrAdd(pix) < 0)
            tooManyColours = true;
    }
    const int palSize = tooManyColours ? ZrlePalette<T>::kMaxSize + 1 : palette.size();

    if (palSize == 1) {
        os->writeU8(1);
        P::write(os, data[0]);
        return;
    }

    bool useRle = false;
    bool usePalette = false;
    int estimate = n * P::kBytes;
    const int plainRle = (P::kBytes + 1) * (runs + singles);
    if (plainRle < estimate) {
        useRle = true;
        estimate = plainRle;
    }
    int bitsPerIndex = 8;
    if (palSize <= ZrlePalette<T>::kMaxSize) {
        const int paletteRle = P::kBytes * palSize + 2 * runs + singles;
        if (paletteRle < estimate) {
            useRle = usePalette = true;
            estimate = paletteRle;
        }
        if (palSize <= 16) {
            bitsPerIndex = palSize > 4 ? 4 : palSize > 2 ? 2 : 1;
            const int packedSize = P::kBytes * palSize + n * bitsPerIndex / 8;
            if (packedSize < estimate) {
                useRle = false;
                usePalette = true;
            }
        }
    }

    os->writeU8(static_cast<uint8_t>((useRle ? 128 : 0) | (usePalette ? palSize : 0)));
    if (usePalette)
        for (int i = 0; i < palSize; ++i)
            P::write(os, palette.colour(i));

    if (useRle) {
        for (T* ptr = data; ptr < end;) {
            const T pix = *ptr;
            T* const runStart = ptr;
            while (*++ptr == pix) {
            }
            const int len = static_cast<int>(ptr - runStart);
            if (!usePalette) {
                P::write(os, pix);
                writeRunLength(os, len);
                continue;
            }
            const uint8_t index = static_cast<uint8_t>(palette.lookup(pix));
            if (len <= 2) {
                os->writeU8(index);
                if (len == 2)
                    os->writeU8(index);
            } else {
                os->writeU8(index | 128);
                writeRunLength(os, len);
            }
        }
    } else if (usePalette) {
        T last = data[0];
        int lastIndex = palette.lookup(last);
        for (int y = 0; y < h; ++y) {
            unsigned byte = 0;
            int nbits = 0;
            for (const T* p = data + y * w; p < data + (y + 1) * w; ++p) {
                if (*p != last) {
                    last = *p;
                    lastIndex = palette.lookup(last);
                }
                byte = (byte << bitsPerIndex) | static_cast<unsigned>(lastIndex);
                nbits += bitsPerIndex;
                if (nbits == 8) {
                    os->writeU8(static_cast<uint8_t>(byte));
                    byte = 0;
                    nbits = 0;
                }
            }
            if (nbits > 0)
                os->writeU8(static_cast<uint8_t>(byte << (8 - nbits)));
        }
    } else {
        P::pack(packed, data, n);
        os->writeBytes(packed, static_cast<size_t>(n) * P::kBytes);
    }
}

} // namespace

ZRLEEncoder::ZRLEEncoder(SMsgWriter* writer)
    : Encoder(writer), m_zos(nullptr, 0, zlibLevel), m_mos(132096),
      m_tile(std::make_unique<uint32_t[]>(kZrleTileSize * kZrleTileSize + 1)),
      m_packed(std::make_unique<uint8_t[]>(kZrleTileSize * kZrleTileSize * 4))
{
}

ZRLEEncoder::~ZRLEEncoder() = default;

template <class P>
bool ZRLEEncoder::encodeRect(const Rect& r, ImageGetter* ig, Rect* actual)
{
    using T = typename P::Pixel;
    T* tile = reinterpret_cast<T*>(m_tile.get());
    ZrlePalette<T> palette;
    m_zos.setUnderlying(&m_mos);

    // A band is started only when even its worst case (every tile raw, plus zlib's overhead
    // for stored blocks and the flush) fits below the limit.
    const size_t width = static_cast<size_t>(r.width());
    const size_t worstRaw = width * kZrleTileSize * P::kBytes + width / kZrleTileSize + 1;
    const size_t worstBand = worstRaw + 5 * (worstRaw / 32768) + 11;

    // The stream is flushed once, after the last band: every flush costs bytes of its own. So
    // the length is known only up to what deflate still holds; that and the next band are
    // counted at their worst, and only when they could pass the limit is the stream flushed
    // early to learn the true length.
    for (int ty = r.tl.y; ty < r.br.y; ty += kZrleTileSize) {
        if (m_mos.length() + m_zos.worstUnflushed() + m_zos.worstCompressed(worstRaw) > kMaxRectBytes) {
            m_zos.flush();
            if (m_mos.length() + worstBand > kMaxRectBytes) {
                if (ty == r.tl.y)
                    throw rdr::Exception("ZRLE: not enough space for first line?");
                *actual = Rect(r.tl.x, r.tl.y, r.br.x, ty);
                return false;
            }
        }
        const size_t bandStart = m_zos.length();
        const int th = std::min(kZrleTileSize, r.br.y - ty);
        for (int tx = r.tl.x; tx < r.br.x; tx += kZrleTileSize) {
            const int tw = std::min(kZrleTileSize, r.br.x - tx);
            ig->getImage(tile, Rect(tx, ty, tx + tw, ty + th));
            writeTile<P>(tile, tw, th, &m_zos, palette, m_packed.get());
        }
        // Bands differ (a gradient, a photograph above text): a band of some size gets Huffman
        // codes of its own, which a block header repays; small ones, such as solid rows of
        // tiles, share their block.
        if (m_zos.length() - bandStart >= kMinBlockBytes)
            m_zos.endBlock();
    }
    m_zos.flush();
    return true;
}

bool ZRLEEncoder::writeRect(const Rect& r, ImageGetter* ig, Rect* actual)
{
    m_mos.clear();
    *actual = r;
    bool whole = true;
    switch (zrlePixelKind(writer->getConnParams()->pf())) {
    case ZrlePixelKind::k8:
        whole = encodeRect<ZrlePixel8>(r, ig, actual);
        break;
    case ZrlePixelKind::k16:
        whole = encodeRect<ZrlePixel16>(r, ig, actual);
        break;
    case ZrlePixelKind::k32:
        whole = encodeRect<ZrlePixel32>(r, ig, actual);
        break;
    case ZrlePixelKind::k24First:
        whole = encodeRect<ZrlePixel24First>(r, ig, actual);
        break;
    case ZrlePixelKind::k24Last:
        whole = encodeRect<ZrlePixel24Last>(r, ig, actual);
        break;
    case ZrlePixelKind::kUnsupported:
        break;
    }

    writer->startRect(*actual, encodingZRLE);
    rdr::OutStream* os = writer->getOutStream();
    os->writeU32(static_cast<uint32_t>(m_mos.length()));
    os->writeBytes(m_mos.data(), m_mos.length());
    writer->endRect();
    return whole;
}

} // namespace rfb
