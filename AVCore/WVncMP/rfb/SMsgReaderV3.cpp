/*
 * Reads client messages from the input stream: one byte gives the type, and the read method chosen
 * by it consumes the rest.
 */
#include "rfb/SMsgReaderV3.h"

#include "rdr/Exception.h"
#include "rdr/InStream.h"
#include "rfb/LogWriter.h"
#include "rfb/SMsgHandler.h"
#include "rfb/msgTypes.h"

namespace rfb {

namespace {
LogWriter vlog("SMsgReaderV3");
} // namespace

void SMsgReaderV3::readClientInit()
{
    // Any non-zero byte counts as shared.
    const bool shared = is->readU8() != 0;
    handler->clientInit(shared);
}

void SMsgReaderV3::readMsg()
{
    const int msgType = is->readU8();
    switch (msgType) {
    case msgTypeSetPixelFormat: readSetPixelFormat(); break;
    case msgTypeSetEncodings: readSetEncodings(); break;
    case msgTypeFramebufferUpdateRequest: readFramebufferUpdateRequest(); break;
    case msgTypeKeyEvent: readKeyEvent(); break;
    case msgTypePointerEvent: readPointerEvent(); break;
    case msgTypeClientCutText: readClientCutText(); break;
    default:
        vlog.error("unknown message type %d", msgType);
        // An unknown type has an unknown length, so the start of the next message cannot be found.
        throw rdr::Exception("unknown message type");
    }
}

} // namespace rfb
