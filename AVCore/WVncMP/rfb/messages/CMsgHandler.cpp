/*
 * Stores the size, pixel format and name in cp, which CMsgReader uses for its bounds check and
 * pixel size, so an override has to keep cp current too.
 */
#include "WVncMP/rfb/messages/CMsgHandler.h"

#include "WVncMP/rdr/Exception.h"

namespace rfb {

void CMsgHandler::setDesktopSize(int width, int height)
{
    cp.width = width;
    cp.height = height;
}

void CMsgHandler::setPixelFormat(const PixelFormat& pf)
{
    cp.setPF(pf);
}

void CMsgHandler::setName(const char* name)
{
    cp.setName(name);
}

void CMsgHandler::serverInit()
{
    throw rdr::Exception("CMsgHandler::serverInit called");
}

void CMsgHandler::setColourMapEntries(int, int, const uint16_t*)
{
    throw rdr::Exception("CMsgHandler::setColourMapEntries called");
}

} // namespace rfb
