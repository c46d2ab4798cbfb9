/*
 * Turns the server's byte stream into handler calls: one ServerInit, then one unit of work per
 * readMsg call. nUpdateRectsLeft decides what the next call expects, a message type byte while it
 * is zero and a rectangle header otherwise. A framebuffer update message therefore reads just its
 * count, and later calls consume the rectangles until the end hook runs.
 */
#include "WVncMP/rfb/messages/CMsgReaderV3.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rfb/messages/CMsgHandler.h"
#include "WVncMP/rfb/encodings/encodings.h"
#include "WVncMP/rfb/messages/msgTypes.h"

#include <cstdio>

namespace rfb {

void CMsgReaderV3::readServerInit()
{
    const int width = is->readU16();
    const int height = is->readU16();
    // Must come before the handler is told the size, because a refused size throws here.
    checkDesktopSize(width, height);
    handler->setDesktopSize(width, height);
    PixelFormat pf;
    pf.read(*is);
    handler->setPixelFormat(pf);
    const std::string name = is->readString();
    handler->setName(name.c_str());
    handler->serverInit();
}

void CMsgReaderV3::readMsg()
{
    if (nUpdateRectsLeft == 0) {
        const int type = is->readU8();
        switch (type) {
        case msgTypeFramebufferUpdate: readFramebufferUpdate(); break;
        case msgTypeSetColourMapEntries: readSetColourMapEntries(); break;
        case msgTypeBell: readBell(); break;
        case msgTypeServerCutText: readServerCutText(); break;
        default:
            std::fprintf(stderr, "unknown message type %d\n", type);
            // The length of an unknown message cannot be known, so the start of the next one
            // cannot be found.
            throw rdr::Exception("unknown message type");
        }
        return;
    }

    const int x = is->readU16();
    const int y = is->readU16();
    const int w = is->readU16();
    const int h = is->readU16();
    const int encoding = is->readS32();

    // For the cursor pseudo-encoding, x and y carry the hotspot rather than a screen position.
    if (encoding == pseudoEncodingCursor)
        readSetCursor(w, h, Point(x, y));
    else if (encoding == pseudoEncodingDesktopSize) {
        checkDesktopSize(w, h);
        handler->setDesktopSize(w, h);
    }
    else
        readRect(Rect(x, y, x + w, y + h), encoding);

    // Pseudo-rectangles count too. With 3 left, an ordinary rectangle leaves 2, while the
    // last-rectangle marker sets the count to 0 at once.
    nUpdateRectsLeft = encoding == pseudoEncodingLastRect ? 0 : nUpdateRectsLeft - 1;
    if (nUpdateRectsLeft == 0)
        readFramebufferUpdateEnd();
}

void CMsgReaderV3::readFramebufferUpdate()
{
    is->skip(1);
    nUpdateRectsLeft = is->readU16();
    readFramebufferUpdateStart();
    // An update without rectangles is complete as soon as it starts.
    if (nUpdateRectsLeft == 0)
        readFramebufferUpdateEnd();
}

} // namespace rfb
