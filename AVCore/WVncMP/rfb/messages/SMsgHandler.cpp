/*
 * Passes client settings on to the connection parameters.
 */
#include "WVncMP/rfb/messages/SMsgHandler.h"

namespace rfb {

void SMsgHandler::setPixelFormat(const PixelFormat& pf)
{
    cp.setPF(pf);
}

void SMsgHandler::setEncodings(int nEncodings, const int32_t* encodings)
{
    cp.setEncodings(nEncodings, encodings);
    // Called last so that an override sees the new flags.
    localCursorSupported();
}

} // namespace rfb
