// What the server's message reader calls for each client message. The defaults keep the
// connection parameters up to date; the server connection overrides the rest.
#pragma once

#include "WVncMP/rfb/messages/ConnParams.h"
#include "WVncMP/rfb/server/InputHandler.h"

namespace rfb {

class SMsgHandler : public InputHandler
{
public:
    virtual void clientInit(bool /*shared*/) {}
    virtual void setPixelFormat(const PixelFormat& pf);
    // The connection parameters take the list, then localCursorSupported() is called.
    virtual void setEncodings(int nEncodings, const int32_t* encodings);
    virtual void framebufferUpdateRequest(const Rect& /*r*/, bool /*incremental*/) {}
    // Called after every SetEncodings.
    virtual void localCursorSupported() {}

    ConnParams cp;
};

} // namespace rfb
