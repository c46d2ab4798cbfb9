/*
 * Reads the host's messages on top of the protocol 3.x reader, adding the pixel-format message and
 * the length that stands before each rectangle's data. Outside an update readMsg looks at the type
 * byte and leaves other messages to the base. The readRect and readSetCursor overrides note where
 * the declared data end, let the base decode, then move the stream to that point. The bytes
 * readRect counts are what GetBitRate turns into a rate.
 */
#include "WVncMP/vncmp/VNCClientMsgReader.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/encodings/encodings.h"
#include "WVncMP/rfb/messages/CMsgHandler.h"
#include "WVncMP/rfb/pixels/PixelFormat.h"
#include "WVncMP/vncmp/RfbMsgTypes.h"
#include "wbase/WClock.h"

#include <algorithm>
#include <limits>

namespace vncview {

namespace {

rfb::LogWriter vlog("CVNCClientMsgReader");

} // namespace

CVNCClientMsgReader::CVNCClientMsgReader(rfb::CMsgHandler* handler_, CMsgHandlerEx* owner, rdr::InStream* is_,
                                         TickSource ticks)
    : rfb::CMsgReaderV3(handler_, is_),
      m_owner(owner),
      m_ticks(ticks ? std::move(ticks) : TickSource(&WBASELIB::GetTickCount))
{
    m_measureStart = m_ticks();
}

void CVNCClientMsgReader::readMsg()
{
    // The base reads every other message and the rectangles of an update in progress.
    if (nUpdateRectsLeft == 0) {
        is->check(1);
        // Only looks at the byte without consuming it, so the base reader still finds the message
        // type.
        if (*is->getptr() == vncmp::msgTypeServerPixelFormat) {
            is->skip(1);
            readServerPixelFormat();
            return;
        }
    }
    rfb::CMsgReaderV3::readMsg();
}

void CVNCClientMsgReader::readServerPixelFormat()
{
    is->skip(3);
    rfb::PixelFormat pf;
    pf.read(*is);
    // Tested after the whole format is read, so an ignored message leaves the stream at the next
    // one.
    if (pf.redMax == 0 || pf.greenMax == 0 || pf.blueMax == 0)
        return;
    if (m_owner)
        m_owner->serverPixelFormatChanged(pf);
    // Their state follows the pixel format; they are made anew for the next rectangle.
    decoders[rfb::encodingTight].reset();
    decoders[rfb::encodingZRLE].reset();
}

size_t CVNCClientMsgReader::readDataLength()
{
    const uint32_t length = is->readU32();
    // The position is taken after the four length bytes: a length of 100 read at position 50 gives
    // 54 + 100 = 154.
    return is->pos() + length;
}

void CVNCClientMsgReader::skipToEnd(size_t end)
{
    const size_t at = is->pos();
    // Bytes already consumed cannot be given back, so reading too far throws, while a decoder that
    // stopped early has the rest skipped.
    if (at > end) {
        vlog.error("readRect,decoder read %zu bytes past the declared length", at - end);
        throw rdr::BadDataException("Rect data past its length");
    }
    is->skip(end - at);
}

void CVNCClientMsgReader::readRect(const rfb::Rect& r, int encoding)
{
    // This marker carries no data length, so it must return before one is read.
    if (encoding == rfb::pseudoEncodingLastRect)
        return;
    // As unsigned numbers negative encodings become very large, so one comparison refuses them
    // along with those above the maximum.
    if (static_cast<uint32_t>(encoding) > static_cast<uint32_t>(rfb::encodingMax)) {
        vlog.error("readRect,invalid encoding,x = %d,y = %d,width = %d,height = %d,enc = %d.", r.tl.x, r.tl.y,
                   r.width(), r.height(), encoding);
        throw rdr::BadDataException("Invalid encoding");
    }
    if (r.br.x > handler->cp.width || r.br.y > handler->cp.height) {
        vlog.error("Rect too big: %dx%d at %d,%d exceeds %dx%d", r.width(), r.height(), r.tl.x, r.tl.y,
                   handler->cp.width, handler->cp.height);
        throw rdr::BadDataException("Rect too big");
    }
    if (r.isEmpty()) {
        vlog.info("Warning: zero size rect");
        skipToEnd(readDataLength());
        return;
    }
    const size_t before = is->pos();
    const size_t end = readDataLength();
    // Taking off the four length bytes leaves the declared length: 154 - 50 - 4 = 100. The 64-bit
    // sum lets the counter stop at its maximum instead of wrapping.
    const uint64_t bytes = static_cast<uint64_t>(m_dataBytes) + (end - before - 4);
    m_dataBytes = static_cast<uint32_t>(std::min<uint64_t>(bytes, std::numeric_limits<uint32_t>::max()));
    rfb::CMsgReaderV3::readRect(r, encoding);
    skipToEnd(end);
}

// Cursor data are not added to m_dataBytes, so they do not show in the bit rate.
void CVNCClientMsgReader::readSetCursor(int width, int height, const rfb::Point& hotspot)
{
    const size_t end = readDataLength();
    rfb::CMsgReaderV3::readSetCursor(width, height, hotspot);
    skipToEnd(end);
}

uint32_t CVNCClientMsgReader::GetBitRate()
{
    const uint32_t now = m_ticks();
    // Unsigned subtraction survives the clock's wrap: from 4,294,967,290 to 10 is 16 ms.
    const uint32_t elapsed = now - m_measureStart;
    // Count and start time stay as they are, so the next call still includes these bytes.
    if (elapsed == 0)
        return 0;
    // Eight bits times 1,000 ms: 50,000 bytes in 2,000 ms give 200,000 bits per second.
    const uint64_t rate = static_cast<uint64_t>(m_dataBytes) * 8000 / elapsed;
    m_dataBytes = 0;
    m_measureStart = now;
    return static_cast<uint32_t>(std::min<uint64_t>(rate, std::numeric_limits<uint32_t>::max()));
}

} // namespace vncview
