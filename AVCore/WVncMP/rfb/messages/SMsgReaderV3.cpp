/*
 * Reads the type byte of each client message and dispatches to the base class method that parses
 * the rest. ClientInit has no type byte, so the caller must read it through readClientInit before
 * the first readMsg.
 */
#include "WVncMP/rfb/messages/SMsgReaderV3.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/messages/SMsgHandler.h"
#include "WVncMP/rfb/messages/msgTypes.h"

namespace rfb {

namespace {
LogWriter sreaderV3Log("SMsgReaderV3");
} // namespace

void SMsgReaderV3::readClientInit()
{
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
        sreaderV3Log.error("unknown message type %d", msgType);
        // Without a known type the body's length is unknown, so reading cannot resume at the next
        // message.
        throw rdr::Exception("unknown message type");
    }
}

} // namespace rfb
