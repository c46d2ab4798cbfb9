/*
 * Reads uncompressed pixels in bands of whole rows through one reader buffer, so a large rectangle
 * need not be held in full.
 */
#include "WVncMP/rfb/encodings/RawDecoder.h"

#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rfb/messages/CMsgHandler.h"
#include "WVncMP/rfb/messages/CMsgReader.h"

#include <algorithm>
#include <climits>

namespace rfb {

void RawDecoder::readRect(const Rect& r, CMsgHandler* handler)
{
    const int w = r.width();
    const int h = r.height();
    if (w <= 0 || h <= 0)
        return;
    int nPixels = 0;
    // At least one row, at most the whole rectangle (its area held to the int range).
    const int area = static_cast<int>(std::min<long long>(r.area(), INT_MAX));
    uint8_t* buf = reader->getImageBuf(w, area, &nPixels);
    // With w 100 and nPixels 1000 a band holds 10 rows, so 25 rows arrive as 10, 10 and 5. The
    // minimum of 1 keeps the loop advancing.
    const int maxRows = std::max(1, nPixels / w);
    const size_t rowBytes = static_cast<size_t>(w) * (reader->bpp() / 8);
    rdr::InStream* is = reader->getInStream();

    for (int y = r.tl.y; y < r.br.y;) {
        const int rows = std::min(maxRows, r.br.y - y);
        const Rect band(r.tl.x, y, r.br.x, y + rows);
        is->readBytes(buf, rowBytes * rows);
        handler->imageRect(band, buf);
        y += rows;
    }
}

} // namespace rfb
