/*
 * Decodes a rectangle in tiles of up to 16 x 16, row by row, using the pixel type that matches the
 * reader's bits per pixel. Each tile's flag byte selects raw pixels, a plain fill, or a background
 * with sub-rectangles painted over it in a local buffer. Nothing marks where a tile begins, so the
 * reads must follow the wire order exactly.
 */
#include "WVncMP/rfb/encodings/HextileDecoder.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rfb/messages/CMsgHandler.h"
#include "WVncMP/rfb/messages/CMsgReader.h"
#include "WVncMP/rfb/encodings/HextileTile.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/pixels/PixelType.h"

#include <algorithm>

namespace rfb {

namespace {

LogWriter hextileDecLog("HextileDecoder");

template <typename T>
void decodeHextileRect(const Rect& r, rdr::InStream* is, CMsgHandler* handler)
{
    T tile[256];
    // Both colours start at 0 for every rectangle and carry over from tile to tile.
    T bg = 0;
    T fg = 0;
    for (int ty = r.tl.y; ty < r.br.y; ty += 16) {
        // Edge tiles shrink to what is left: a width of 40 gives tiles of 16, 16 and 8.
        const int th = std::min(16, r.br.y - ty);
        for (int tx = r.tl.x; tx < r.br.x; tx += 16) {
            const int tw = std::min(16, r.br.x - tx);
            const Rect t(tx, ty, tx + tw, ty + th);
            const uint8_t flags = is->readU8();
            // The raw bit overrides all other bits; bg and fg keep their values for the next tile.
            if (flags & hextileRaw) {
                is->readBytes(tile, static_cast<size_t>(tw) * th * sizeof(T));
                handler->imageRect(t, tile);
                continue;
            }
            if (flags & hextileBgSpecified)
                is->readBytes(&bg, sizeof(T));
            if (flags & hextileFgSpecified)
                is->readBytes(&fg, sizeof(T));
            if (!(flags & hextileAnySubrects)) {
                handler->fillRect(t, bg);
                continue;
            }
            std::fill_n(tile, tw * th, bg);
            const int count = is->readU8();
            for (int i = 0; i < count; ++i) {
                // Reading into fg leaves the last sub-rectangle's colour as the foreground for
                // later tiles.
                if (flags & hextileSubrectsColoured)
                    is->readBytes(&fg, sizeof(T));
                const uint8_t xy = is->readU8();
                const uint8_t wh = is->readU8();
                // Sizes are stored less one: xy 0xC3 with wh 0x21 means x 12, y 3, w 3, h 2.
                const int x = xy >> 4;
                const int y = xy & 15;
                const int w = (wh >> 4) + 1;
                const int h = (wh & 15) + 1;
                // x + w can reach 31, so this check has to come before the fill writes into tile.
                if (x + w > tw || y + h > th) {
                    hextileDecLog.error("Hextile sub-rectangle %dx%d at %d,%d outside its %dx%d tile", w,
                               h, x, y, tw, th);
                    throw rdr::BadDataException("Hextile sub-rectangle outside its tile");
                }
                for (int j = y; j < y + h; ++j)
                    std::fill_n(tile + j * tw + x, w, fg);
            }
            handler->imageRect(t, tile);
        }
    }
}

} // namespace

void HextileDecoder::readRect(const Rect& r, CMsgHandler* handler)
{
    rdr::InStream* is = reader->getInStream();
    withPixelType(reader->bpp(), [&](auto pixel) { decodeHextileRect<decltype(pixel)>(r, is, handler); });
}

} // namespace rfb
