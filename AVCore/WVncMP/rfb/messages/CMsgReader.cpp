/*
 * Reads the bodies of server messages from the input stream and turns them into handler calls.
 * Rectangles go through readRect, which compares them with the screen size in handler->cp and
 * passes them to a decoder that draws through the same handler. The size and pixel format in cp
 * therefore have to be current before a rectangle or a cursor is read. Colour map, cut text and
 * cursor sizes are checked before buffers are allocated for them.
 */
#include "WVncMP/rfb/messages/CMsgReader.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rfb/messages/CMsgHandler.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/viewer/ViewerCore.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace rfb {

namespace {
LogWriter creaderLog("CMsgReader");
} // namespace

CMsgReader::CMsgReader(CMsgHandler* handler_, rdr::InStream* is_) : handler(handler_), is(is_) {}

CMsgReader::~CMsgReader() = default;

int CMsgReader::bpp()
{
    return handler->cp.pf().bpp;
}

uint8_t* CMsgReader::getImageBuf(int required, int requested, int* nPixels)
{
    // A negative ideal size counts as 0 here, since the cast to size_t would turn it into a huge
    // request.
    return m_imageBuf.get(required, requested, static_cast<size_t>(std::max(0, imageBufIdealSize)),
                          bpp() / 8, nPixels);
}

void CMsgReader::readSetColourMapEntries()
{
    is->skip(1);
    const int firstColour = is->readU16();
    const int nColours = is->readU16();
    // A map has 65,536 entries at most; a range past its end is bad data, not a wrap.
    if (firstColour + nColours > 65536)
        throw rdr::BadDataException("SetColourMapEntries: colour range out of bounds");
    std::vector<uint16_t> rgbs(static_cast<size_t>(nColours) * 3);
    for (uint16_t& v : rgbs)
        v = is->readU16();
    handler->setColourMapEntries(firstColour, nColours, rgbs.data());
}

void CMsgReader::readBell()
{
    handler->bell();
}

void CMsgReader::readServerCutText()
{
    is->skip(3);
    const uint32_t len = is->readU32();
    if (len > kMaxCutText) {
        std::fprintf(stderr, "cut text too long (%u bytes) - ignoring\n", len);
        // The text is still consumed, so that the next read starts at the following message.
        is->skip(len);
        return;
    }
    auto text = std::make_unique<char[]>(static_cast<size_t>(len) + 1);
    is->readBytes(text.get(), len);
    text[len] = 0;
    handler->serverCutText(text.get(), static_cast<int>(len));
}

void CMsgReader::readFramebufferUpdateStart()
{
    handler->framebufferUpdateStart();
}

void CMsgReader::readFramebufferUpdateEnd()
{
    handler->framebufferUpdateEnd();
}

void CMsgReader::readRect(const Rect& r, int encoding)
{
    // This marker carries no pixels, so it returns before the bounds test and without a beginRect
    // or endRect call.
    if (encoding == pseudoEncodingLastRect)
        return;
    if (r.br.x > handler->cp.width || r.br.y > handler->cp.height) {
        creaderLog.error("Rect too big: %dx%d at %d,%d exceeds %dx%d", r.width(), r.height(), r.tl.x,
                   r.tl.y, handler->cp.width, handler->cp.height);
        throw rdr::BadDataException("Rect too big");
    }

    handler->beginRect(r, encoding);
    if (encoding == encodingCopyRect) {
        readCopyRect(r);
    } else {
        // Has to come before the lookup, as the number is used as an index; pseudo-encodings are
        // negative and end here.
        if (encoding < 0 || encoding > encodingMax)
            throw rdr::BadDataException("Unknown rect encoding");
        // A decoder is created on first use and then kept: ZRLE's zlib stream runs on from one
        // rectangle to the next, so a fresh decoder per rectangle would lose its state.
        if (!decoders[encoding]) {
            decoders[encoding] = Decoder::createDecoder(encoding, this);
            if (!decoders[encoding]) {
                creaderLog.error("Unknown rect encoding %d", encoding);
                throw rdr::BadDataException("Unknown rect encoding");
            }
        }
        decoders[encoding]->readRect(r, handler);
    }
    handler->endRect(r, encoding);
}

void CMsgReader::readCopyRect(const Rect& r)
{
    const int srcX = is->readU16();
    const int srcY = is->readU16();
    handler->copyRect(r, srcX, srcY);
}

void CMsgReader::checkDesktopSize(int width, int height)
{
    const int side = Viewer::maxDesktopSide;
    // Counts four bytes a pixel whatever the format. The 4LL makes the whole product 64-bit:
    // 65,535 x 65,535 gives 17,179,344,900, which an int cannot hold.
    const long long bytes = 4LL * width * height;
    if (width <= side && height <= side && bytes <= static_cast<int>(Viewer::maxDesktopBytes))
        return;
    char msg[rdr::Exception::kMaxLength + 1];
    std::snprintf(msg, sizeof(msg),
                  "Server screen %dx%d is too large (at most %dx%d and %d bytes of pixels)", width,
                  height, side, side, static_cast<int>(Viewer::maxDesktopBytes));
    creaderLog.error("%s", msg);
    throw rdr::Exception(msg);
}

void CMsgReader::readSetCursor(int width, int height, const Point& hotspot)
{
    if (width > kMaxCursorSize || height > kMaxCursorSize) {
        creaderLog.error("SetCursor: %dx%d cursor exceeds %dx%d", width, height, kMaxCursorSize,
                   kMaxCursorSize);
        throw rdr::BadDataException("SetCursor: cursor too big");
    }
    const size_t dataLen = static_cast<size_t>(width) * height * (bpp() / 8);
    const size_t maskLen = static_cast<size_t>((width + 7) / 8) * height;
    std::vector<uint8_t> data(dataLen);
    std::vector<uint8_t> mask(maskLen);
    is->readBytes(data.data(), dataLen);
    is->readBytes(mask.data(), maskLen);
    // Both buffers are freed on return, so a handler that keeps the cursor must copy them.
    handler->setCursor(width, height, hotspot, data.data(), mask.data());
}

} // namespace rfb
