/*
 * Rebuilds a rectangle from length-prefixed zlib data, tile by tile, and hands each tile to the
 * handler as a solid fill or as an image. readRect reads the length, points the inflating stream
 * at that many bytes and picks the decodeRect instance for the viewer's pixel format; a mode byte
 * at the start of each tile then selects its form. The inflating stream and both scratch buffers
 * belong to the decoder and are reused from one rectangle to the next, so rectangles have to be
 * decoded in the order they arrive.
 */
#include "WVncMP/rfb/encodings/ZRLEDecoder.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/messages/CMsgHandler.h"
#include "WVncMP/rfb/messages/CMsgReader.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/encodings/ZRLEPixel.h"

#include <algorithm>

namespace rfb {

namespace {

LogWriter zrleDecLog("ZRLEDecoder");

[[noreturn]] void fail(const char* what)
{
    zrleDecLog.error("ZRLE: %s", what);
    throw rdr::BadDataException(what);
}

// A run length: 1 plus bytes up to and including the first one below 255. A run that would
// pass the pixels left in the tile is refused before it is drawn.
int readRunLength(rdr::InStream* is, int left)
{
    // The shortest run is one pixel: a single 0 gives 1, the bytes 255, 0 give 256, and 255, 44
    // give 300. The limit is tested after each byte, so a long row of 255s is refused early and
    // len cannot overflow.
    int len = 1;
    uint8_t b;
    do {
        b = is->readU8();
        len += b;
        if (len > left)
            fail("run past the end of its tile");
    } while (b == 255);
    return len;
}

} // namespace

ZRLEDecoder::ZRLEDecoder(CMsgReader* reader)
    : Decoder(reader), m_tile(std::make_unique<uint32_t[]>(kZrleTileSize * kZrleTileSize)),
      m_packed(std::make_unique<uint8_t[]>(kZrleTileSize * kZrleTileSize * 4))
{
}

ZRLEDecoder::~ZRLEDecoder() = default;

template <class P>
void ZRLEDecoder::decodeRect(const Rect& r, CMsgHandler* handler)
{
    using T = typename P::Pixel;
    T* tile = reinterpret_cast<T*>(m_tile.get());
    T palette[128];
    rdr::InStream* zis = &m_zis;

    for (int ty = r.tl.y; ty < r.br.y; ty += kZrleTileSize) {
        const int th = std::min(kZrleTileSize, r.br.y - ty);
        for (int tx = r.tl.x; tx < r.br.x; tx += kZrleTileSize) {
            const int tw = std::min(kZrleTileSize, r.br.x - tx);
            const Rect t(tx, ty, tx + tw, ty + th);
            const int n = tw * th;

            // The top bit asks for run lengths and the low seven give the palette size: 0 is a raw
            // tile, 128 plain runs, 5 packed indices into five colours, and 133 runs with a
            // palette of five.
            const uint8_t mode = zis->readU8();
            const bool rle = mode & 128;
            const int palSize = mode & 127;
            for (int i = 0; i < palSize; ++i)
                palette[i] = P::read(zis);

            if (palSize == 1) {
                handler->fillRect(t, palette[0]);
                continue;
            }
            if (!rle && palSize == 0) {
                zis->readBytes(m_packed.get(), static_cast<size_t>(n) * P::kBytes);
                P::expand(tile, m_packed.get(), n);
            } else if (!rle) {
                // Indices are packed from the high bits down and every row starts on a new byte.
                // With 3 colours and a width of 5, bits is 2 and rowBytes is 2: pixel 3 takes the
                // low two bits of byte 0, pixel 4 the high two of byte 1.
                const int bits = palSize > 16 ? 8 : palSize > 4 ? 4 : palSize > 2 ? 2 : 1;
                const int rowBytes = (tw * bits + 7) / 8;
                const unsigned mask = (1u << bits) - 1;
                for (int y = 0; y < th; ++y) {
                    zis->readBytes(m_packed.get(), static_cast<size_t>(rowBytes));
                    T* out = tile + y * tw;
                    for (int x = 0; x < tw; ++x) {
                        const int bit = x * bits;
                        const unsigned index =
                            (m_packed[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
                        // Two bits can hold 3 even when the palette has only three colours, so the
                        // mask alone does not keep the index in range.
                        if (static_cast<int>(index) >= palSize)
                            fail("palette index out of range");
                        out[x] = palette[index];
                    }
                }
            } else if (palSize == 0) {
                for (int i = 0; i < n;) {
                    const T pix = P::read(zis);
                    // Runs ignore row ends and may span several rows; the limit n - i makes i stop
                    // exactly at n.
                    const int len = readRunLength(zis, n - i);
                    std::fill_n(tile + i, len, pix);
                    i += len;
                }
            } else {
                // 129 (a run-length palette of one colour) never reaches here; the RFB
                // description leaves it unused, and a solid tile is drawn above either way.
                for (int i = 0; i < n;) {
                    // The top bit marks a run: 3 is one pixel of colour 3, while 131 followed by
                    // 10 is eleven of them.
                    const uint8_t b = zis->readU8();
                    const int index = b & 127;
                    if (index >= palSize)
                        fail("palette index out of range");
                    const int len = (b & 128) ? readRunLength(zis, n - i) : 1;
                    std::fill_n(tile + i, len, palette[index]);
                    i += len;
                }
            }
            handler->imageRect(t, tile);
        }
    }
}

void ZRLEDecoder::readRect(const Rect& r, CMsgHandler* handler)
{
    rdr::InStream* is = reader->getInStream();
    const uint32_t length = is->readU32();
    m_zis.setUnderlying(is, length);
    try {
        switch (zrlePixelKind(handler->cp.pf())) {
        case ZrlePixelKind::k8:
            decodeRect<ZrlePixel8>(r, handler);
            break;
        case ZrlePixelKind::k16:
            decodeRect<ZrlePixel16>(r, handler);
            break;
        case ZrlePixelKind::k32:
            decodeRect<ZrlePixel32>(r, handler);
            break;
        case ZrlePixelKind::k24First:
            decodeRect<ZrlePixel24First>(r, handler);
            break;
        case ZrlePixelKind::k24Last:
            decodeRect<ZrlePixel24Last>(r, handler);
            break;
        case ZrlePixelKind::kUnsupported:
            break;
        }
    } catch (const rdr::BadDataException&) {
        // Passed on as it is, because fail has already logged its message.
        throw;
    } catch (const rdr::Exception& e) {
        zrleDecLog.error("ZRLE rectangle %dx%d at %d,%d: %s", r.width(), r.height(), r.tl.x, r.tl.y,
                   e.str());
        throw;
    }
    // The reader continues right after the rectangle's compressed bytes.
    m_zis.reset();
}

} // namespace rfb
