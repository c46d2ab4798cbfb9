/*
 * Sends a rectangle as RRE when the encoding routine for its pixel size stays within its size
 * bound, and otherwise hands it to the writer as Raw. The encoded data is collected in m_mos
 * first, because the sub-rectangle count precedes it on the wire and is known only at the end.
 */
#include "WVncMP/rfb/encodings/RREEncoder.h"

#include "WVncMP/rfb/pixels/PixelBuffer.h"
#include "WVncMP/rfb/encodings/RREEncode.h"
#include "WVncMP/rfb/messages/SMsgWriter.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <climits>

namespace rfb {

RREEncoder::RREEncoder(SMsgWriter* writer) : Encoder(writer), m_mos(1024) {}

bool RREEncoder::writeRect(const Rect& r, ImageGetter* ig, Rect* actual)
{
    const int w = r.width();
    const int h = r.height();
    const int bpp = writer->bpp();
    // The whole rectangle is searched in one buffer; one too large for that goes out as Raw.
    if (r.isEmpty() || r.area() > INT_MAX / 4 || (bpp != 8 && bpp != 16 && bpp != 32))
        return writer->writeRect(r, encodingRaw, ig, actual);

    uint8_t* buf = writer->getImageBuf(w * h);
    ig->getImage(buf, r);

    m_mos.clear();
    int n = -1;
    switch (bpp) {
    case 8:
        n = RREEncodeRect8(buf, w, h, &m_mos);
        break;
    case 16:
        n = RREEncodeRect16(reinterpret_cast<uint16_t*>(buf), w, h, &m_mos);
        break;
    default:
        n = RREEncodeRect32(reinterpret_cast<uint32_t*>(buf), w, h, &m_mos);
        break;
    }
    // The search may have painted over buf, so Raw starts again from ig; nothing has reached the
    // writer's stream yet.
    if (n < 0)
        return writer->writeRect(r, encodingRaw, ig, actual);

    writer->startRect(r, encodingRRE);
    rdr::OutStream* os = writer->getOutStream();
    os->writeU32(static_cast<uint32_t>(n));
    os->writeBytes(m_mos.data(), m_mos.length());
    writer->endRect();
    return true;
}

} // namespace rfb
