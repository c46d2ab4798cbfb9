#include "WVncMP/rfb/encodings/RREDecoder.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rfb/messages/CMsgHandler.h"
#include "WVncMP/rfb/messages/CMsgReader.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/pixels/PixelType.h"

namespace rfb {

namespace {

LogWriter rreDecLog("RREDecoder");

// Encoders cover each pixel at most once; a server whose sub-rectangles paint a rectangle
// many times over only makes the viewer draw without end.
constexpr long long kMaxOverdraw = 4;

// A pixel in the viewer's format, its bytes in memory order, as the handler takes it.
template <typename T>
uint32_t readPixel(rdr::InStream* is)
{
    T p;
    is->readBytes(&p, sizeof(T));
    return p;
}

template <typename T>
void decodeRreRect(const Rect& r, rdr::InStream* is, CMsgHandler* handler)
{
    // The count is unsigned on the wire; every sub-rectangle it announces is read, so the
    // stream stays in step whatever the number.
    const uint32_t count = is->readU32();
    handler->fillRect(r, readPixel<T>(is));
    const int w = r.width();
    const int h = r.height();
    const long long maxPainted = kMaxOverdraw * w * h;
    long long painted = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t pixel = readPixel<T>(is);
        const int x = is->readU16();
        const int y = is->readU16();
        const int sw = is->readU16();
        const int sh = is->readU16();
        if (x + sw > w || y + sh > h) {
            rreDecLog.error("RRE sub-rectangle %dx%d at %d,%d outside its %dx%d rectangle", sw, sh, x,
                       y, w, h);
            throw rdr::BadDataException("RRE sub-rectangle outside its rectangle");
        }
        painted += static_cast<long long>(sw) * sh;
        if (painted > maxPainted) {
            rreDecLog.error("RRE sub-rectangles paint %lld pixels of a %dx%d rectangle", painted, w, h);
            throw rdr::BadDataException("RRE sub-rectangles overdraw their rectangle");
        }
        if (sw > 0 && sh > 0)
            handler->fillRect(Rect(r.tl.x + x, r.tl.y + y, r.tl.x + x + sw, r.tl.y + y + sh),
                              pixel);
    }
}

} // namespace

void RREDecoder::readRect(const Rect& r, CMsgHandler* handler)
{
    rdr::InStream* is = reader->getInStream();
    withPixelType(reader->bpp(), [&](auto pixel) { decodeRreRect<decltype(pixel)>(r, is, handler); });
}

} // namespace rfb
