// The server's reader for protocol 3.x: the ClientInit byte, then messages by type.
#pragma once

#include "WVncMP/rfb/messages/SMsgReader.h"

namespace rfb {

class SMsgReaderV3 : public SMsgReader
{
public:
    SMsgReaderV3(SMsgHandler* handler, rdr::InStream* is) : SMsgReader(handler, is) {}

    // One byte: the shared flag, handed to the handler's clientInit.
    void readClientInit() override;
    // Types 0, 2, 3, 4, 5, 6; anything else throws rdr::Exception "unknown message type".
    void readMsg() override;
};

} // namespace rfb
