#include "WVncMP/rfb/encodings/HextileEncoder.h"

#include "WVncMP/rdr/OutStream.h"
#include "WVncMP/rfb/encodings/HextileTile.h"
#include "WVncMP/rfb/pixels/PixelBuffer.h"
#include "WVncMP/rfb/pixels/PixelType.h"
#include "WVncMP/rfb/encodings/RRESubrectSearch.h"
#include "WVncMP/rfb/messages/SMsgWriter.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <algorithm>

namespace rfb {

namespace {

// Writes the count byte and the sub-rectangles of a tile into out and returns their length,
// or -1 once they would cost more than the tile sent raw. The tile's pixels are changed.
template <typename T>
int writeSubrects(T* tile, int w, int h, bool coloured, uint8_t* out, T background)
{
    const int limit = w * h * static_cast<int>(sizeof(T));
    int len = 1;
    out[0] = 0;
    for (int y = 0; y < h; ++y) {
        // The row's pixels other than the background, one bit each; the search changes only
        // the rows below, so the mask stays true while the row is walked.
        const T* row = tile + y * w;
        uint32_t pending = 0;
        for (int i = 0; i < w; ++i)
            pending |= static_cast<uint32_t>(row[i] != background) << i;
        while (pending != 0) {
            const int x = __builtin_ctz(pending);
            const T c = row[x];
            const SubrectSize s = findSolidSubrect(tile, w, h, x, y);
            ++out[0];
            if (coloured) {
                if (len + static_cast<int>(sizeof(T)) > limit)
                    return -1;
                std::copy_n(reinterpret_cast<const uint8_t*>(&c), sizeof(T), out + len);
                len += sizeof(T);
            }
            if (len + 2 > limit)
                return -1;
            out[len++] = static_cast<uint8_t>((x << 4) | y);
            out[len++] = static_cast<uint8_t>(((s.w - 1) << 4) | (s.h - 1));
            clearSubrectBelow(tile, w, x, y, s, background);
            // The block covers the row up to x + width: those bits are done.
            pending &= ~0u << (x + s.w);
        }
    }
    return len;
}

template <typename T>
void encodeRect(const Rect& r, ImageGetter* ig, rdr::OutStream* os)
{
    T tile[256];
    uint8_t subrects[256 * sizeof(T)];
    T oldBg = 0;
    T oldFg = 0;
    bool oldBgValid = false;
    bool oldFgValid = false;

    for (int ty = r.tl.y; ty < r.br.y; ty += 16) {
        const int th = std::min(16, r.br.y - ty);
        for (int tx = r.tl.x; tx < r.br.x; tx += 16) {
            const int tw = std::min(16, r.br.x - tx);
            const Rect t(tx, ty, tx + tw, ty + th);
            ig->getImage(tile, t);

            const HextileClass<T> cls = classifyHextile(tile, tw * th);
            uint8_t flags = static_cast<uint8_t>(cls.type);
            if (!oldBgValid || oldBg != cls.background) {
                flags |= hextileBgSpecified;
                oldBg = cls.background;
                oldBgValid = true;
            }
            int len = 0;
            if (cls.type & hextileAnySubrects) {
                if (cls.type & hextileSubrectsColoured) {
                    oldFgValid = false;
                } else if (!oldFgValid || oldFg != cls.foreground) {
                    flags |= hextileFgSpecified;
                    oldFg = cls.foreground;
                    oldFgValid = true;
                }
                len = writeSubrects(tile, tw, th, cls.type & hextileSubrectsColoured, subrects,
                                    cls.background);
                if (len < 0) {
                    // The search painted over the tile: fetch it again for the raw form.
                    ig->getImage(tile, t);
                    os->writeU8(hextileRaw);
                    os->writeBytes(tile, static_cast<size_t>(tw) * th * sizeof(T));
                    oldBgValid = oldFgValid = false;
                    continue;
                }
            }
            os->writeU8(flags);
            if (flags & hextileBgSpecified)
                os->writeBytes(&cls.background, sizeof(T));
            if (flags & hextileFgSpecified)
                os->writeBytes(&cls.foreground, sizeof(T));
            if (len > 0)
                os->writeBytes(subrects, static_cast<size_t>(len));
        }
    }
}

} // namespace

bool HextileEncoder::writeRect(const Rect& r, ImageGetter* ig, Rect*)
{
    writer->startRect(r, encodingHextile);
    rdr::OutStream* os = writer->getOutStream();
    withPixelType(writer->bpp(), [&](auto pixel) { encodeRect<decltype(pixel)>(r, ig, os); });
    writer->endRect();
    return true;
}

} // namespace rfb
