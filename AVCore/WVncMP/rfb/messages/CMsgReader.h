// Parses server-to-client messages and calls the viewer's message handler; rectangles go
// through one decoder per encoding, created on first use. Every size the server sends is
// checked before anything is allocated or drawn.
#pragma once

#include "WVncMP/rfb/encodings/Decoder.h"
#include "WVncMP/rfb/Rect.h"
#include "WVncMP/rfb/pixels/ScratchBuffer.h"

#include <cstdint>
#include <memory>

namespace rdr {
class InStream;
}

namespace rfb {

class CMsgHandler;

class CMsgReader
{
public:
    // Largest cursor side accepted from a server; anything bigger is refused as bad data
    // rather than allocated.
    static constexpr int kMaxCursorSize = 1024;
    // Longest server cut text taken; longer ones are skipped.
    static constexpr uint32_t kMaxCutText = 262144;

    virtual ~CMsgReader();
    CMsgReader(const CMsgReader&) = delete;
    CMsgReader& operator=(const CMsgReader&) = delete;

    virtual void readServerInit() = 0;
    // Reads one message, or one rectangle of the update in progress.
    virtual void readMsg() = 0;

    rdr::InStream* getInStream() { return is; }
    CMsgHandler* getHandler() { return handler; }

    // Scratch buffer for decoders: at least required pixels, up to requested when the ideal
    // size allows; *nPixels (when given) receives its capacity in pixels.
    uint8_t* getImageBuf(int required, int requested = 0, int* nPixels = nullptr);
    // Bits per pixel of the viewer's pixel format.
    int bpp();

protected:
    CMsgReader(CMsgHandler* handler, rdr::InStream* is);

    virtual void readSetColourMapEntries();
    virtual void readBell();
    virtual void readServerCutText();
    virtual void readFramebufferUpdateStart();
    virtual void readFramebufferUpdateEnd();
    // Checks r against the framebuffer ("Rect too big") and decodes it.
    virtual void readRect(const Rect& r, int encoding);
    virtual void readCopyRect(const Rect& r);
    virtual void readSetCursor(int width, int height, const Point& hotspot);
    // Throws rdr::Exception when a screen of this size passes "MaxDesktopSide" or
    // "MaxDesktopBytes"; the viewer would otherwise allocate whatever a server names.
    static void checkDesktopSize(int width, int height);

    int imageBufIdealSize = 0;
    CMsgHandler* handler;
    rdr::InStream* is;
    std::unique_ptr<Decoder> decoders[256];

private:
    ScratchBuffer m_imageBuf;
};

} // namespace rfb
