// The viewer's message writer: client-to-server messages. Each message is flushed as soon as
// it is complete.
#pragma once

#include "WVncMP/rfb/server/InputHandler.h"

#include <cstdint>

namespace rdr {
class OutStream;
}

namespace rfb {

class ConnParams;
class PixelFormat;

class CMsgWriter : public InputHandler
{
public:
    virtual void writeClientInit(bool shared) = 0;

    virtual void writeSetPixelFormat(const PixelFormat& pf);
    virtual void writeSetEncodings(int nEncodings, const int32_t* encodings);
    // The cursor and desktop-size pseudo-encodings when supported, the preferred encoding
    // when a decoder exists, CopyRect when asked for, then every other decodable encoding
    // from 255 down to 0.
    virtual void writeSetEncodings(int preferredEncoding, bool useCopyRect);
    virtual void writeFramebufferUpdateRequest(const Rect& r, bool incremental);

    void keyEvent(uint32_t key, bool down) override;
    // The position is clamped to the framebuffer.
    void pointerEvent(const Point& pos, int buttonMask) override;
    void clientCutText(const char* text, int len) override;

    ConnParams* getConnParams() { return cp; }
    rdr::OutStream* getOutStream() { return os; }

protected:
    CMsgWriter(ConnParams* cp_, rdr::OutStream* os_) : cp(cp_), os(os_) {}

    virtual void startMsg(int type) = 0;
    virtual void endMsg() = 0;

    ConnParams* cp;
    rdr::OutStream* os;
};

} // namespace rfb
