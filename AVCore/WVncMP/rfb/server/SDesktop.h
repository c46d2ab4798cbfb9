// The desktop a server shares: it supplies the framebuffer and receives the viewers' input.
#pragma once

#include "WVncMP/rfb/server/InputHandler.h"

namespace rfb {

class VNCServer;

class SDesktop : public InputHandler
{
public:
    // The first viewer was authenticated: the desktop must install a pixel buffer with
    // server->setPixelBuffer() before it returns.
    virtual void start(VNCServer* server) = 0;
    // The last authenticated viewer left.
    virtual void stop() = 0;
    // A viewer asked for an update while none was waiting.
    virtual void updateRequested() {}
};

} // namespace rfb
