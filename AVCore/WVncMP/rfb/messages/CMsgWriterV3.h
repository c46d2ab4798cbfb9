// The viewer's writer for protocol 3.x.
#pragma once

#include "WVncMP/rfb/messages/CMsgWriter.h"

namespace rfb {

class CMsgWriterV3 : public CMsgWriter
{
public:
    CMsgWriterV3(ConnParams* cp, rdr::OutStream* os) : CMsgWriter(cp, os) {}

    // The shared flag as one byte.
    void writeClientInit(bool shared) override;

protected:
    void startMsg(int type) override;
    void endMsg() override;
};

} // namespace rfb
