/*
 * Decodes the body of each client message and hands the result to the handler. Fields are read in
 * wire order, padding included, so that the stream ends up exactly at the next message's type
 * byte. Variable-length bodies are held in local buffers that are freed on return, so a handler
 * must copy what it wants to keep.
 */
#include "WVncMP/rfb/messages/SMsgReader.h"

#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/messages/SMsgHandler.h"
#include "WVncMP/rfb/server/ServerCore.h"

#include <memory>
#include <vector>

namespace rfb {

namespace {
LogWriter sreaderLog("SMsgReader");
} // namespace

SMsgReader::SMsgReader(SMsgHandler* handler_, rdr::InStream* is_) : handler(handler_), is(is_) {}

void SMsgReader::readSetPixelFormat()
{
    is->skip(3);
    PixelFormat pf;
    pf.read(*is);
    handler->setPixelFormat(pf);
}

void SMsgReader::readSetEncodings()
{
    is->skip(1);
    // At most 65,535 entries: the count is a u16.
    const int nEncodings = is->readU16();
    // Announces the list's full size before memory is taken for it: 3 entries make 12 bytes.
    is->expect(static_cast<size_t>(nEncodings) * 4);
    std::vector<int32_t> encodings(nEncodings);
    for (int i = 0; i < nEncodings; i++)
        encodings[i] = is->readS32();
    handler->setEncodings(nEncodings, encodings.data());
}

void SMsgReader::readFramebufferUpdateRequest()
{
    const bool incremental = is->readU8() != 0;
    const int x = is->readU16();
    const int y = is->readU16();
    const int w = is->readU16();
    const int h = is->readU16();
    // Rect takes corners, so x = 10 with w = 100 gives a right edge of 110. The area is not
    // clipped to the framebuffer here.
    handler->framebufferUpdateRequest(Rect(x, y, x + w, y + h), incremental);
}

void SMsgReader::readKeyEvent()
{
    const bool down = is->readU8() != 0;
    is->skip(2);
    const uint32_t key = is->readU32();
    handler->keyEvent(key, down);
}

void SMsgReader::readPointerEvent()
{
    const int mask = is->readU8();
    const int x = is->readU16();
    const int y = is->readU16();
    // The mask comes first on the wire but is the handler's second argument.
    handler->pointerEvent(Point(x, y), mask);
}

void SMsgReader::readClientCutText()
{
    is->skip(3);
    const uint32_t len = is->readU32();
    // Compared unsigned, so a length with the top bit set is skipped too.
    const int limit = Server::maxCutText;
    // A negative limit refuses every text, even an empty one.
    if (limit < 0 || len > static_cast<uint32_t>(limit)) {
        sreaderLog.error("cut text too long (%u bytes) - ignoring", len);
        // The text must still be consumed, or its bytes would be taken for the next message.
        is->discard(len);
        return;
    }
    is->expect(len);
    auto text = std::make_unique<char[]>(static_cast<size_t>(len) + 1);
    is->readBytes(text.get(), len);
    // The extra byte terminates the text for handlers that treat it as a C string; the length
    // passed on leaves it out.
    text[len] = 0;
    // The cast cannot overflow, because len is at most limit, which is an int.
    handler->clientCutText(text.get(), static_cast<int>(len));
}

} // namespace rfb
