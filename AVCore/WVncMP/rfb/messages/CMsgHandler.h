// What the viewer's message reader calls for each server message and rectangle. The defaults
// keep the connection parameters up to date or do nothing; serverInit and
// setColourMapEntries throw unless the viewer overrides them.
#pragma once

#include "WVncMP/rfb/messages/ConnParams.h"
#include "WVncMP/rfb/Rect.h"

#include <cstdint>

namespace rfb {

class CMsgHandler
{
public:
    virtual ~CMsgHandler() = default;

    virtual void setDesktopSize(int width, int height);
    // data holds width x height pixels in the viewer's format, mask (width + 7) / 8 bytes a row.
    virtual void setCursor(int /*width*/, int /*height*/, const Point& /*hotspot*/,
                           const void* /*data*/, const void* /*mask*/)
    {
    }
    virtual void setPixelFormat(const PixelFormat& pf);
    virtual void setName(const char* name);
    // Throws rdr::Exception "CMsgHandler::serverInit called".
    virtual void serverInit();

    virtual void framebufferUpdateStart() {}
    virtual void framebufferUpdateEnd() {}
    virtual void beginRect(const Rect& /*r*/, int /*encoding*/) {}
    virtual void endRect(const Rect& /*r*/, int /*encoding*/) {}

    // rgbs holds count red, green, blue triples. Throws rdr::Exception
    // "CMsgHandler::setColourMapEntries called".
    virtual void setColourMapEntries(int firstColour, int nColours, const uint16_t* rgbs);
    virtual void bell() {}
    // text holds len bytes followed by a terminating zero.
    virtual void serverCutText(const char* /*text*/, int /*len*/) {}

    // Drawing operations of the decoders, in the viewer's pixel format.
    virtual void fillRect(const Rect& /*r*/, uint32_t /*pixel*/) {}
    virtual void imageRect(const Rect& /*r*/, const void* /*pixels*/) {}
    virtual void copyRect(const Rect& /*r*/, int /*srcX*/, int /*srcY*/) {}

    ConnParams cp;
};

} // namespace rfb
