/*
 * Frames each message as a type byte, its fields and a final flush.
 */
#include "WVncMP/rfb/messages/CMsgWriterV3.h"

#include "WVncMP/rdr/OutStream.h"

namespace rfb {

void CMsgWriterV3::writeClientInit(bool shared)
{
    // ClientInit has no type byte, so startMsg is not called.
    os->writeU8(shared ? 1 : 0);
    endMsg();
}

void CMsgWriterV3::startMsg(int type)
{
    os->writeU8(static_cast<uint8_t>(type));
}

void CMsgWriterV3::endMsg()
{
    os->flush();
}

} // namespace rfb
