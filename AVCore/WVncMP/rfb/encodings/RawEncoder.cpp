#include "WVncMP/rfb/encodings/RawEncoder.h"

#include "WVncMP/rdr/OutStream.h"
#include "WVncMP/rfb/pixels/PixelBuffer.h"
#include "WVncMP/rfb/messages/SMsgWriter.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <algorithm>
#include <climits>

namespace rfb {

bool RawEncoder::writeRect(const Rect& r, ImageGetter* ig, Rect*)
{
    const int w = r.width();
    const int h = r.height();
    rdr::OutStream* os = writer->getOutStream();
    // Pixels the source lends in the viewer's format go from their rows straight into the
    // stream, without a copy through the writer's buffer first.
    int stride = 0;
    if (const uint8_t* rows = ig->getPixelsInPlace(r, &stride); rows && stride >= w) {
        const size_t rowBytes = static_cast<size_t>(w) * (writer->bpp() / 8);
        const size_t strideBytes = static_cast<size_t>(stride) * (writer->bpp() / 8);
        writer->startRect(r, encodingRaw);
        if (stride == w)
            os->writeBytes(rows, rowBytes * h);
        else
            for (int y = 0; y < h; ++y)
                os->writeBytes(rows + y * strideBytes, rowBytes);
        writer->endRect();
        return true;
    }

    int nPixels = 0;
    // At least one row, at most the whole rectangle (its area held to the int range).
    const int area = static_cast<int>(std::min<long long>(r.area(), INT_MAX));
    uint8_t* buf = writer->getImageBuf(w, area, &nPixels);
    const int maxRows = w > 0 ? std::max(1, nPixels / w) : h;
    const size_t rowBytes = static_cast<size_t>(w) * (writer->bpp() / 8);

    writer->startRect(r, encodingRaw);
    for (int y = r.tl.y; y < r.br.y && w > 0;) {
        const int rows = std::min(maxRows, r.br.y - y);
        const Rect band(r.tl.x, y, r.br.x, y + rows);
        ig->getImage(buf, band);
        os->writeBytes(buf, rowBytes * rows);
        y += rows;
    }
    writer->endRect();
    return true;
}

} // namespace rfb
