// The viewer's reader for protocol 3.x: ServerInit, then messages by type, and the rectangles
// of a framebuffer update one per call.
#pragma once

#include "WVncMP/rfb/messages/CMsgReader.h"

namespace rfb {

class CMsgReaderV3 : public CMsgReader
{
public:
    CMsgReaderV3(CMsgHandler* handler, rdr::InStream* is) : CMsgReader(handler, is) {}

    // Desktop size, pixel format and name, then the handler's serverInit().
    void readServerInit() override;
    // Outside an update: one message of type 0 to 3 (any other throws rdr::Exception
    // "unknown message type"). Inside an update: one rectangle.
    void readMsg() override;

protected:
    virtual void readFramebufferUpdate();

    // Rectangles still to come in the current update.
    int nUpdateRectsLeft = 0;
};

} // namespace rfb
